/*
 * Opens a form that lives in a shared library of the program folder. OpenModuleForm turns the
 * library name into a path, loads the library or reuses the handle of an earlier call, finds the
 * form by name in the table the library exports, and runs the created dialog modally. Failures on
 * that way show a box and come back as an OpenResult. An installed opener takes the place of all
 * of this.
 */
#include "zelta/ui/module_loader.h"

#include "zelta/folders.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"

#include <QDialog>
#include <QPointer>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace zelta::ui {

namespace {

std::string_view trim_blanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Only s is folded, and only its ASCII letters, so the suffix must be given in lower case.
bool ends_with_nocase(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i])
            return false;
    }
    return true;
}

// Libraries opened in this run, by path; never closed, so their storage lasts.
std::map<std::string, void*>& loaded()
{
    static auto* m = new std::map<std::string, void*>();
    return *m;
}

ModuleOpener& opener()
{
    static ModuleOpener o;
    return o;
}

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Maps a library name to a file: "Abc.DLL  " gives Abc.so in the program folder, the stem keeping
// its case. An empty path means the name was refused.
fs::path module_library_path(std::string_view library)
{
    library = trim_blanks(library);
    std::string_view stem;
    if (ends_with_nocase(library, ".dll"))
        stem = library.substr(0, library.size() - 4);
    else if (ends_with_nocase(library, ".so"))
        stem = library.substr(0, library.size() - 3);
    else
        return {};
    // A plain file name only: nothing that leaves the program folder.
    if (stem.empty() || stem.front() == '.' || stem.find('/') != std::string_view::npos ||
        stem.find('\\') != std::string_view::npos || stem.find('\0') != std::string_view::npos)
        return {};
    return folders::program_folder() / (std::string(stem) + ".so");
}

ModuleOpener set_module_opener(ModuleOpener o)
{
    ModuleOpener previous = std::move(opener());
    opener() = std::move(o);
    return previous;
}

OpenResult OpenModuleForm(std::string_view form, std::string_view library, QWidget* parent)
{
    // The opener gets the names as they were passed, trailing blanks included.
    if (opener())
        return opener()(form, library, parent);
    form = trim_blanks(form);
    const fs::path path = module_library_path(library);
    if (path.empty()) {
        ShowMessageBox(QString::fromUtf8("Nome de biblioteca inválido: ") + q(trim_blanks(library)) +
                           QString::fromUtf8(" !!!"),
                       kStop, parent);
        return OpenResult::BadName;
    }
    const QString shown = q(path.filename().string());

    void* handle = nullptr;
    if (auto it = loaded().find(path.string()); it != loaded().end()) {
        handle = it->second;
    } else {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            ShowMessageBox(QString::fromUtf8("Biblioteca ") + shown + QString::fromUtf8(" não encontrada na pasta ") +
                               q(path.parent_path().string()) + QString::fromUtf8(" !!!"),
                           kStop, parent);
            return OpenResult::MissingLibrary;
        }
        // RTLD_NOW makes an unresolved function fail here, where it can be told, and not at some
        // later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded after
        // it.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            ShowMessageBox(QString::fromUtf8("Biblioteca ") + shown + QString::fromUtf8(" não pôde ser carregada: ") +
                               QString::fromUtf8(why ? why : "") + QString::fromUtf8(" !!!"),
                           kStop, parent);
            return OpenResult::MissingLibrary;
        }
        // Only a successful load is kept, so a failed one is tried again at the next call.
        loaded().emplace(path.string(), handle);
    }

    // A library without the symbol leaves entry null and ends in the same box as an unknown form
    // name.
    auto forms_fn = reinterpret_cast<zelta_module_forms_fn>(::dlsym(handle, ZELTA_MODULE_FORMS_SYMBOL));
    const zelta_form_entry* entry = forms_fn ? forms_fn() : nullptr;
    // The table ends at an entry with a null name. The match is exact, letter case included.
    for (; entry != nullptr && entry->name != nullptr; ++entry)
        if (std::string_view(entry->name) == form)
            break;
    if (entry == nullptr || entry->name == nullptr || entry->create == nullptr) {
        ShowMessageBox(QString::fromUtf8("Formulário ") + q(form) + QString::fromUtf8(" não encontrado na biblioteca ") +
                           shown + QString::fromUtf8(" !!!"),
                       kStop, parent);
        return OpenResult::MissingForm;
    }

    // If the dialog is destroyed while it runs, for instance with its parent, the QPointer turns
    // null and the delete below does nothing.
    QPointer<QDialog> dialog(entry->create(parent));
    if (dialog.isNull()) {
        ShowMessageBox(QString::fromUtf8("Formulário ") + q(form) + QString::fromUtf8(" não pôde ser aberto !!!"), kStop,
                       parent);
        return OpenResult::MissingForm;
    }
    // Closing must not delete the dialog, as this function deletes it after exec returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(Qt::ApplicationModal);
    {
        ModalScope modal;
        dialog->exec();
    }
    delete dialog.data();
    return OpenResult::Opened;
}

}  // namespace zelta::ui
