#pragma once
// What the management-analysis tests need of a test environment: a private data root, the data
// files, the message boxes answered through the seam, and the module form.
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelta::testing {

// A fresh folder as HOME and ZELTA_ROOT, with the data folder made and ZELTA_PRINT_TO_PDF unset;
// removed at the end.
class DataRoot {
public:
    DataRoot();
    ~DataRoot();
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

// The data file of `Rec` created anew holding `records`.
template <class Rec>
void write_records(const std::vector<Rec>& records)
{
    KeyedFile f(folders::data_file(Rec::file_name()), Rec::file_layout());
    if (!f.open(OpenMode::Output).ok())
        std::abort();
    TransactionScope scope(f);
    for (const Rec& r : records)
        if (!f.write(r.bytes()).ok())
            std::abort();
    if (!scope.commit().ok())
        std::abort();
    f.close();
}

ParametRec read_settings();

struct Box {
    QString text;
    int style;
};

// Every box kept in `shown` and answered OK (Yes for questions) while it lives.
class Boxes {
public:
    Boxes();
    ~Boxes();
    std::vector<Box> shown;
    QStringList texts() const;  // without trailing blanks
};

// The form of the module library in the program folder, shown without a modal loop, its Opened
// event run.
QDialog* open_form(const char* library, const char* form);

template <class T>
T* control(QWidget* form, const QString& name)
{
    T* c = form->findChild<T*>(name);
    if (c == nullptr)
        qWarning("control %s missing", qPrintable(name));
    return c;
}

}  // namespace zelta::testing
