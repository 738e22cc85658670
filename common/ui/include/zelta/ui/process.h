#pragma once
// Starting other programs: always a program and its arguments, never a command-line string for
// a shell, so no text of the operator or of a file becomes a command.
#include <QString>
#include <QStringList>

#include <functional>

namespace zelta::ui {

// StartProgram: starts `program` with `arguments` and does not wait. False when it could not
// be started.
bool StartProgram(const QString& program, const QStringList& arguments = {});

// RunCommandWait: runs `program` with `arguments`, waits for its end and returns its exit
// code; -1 when it could not be started or did not end normally.
int RunCommandWait(const QString& program, const QStringList& arguments = {});

// The seam for StartProgram (tests record the programs instead of starting them). Returns the
// handler it replaces; an empty handler restores the real start.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
ProgramStarter set_program_starter(ProgramStarter starter);

}  // namespace zelta::ui
