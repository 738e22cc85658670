/*
 * Builds the surroundings of a form test: temporary folders, a recorder of message boxes, and the
 * form itself taken from a module library. A DataRoot and a Boxes object must stand before
 * open_form runs, because the form's opening may read data files and raise boxes. open_form then
 * finds the form by name in the library's list, shows it and delivers its opening event.
 */
#include "management_support.h"

#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/module_loader.h"

#include <QTest>

#include <dlfcn.h>
#include <unistd.h>

namespace zelta::testing {

DataRoot::DataRoot()
{
    char tmpl[] = "/tmp/zelta-mgmt-root-XXXXXX";
    root_ = mkdtemp(tmpl);
    // Both variables are set before the folder calls below, so that the data folder is made under
    // the new root.
    setenv("HOME", root_.c_str(), 1);
    setenv("ZELTA_ROOT", root_.c_str(), 1);
    unsetenv("ZELTA_PRINT_TO_PDF");
    std::filesystem::create_directories(folders::data_folder());
    folders::ensure_work_folder();
}

DataRoot::~DataRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

ParametRec read_settings()
{
    KeyedFile f(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
    // The buffer starts as a default record and is filled in place; a failed open or read gives a
    // default record instead.
    std::string bytes = ParametRec().bytes();
    if (!f.open(OpenMode::Input).ok() || !f.read(bytes).ok())
        return ParametRec();
    return ParametRec(std::move(bytes));
}

Boxes::Boxes()
{
    ui::set_message_box_handler([this](const QString& text, int style) {
        shown.push_back({text, style});
        // Styles 36 and 292 are the questions, answered 6 (Yes); other styles get 1 (OK).
        return (style == 36 || style == 292) ? 6 : 1;
    });
}

Boxes::~Boxes() { ui::set_message_box_handler(nullptr); }

QStringList Boxes::texts() const
{
    QStringList out;
    for (const Box& b : shown) {
        QString t = b.text;
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        out << t;
    }
    return out;
}

QDialog* open_form(const char* library, const char* form)
{
    const auto path = ui::module_library_path(library);
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        qWarning("%s", dlerror());
        return nullptr;
    }
    auto forms = reinterpret_cast<zelta_module_forms_fn>(dlsym(handle, ZELTA_MODULE_FORMS_SYMBOL));
    if (forms == nullptr)
        return nullptr;
    for (const zelta_form_entry* e = forms(); e->name != nullptr; ++e) {
        if (std::string(e->name) != form)
            continue;
        QDialog* d = e->create(nullptr);
        d->show();
        d->activateWindow();
        auto* f = qobject_cast<ui::Form*>(d);
        if (f != nullptr)
            f->deliver_opened();
        // A form whose opening closed it never becomes active: no point waiting for it.
        if (f == nullptr || !f->form_closed())
            (void)QTest::qWaitForWindowActive(d, 2000);
        return d;
    }
    return nullptr;
}

}  // namespace zelta::testing
