#pragma once
#include "child_process.h"
// What the register tests share: a private data root per test, the message-box seam, the
// module forms created from their libraries, the two data files, and a second station (another
// process) that holds or changes a record.
#include "zelta/records.h"

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <string>
#include <sys/types.h>
#include <vector>

namespace regtest {

// A fresh folder as HOME and ZELTA_ROOT; the print and access-word settings unset.
class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

struct Box {
    QString text;  // as passed to ShowMessageBox, blanks included
    int style;
};

// Answers the boxes through the seam: each question takes the next scripted answer (Yes when
// the script has run out), other boxes are answered OK. `on_box`, when set, runs before the
// answer is given (to act while a box is up).
class Boxes {
public:
    explicit Boxes(std::vector<int> answers = {});
    ~Boxes();
    std::vector<Box> shown;
    std::function<void(const Box&)> on_box;
    QString last_text() const;  // without the trailing blanks
    QStringList texts() const;  // all, without trailing blanks

private:
    std::vector<int> answers_;
    std::size_t next_ = 0;
};

// A form of a module library in the program folder, created as the loader creates it but
// shown without a modal loop; its Opened event has run when this returns. Null when the
// library or the form is missing.
QDialog* open_form(const char* library, const char* form);
// The same, without showing it.
QDialog* create_form(const char* library, const char* form);
void show_and_open(QDialog* form);

// A named control of `form`; null (with a warning) when it is missing.
template <typename T>
T* control(QWidget* form, const QString& name)
{
    T* c = form->findChild<T*>(name);
    if (c == nullptr)
        qWarning("control %s missing", qPrintable(name));
    return c;
}

// The data files.
void write_settings(const zelta::ParametRec& rec);
zelta::ParametRec read_settings();
void write_pay_codes(const zelta::EventosRec& rec);
zelta::EventosRec read_pay_codes();
// Removes record "1" of a data file, leaving the file.
void delete_record(const char* file_name);
// Replaces the stored bytes of record "1" with `bytes` behind the keyed-file layer (a damaged
// record).
void damage_record(const char* file_name, const std::string& bytes);

// Types text into a widget as key presses (accents included).
void type_text(QWidget* w, const QString& text);

// Another station: the helper program, talked to through its stdin and stdout.
class Station {
public:
    explicit Station(std::vector<std::string> args);
    ~Station();
    std::string line();                  // the next line it prints, "" after 10 s
    void say(const std::string& line);   // a line to its stdin
    void wait();                         // until it has ended

private:
    zelta::testing::ChildProcess child_;
};

// Holds record "1" of `file_name` ("PARAMET.NVX") until release() or the end of the object.
class Holder {
public:
    explicit Holder(const char* file_name);
    bool held() const { return held_; }
    void release();

private:
    Station station_;
    bool held_ = false;
};

// Another station's save of record "1": `bytes` written at `offset`, the rest as stored.
// Answers the rewrite's status.
std::string change_elsewhere(const char* file_name, std::size_t offset, const std::string& bytes);

}  // namespace regtest
