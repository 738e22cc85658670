// 040300-ProgramUpdate ("Atualização de Programas"): fetches new program files from the update
// server into the staging folder; the shell installs them when it ends.
#include "download.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using namespace zelta;
using namespace zelta::ui;

// The source literals carry accented letters as UTF-8 bytes, so each text with accents goes
// through this and not through a Latin-1 conversion.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The form's events reach the work by one path: a handler calls run() with an operation name, and
// procedure() picks the method for that name. A new button needs both its run() call and a branch
// in procedure().
class ProgramUpdateForm : public Form {
public:
    // Binds paramet_ to the settings file and its layout without opening it; abrar() does that.
    // build() must run before the two on() calls, which need the buttons it creates.
    explicit ProgramUpdateForm(QWidget* parent)
        : Form(parent), paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout())
    {
        setObjectName(QStringLiteral("040300-ProgramUpdate"));
        setWindowTitle(u("Atualização de Programas"));
        build();
        on(confirma_, &QPushButton::clicked, [this] { run("CONFIRMA"); });
        on(sair_, &QPushButton::clicked, [this] { CloseForm(); });
    }

protected:
    void opened() override { run("ABRAR"); }

    // Enter is no Tab on this form: it presses the focused button.
    void key_press(int&, int) override {}

    // 040300-PROC-PRGS
    void procedure() override
    {
        // A name that matches neither branch does no work and goes straight to end_operation().
        if (operation_is("ABRAR"))
            abrar();
        else if (operation_is("CONFIRMA"))
            download_updates();
        // Reached after both operations, also when download_updates() has already called
        // CloseForm().
        end_operation();
    }

private:
    // The fixed size policy keeps the icon at its own size, so the text label beside it, added
    // with stretch 1, takes the rest of the row.
    QLabel* warning_sign(QWidget* parent, const char* name)
    {
        auto* l = new QLabel(parent);
        l->setObjectName(QString::fromLatin1(name));
        l->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return l;
    }

    void build()
    {
        auto* top = new QVBoxLayout(this);

        auto* mensagem = new Frame(this);
        mensagem->setObjectName(QStringLiteral("Frm_Mensagem"));
        auto* ml = new QHBoxLayout(mensagem);
        ml->addWidget(warning_sign(mensagem, "CmImage2"));
        auto* notice = new QLabel(u("A execução desta rotina atualizará os programas do sistema.") + QString(27, QLatin1Char(' ')) +
                                      u("Esse processo pode demorar."),
                                  mensagem);
        notice->setObjectName(QStringLiteral("CmStatic133"));
        notice->setWordWrap(true);
        ml->addWidget(notice, 1);
        top->addWidget(mensagem);

        auto* site2 = new Frame(this);
        site2->setObjectName(QStringLiteral("Frm_Site2"));
        auto* sl = new QHBoxLayout(site2);
        sl->addWidget(warning_sign(site2, "CmImage3"));
        status_ = new QLabel(u("Aguarde, atualizando programas ..."), site2);
        status_->setObjectName(QStringLiteral("Cm_Status"));
        sl->addWidget(status_, 1);
        top->addWidget(site2);

        // The buttons' panel and the waiting panel share one place; the waiting panel, shown
        // from the first transfer on, covers the buttons.
        auto* place = new QWidget(this);
        auto* grid = new QGridLayout(place);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* site5 = new Frame(place);
        site5->setObjectName(QStringLiteral("Frm_Site5"));
        auto* bl = new QHBoxLayout(site5);
        bl->addStretch(1);
        confirma_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), u("Confirma"), site5);
        confirma_->setObjectName(QStringLiteral("CmCommand5"));
        sair_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), u("Sair"), site5);
        sair_->setObjectName(QStringLiteral("CmCommand6"));
        bl->addWidget(confirma_);
        bl->addWidget(sair_);
        grid->addWidget(site5, 0, 0);
        site_ = new Frame(place);
        site_->setObjectName(QStringLiteral("Frm_Site"));
        site_->setAutoFillBackground(true);  // covers the buttons, not only their frame
        // Hidden until hooks.step_started shows it; as long as it is hidden the buttons in the
        // same grid cell can be used.
        site_->setVisible(false);
        grid->addWidget(site_, 0, 0);
        site_->raise();
        top->addWidget(place);
        resize(560, 230);
    }

    void abrar()
    {
        paramet_.open(OpenMode::Input);
        ParametRec settings;  // only the probe counts; nothing of the record is used
        // When the check fails, the method ends before the staging folder is made, so a form that
        // could not open leaves no folder behind.
        if (!check_settings_file(*this, paramet_, settings))
            return;
        paramet_.close();
        folders::make_folder(folders::staging_folder());  // its failure shows at the download
    }

    // DOWNLOAD-UPDATES
    void download_updates()
    {
        // Without a server there is nothing to try: say so before any waiting.
        if (!update::update_server_set()) {
            ShowMessageBox(message_text(u("Servidor de atualizações não configurado (ZELTA_UPDATE_HOST) !!!")), kExclamation);
            CloseForm();
            return;
        }
        // The hooks capture this and run inside the call to update::download_updates() below,
        // while the form and its labels still exist.
        update::DownloadHooks hooks;
        hooks.step_started = [this](std::size_t i) {
            // The step number indexes kDownloadSteps, the same table the download goes through, so
            // the line shown belongs to the step that begins.
            status_->setText(u(update::kDownloadSteps[i].status));
            site_->setVisible(true);
            // The download runs inside the button's handler, so the new text and panel are painted
            // only if the form is refreshed here.
            Refresh(this);
        };
        hooks.tick = [this] { Refresh(this); };
        std::string work_error;
        // If the work folder cannot be made, the download is not called and r keeps its default
        // outcome, which the switch then reports.
        update::DownloadResult r;
        if (folders::ensure_work_folder(&work_error))
            r = update::download_updates(folders::work_folder(), folders::staging_folder(), hooks);
        // Whatever the outcome, one box is shown and the form closes after it; a second try means
        // opening the form again. Staged files are not installed yet, which is why the success
        // text asks the user to leave the program.
        switch (r.outcome) {
        case update::Outcome::Staged:
            ShowMessageBox(message_text(u("Sair do programa para efetivar as atualizações !!!")), kExclamation);
            break;
        case update::Outcome::NothingMatched:
            ShowMessageBox(message_text(u("Não há atualizações disponíveis !!!")), kInformation);
            break;
        case update::Outcome::Failed:
            ShowMessageBox(message_text(u("Erro no download das atualizações !!!")), kExclamation);
            break;
        }
        CloseForm();
    }

    KeyedFile paramet_;
    // The four widgets are set in build() and belong to their Qt parents, so the form has nothing
    // to delete.
    QLabel* status_ = nullptr;
    Frame* site_ = nullptr;
    QPushButton* confirma_ = nullptr;
    QPushButton* sair_ = nullptr;
};

}  // namespace

// The text is the name by which callers open the form, so it must stay equal to the one they pass.
ZELTA_MODULE_FORMS(ZELTA_FORM("040300-ProgramUpdate", ProgramUpdateForm))
