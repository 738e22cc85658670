#pragma once
// The contract between the loader and a module library.
//
// A module library exports one C function, zelta_module_forms, that lists its forms by name
// with a function that creates each one (a zelta::ui::Form, or any QDialog). A module declares
// its forms in one line:
//
//     ZELTA_MODULE_FORMS(ZELTA_FORM("020100-PayslipEntry", PayslipEntryForm))
//
// The loader (OpenModuleForm) finds the form by its exact name, creates it with the caller's
// form as parent, shows it modally and deletes it when it has closed. The library stays loaded
// for the rest of the run, so its static storage keeps its content between openings.
#include <QDialog>
#include <QWidget>

extern "C" {

struct zelta_form_entry {
    const char* name;                    // the form's name, e.g. "020100-PayslipEntry"
    QDialog* (*create)(QWidget* parent);  // a new form; the loader owns it
};

// The module's forms, ended by an entry whose name is null.
typedef const zelta_form_entry* (*zelta_module_forms_fn)(void);
}

#define ZELTA_MODULE_FORMS_SYMBOL "zelta_module_forms"

namespace zelta::ui {
template <typename F>
QDialog* create_form(QWidget* parent)
{
    return new F(parent);
}
}  // namespace zelta::ui

#define ZELTA_FORM(name, FormClass) zelta_form_entry{name, &::zelta::ui::create_form<FormClass>}

#define ZELTA_MODULE_FORMS(...)                                                          \
    extern "C" __attribute__((visibility("default"))) const zelta_form_entry*            \
    zelta_module_forms(void)                                                             \
    {                                                                                    \
        static const zelta_form_entry forms[] = {__VA_ARGS__, zelta_form_entry{nullptr, nullptr}}; \
        return forms;                                                                    \
    }
