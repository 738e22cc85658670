/*
 * Starts other programs, either detached or waiting for their exit code. An installed starter
 * stands in for StartProgram only; RunCommandWait runs a real process whatever is installed.
 */
#include "zelta/ui/process.h"

#include <QProcess>

namespace zelta::ui {

namespace {

ProgramStarter& starter()
{
    static ProgramStarter s;
    return s;
}

}  // namespace

ProgramStarter set_program_starter(ProgramStarter s)
{
    ProgramStarter previous = std::move(starter());
    starter() = std::move(s);
    return previous;
}

bool StartProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    if (starter())
        return starter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

int RunCommandWait(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    // The -1 means no time limit, so the caller is blocked until the program ends.
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1))
        return -1;
    // After a crash the exit code means nothing, so -1 is returned as for a failed start.
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

}  // namespace zelta::ui
