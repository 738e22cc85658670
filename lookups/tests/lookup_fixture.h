#pragma once
#include "child_process.h"
// Shared by the lookup tests and the lookup benchmark: a private data root with the data files,
// small record writers, a second station that holds a record lock, and the operator's hands on
// a form that the loader runs modally.
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

namespace lookups::testing {

// A fresh folder as ZELTA_ROOT and HOME, with the data folder made; the previous values come
// back on destruction.
class DataRoot {
public:
    DataRoot();
    ~DataRoot();
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;
    std::filesystem::path path() const;

private:
    QTemporaryDir dir_;
    QByteArray old_root_, old_home_;
    bool had_root_, had_home_;
};

std::filesystem::path data_path(const std::string& file_name);  // "FUNCION.NVX" -> its path

// PARAMET with its record "1".
void write_settings();
// An empty data file of the given record's layout.
template <class Rec>
void create_empty()
{
    zelta::KeyedFile f(data_path(Rec::file_name()), Rec::file_layout());
    f.open(zelta::OpenMode::Output);
    f.close();
}

struct Employee {
    std::int64_t code;
    std::string name;  // Windows-1252
    std::int64_t group = 1;
};
void write_employees(const std::vector<Employee>& employees);

// EVENTOS with its one record.
void write_paycodes(const zelta::EventosRec& table);

struct Payslip {
    std::int64_t code;
    std::int64_t yyyymmdd;
    std::int64_t type;
    zelta::Centavos caixa = 0, banco = 0, total = 0;
};
void write_payslips(const std::vector<Payslip>& payslips);

// Another station: a separate process that reads one record of a data file with its lock and
// holds it until told to release it (or until it is ended).
class LockHolder {
public:
    // `file_name` "PARAMET.NVX", "EVENTOS.NVX", "FUNCION.NVX" or "RECIBOS.NVX"; `key` the primary key bytes.
    LockHolder(const std::string& file_name, const std::string& key);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    // True once the record is held ("locked 00").
    bool holding();
    // Lets the record go and waits until it has; true when it has.
    bool release();

private:
    zelta::testing::ChildProcess child_;
};

// The message boxes, answered through the seam: each text and style is kept; `answer` decides
// (by default Yes for questions and OK for the rest).
struct Box {
    QString text;
    int style;
};
class Boxes {
public:
    explicit Boxes(std::function<int(const QString& text, int style)> answer = {});
    ~Boxes();
    std::vector<Box> shown;
    // The texts shown, their trailing blanks cut.
    QStringList texts() const;

private:
    std::function<int(const QString&, int)> answer_;
    std::function<int(const QString&, int)> previous_;
};

// Runs `script` on the form named `name` as soon as the loader has opened it (its Opened event
// has run). A form that the script leaves open is closed and the test fails.
void when_open(const QString& name, std::function<void(zelta::ui::Form&)> script);

// Ends a test that would otherwise wait forever: after `ms` every modal form is closed and the
// test fails.
class Watchdog {
public:
    explicit Watchdog(int ms = 20000);
    ~Watchdog();

private:
    QObject* timer_;
};

// The operator's hands.
template <class W>
W* control(QWidget& form, const char* name)
{
    return form.findChild<W*>(QString::fromLatin1(name));
}
void click(QWidget* w);
void type_text(QWidget* w, const QString& text);
void press_enter(QWidget* w);
void click_row(zelta::ui::ListView* list, int row);
void double_click_row(zelta::ui::ListView* list, int row);
// A double click below the last row.
void double_click_empty(zelta::ui::ListView* list);
void click_header(zelta::ui::ListView* list, int column);
// The cells of one column, top to bottom (column from 1).
QStringList column(const zelta::ui::ListView* list, int column);

}  // namespace lookups::testing
