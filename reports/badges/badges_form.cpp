// 010900-Badges ("Crachás"): badges of the employees the panel selects, horizontal or vertical,
// on the overlay of the chosen colour, each with the employee's photo. This file holds the
// form's steps; the controls are built in badges_controls.cpp, the name lines and CPF are
// zelta/badge_rules.h, the badge records and their sheets are badge_print.h.
//
// No toolbar: Imprimir and Sair are plain buttons, always on.
// Words:
//   "ABRAR"   read PARAMET (probe) into memory, open FUNCION, fill the three combos
//   "CRACHA"  PRINT-BADGES: the panel check, the print settings, the employees and their badges
//
// The run prints on the chosen colour's overlay itself (FCRACH0..9, FCRACV0..9): nothing is
// copied to a shared working overlay, so two stations printing different colours at once never
// print on each other's overlay.
#include "badge_print.h"
#include "badges_controls.h"

#include "zelta/badge_rules.h"
#include "zelta/cp1252.h"
#include "zelta/employee_selection.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/nvxlib.h"
#include "zelta/picture.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/selection_combos.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::reports;

QString utf8(const char* s) { return QString::fromUtf8(s); }

class BadgesForm : public Form {
public:
    explicit BadgesForm(QWidget* parent)
        : Form(parent),
          funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
    {
        setObjectName(QStringLiteral("010900-Badges"));
        setWindowTitle(utf8("Crachás"));
        c_ = build_badges_controls(this);
        wire();
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    void closed() override
    {
        funcion_.close();
    }

    // 010900-PROC-LIS
    void procedure() override
    {
        if (operation_is("ABRAR"))
            open_badge_files();
        else if (operation_is("CRACHA"))
            print_badges();
        end_operation();
    }

private:
    void wire()
    {
        on(c_.bt_impressora, &QPushButton::clicked, [this] { run("CRACHA"); });
        on(c_.bt_sair, &QPushButton::clicked, [this] { CloseForm(); });
        buttons_take_enter({c_.bt_impressora, c_.bt_sair});
    }

    // ---------------------------------------------------------------- steps

    // OPEN-BADGE-FILES
    void open_badge_files()
    {
        if (!read_settings(*this, settings_) || !open_checked(*this, funcion_, "FUNCION", OpenMode::Input))
            return;
        fill_selection_combos(c_.cb_codibco, c_.cb_departa, c_.cb_situaca, settings_);
    }

    EmployeeFilter panel() const
    {
        EmployeeFilter f;
        f.code_first = c_.ed_codini->GetNumeric();
        f.code_last = c_.ed_codfin->GetNumeric();
        f.admission_first = c_.ed_admini->GetNumeric();
        f.admission_last = c_.ed_admfin->GetNumeric();
        f.departa_item = c_.cb_departa->ListIndex();
        f.codibco_item = c_.cb_codibco->ListIndex();
        f.situaca_item = c_.cb_situaca->ListIndex();
        f.group = c_.ed_nrgrupo->GetNumeric();
        f.employment = EmployeeFilter::Employment::Admitted;  // the dismissed get no badge
        return f;
    }

    // CHECK-BADGE-PANEL: the focus moves before the message shows. True when accepted.
    bool check_badge_panel(const EmployeeFilter& filter)
    {
        const SelectionCheck check = check_selection(filter, [](std::int64_t first, std::int64_t last) {
            return nvxlib::days_between(first, last).has_value();
        });
        if (check.ok())
            return true;
        (check.focus == SelectionField::CodeFirst ? c_.ed_codini : c_.ed_admini)->setFocus(Qt::OtherFocusReason);
        ShowMessageBox(message_text(QString::fromStdString(check.message)), kExclamation);
        return false;
    }

    BadgeModel model() const { return c_.rbt_hor->isChecked() ? BadgeModel::Horizontal : BadgeModel::Vertical; }

    int colour() const
    {
        for (std::size_t i = 0; i < kBadgeColours.size(); ++i)
            if (c_.rbt_colour[i]->isChecked())
                return kBadgeColours[i].digit;
        return 0;
    }

    void progress(const QString& caption)
    {
        c_.frm_dsp->setTitle(caption);
        Refresh(c_.frm_dsp);
    }

    // CHECK-PHOTO, answered by the write that loads the photo: a missing photo, or one that is
    // there but cannot be loaded (damaged, not a picture, outside the photo folder), stops the
    // run before its employee's badge, each with its own message. False for any other failure
    // (memory to decode a good photo running short among them: the print job's message).
    bool photo_stop(const Funcion& employee, const print::Status& s)
    {
        const char* what = nullptr;
        if (s.code == print::Code::PictureMissing)
            what = " sem FOTO !!!";
        else if (s.code == print::Code::PictureUnreadable || s.code == print::Code::PictureRefused)
            what = " com FOTO ileg\xEDvel !!!";
        else
            return false;
        const std::string words = "Funcion\xE1rio " + edit("999999", employee.codifun()) + "-" +
                                  name_before_double_blank(employee.nomefun()) + what;
        ShowMessageBox(message_text(from_record(words)), kExclamation);
        return true;
    }

    void report(const print::Status& s)
    {
        if (!s.ok() && s.code != print::Code::Cancelled && s.code != print::Code::SetupFormFailed)
            ShowMessageBox(message_text(QString::fromStdString(s.text())), kStop);
    }

    // PRINT-BADGES
    void print_badges()
    {
        const EmployeeFilter filter = panel();
        if (!check_badge_panel(filter))
            return;

        print::PrintOptions options;
        options.prtform = "PO";
        if (const print::Status s = print::print_setup_call("Emissão de Crachás", options, this); !s.ok()) {
            report(s);
            return;
        }

        BadgeJob job(model(), colour(), this);
        EmployeeSelection::Options how;
        how.on_locked = [this] { return ask_retry(*this) == kYes; };
        EmployeeSelection pass(funcion_, filter, how);
        enum class Stop { None, Photo, Failure } stop = Stop::None;
        print::Status failure;
        if (pass.start()) {
            progress(utf8("Aguarde, imprimindo..."));
            Funcion employee;
            BadgeRecords badge;
            while (stop == Stop::None && pass.next(employee)) {
                badge.fill(employee, settings_);
                failure = job.write(badge);
                if (!failure.ok())
                    stop = photo_stop(employee, failure) ? Stop::Photo : Stop::Failure;
            }
        }

        // Every way the run ends closes the job, so the badges written before a stop print.
        const int badges = job.badges();
        const print::Status closed = job.close();
        progress(QString());
        if (stop == Stop::Failure) {
            report(failure);
            return;
        }
        if (!closed.ok()) {
            report(closed);
            return;
        }
        if (stop == Stop::Photo)
            return;  // its message has been shown
        if (pass.ending() == EmployeeSelection::Ending::Damaged) {
            ShowMessageBox(damaged_file_message("FUNCION", pass.status()), kStop);
            return;
        }
        // Given up before any badge, nothing was printed: the system's message stands.
        const char* message = pass.ending() == EmployeeSelection::Ending::GaveUp && badges > 0
                                  ? "Emissão de crachás interrompida !!!"
                              : badges == 0 ? "Registros inexistentes !!!"
                                            : "Crachás já emitidos !!!";
        ShowMessageBox(message_text(utf8(message)), kExclamation);
    }

    BadgesControls c_;
    KeyedFile funcion_;
    ParametRec settings_;
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010900-Badges", BadgesForm))
