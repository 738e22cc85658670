/*
 * Builds the controls the list reports share and drives them through two named operations, "ABRAR"
 * when the form opens and "IMPRIME" at a click on the print button, both dispatched by
 * procedure(). Printing is left to the derived report, which takes the operator's choices from
 * chosen_date(), order() and group(). The two files opened by open_report() serve both the date
 * lists and the print runs, until closed() closes them.
 */
#include "report_form.h"

#include "zelta/folders.h"
#include "zelta/payslip_dates.h"
#include "zelta/picture.h"
#include "zelta/print/print_setup.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelta::reports {

using namespace zelta::ui;

namespace {

constexpr int kStop = 16;
constexpr int kExclamation = 48;

QString utf8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The files only get their path and layout here; open_report() opens them. Without a period
// last_dates_ stays null.
ReportForm::ReportForm(QWidget* parent, const Setup& setup)
    : Form(parent),
      funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout()),
      recibos_(folders::data_file(Recibos::file_name()), Recibos::file_layout()),
      setup_(setup)
{
    setObjectName(QString::fromLatin1(setup.name));
    setWindowTitle(setup.caption);
    auto* main = new QVBoxLayout(this);

    Frame* date_frame = make_frame(this, "CmFrame304", utf8(" Data Lançamento"), Qt::Horizontal);
    dates_ = make_combo(date_frame, setup.period ? "Cb_DATARECI" : "Cb_DATAREC");
    frame_layout(date_frame)->addWidget(dates_);
    if (setup.period) {
        auto* to = new QLabel(utf8("a"), date_frame);
        to->setObjectName(QStringLiteral("CmStatic2"));
        frame_layout(date_frame)->addWidget(to);
        last_dates_ = make_combo(date_frame, "Cb_DATARECF");
        frame_layout(date_frame)->addWidget(last_dates_);
    }
    // Wide enough for the whole date, as the mask shows it.
    for (ComboBox* c : {dates_, last_dates_})
        if (c)
            c->setMinimumWidth(120);
    main->addWidget(date_frame);

    // Placed while still empty, so that controls a derived report adds later land between the
    // dates and the order.
    own_ = new QVBoxLayout;
    main->addLayout(own_);

    auto* row = new QHBoxLayout;
    Frame* order_frame = make_frame(this, "CmFrame308", utf8(" Ordem"), Qt::Horizontal);
    by_code_ = make_option(order_frame, "Rbt_COD", utf8("Código"));
    by_name_ = make_option(order_frame, "Rbt_ALF", utf8("Alfabética"));
    frame_layout(order_frame)->addWidget(by_code_);
    frame_layout(order_frame)->addWidget(by_name_);
    by_name_->setChecked(true);
    row->addWidget(order_frame);
    Frame* group_frame = make_frame(this, "CmFrame309", utf8(" Grupo"), Qt::Horizontal);
    group_ = make_edit(group_frame, "Ed_NRGRUPO", QStringLiteral("9(01)"));
    group_->setMaximumWidth(40);
    frame_layout(group_frame)->addWidget(group_);
    row->addWidget(group_frame);
    main->addLayout(row);

    progress_ = make_frame(this, "Frm_Dsp", QString());
    progress_->setMinimumHeight(24);
    main->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    print_ = make_picture_button(this, "CmCommand5", "imprimir", utf8("Imprimir "));
    exit_ = make_picture_button(this, "CmCommand73", "sair", utf8("Sair"));
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addSpacing(40);
    buttons->addWidget(exit_);
    buttons->addStretch();
    main->addLayout(buttons);

    // The waiting frame lies over the middle of the form while a payslip is held elsewhere.
    waiting_ = make_frame(this, "Frm_Bloq", QString());
    auto* wait_text = new QLabel(utf8("Registro sendo acessado.     Aguarde liberação !!!"), waiting_);
    wait_text->setObjectName(QStringLiteral("CmStatic5"));
    frame_layout(waiting_)->addWidget(wait_text);
    // The frame is in no layout: it needs its own background to hide the controls under it, and
    // its own size for opened() to centre it.
    waiting_->setAutoFillBackground(true);
    waiting_->adjustSize();
    waiting_->hide();

    on(print_, &QPushButton::clicked, [this] { run("IMPRIME"); });
    on(exit_, &QPushButton::clicked, [this] { CloseForm(); });
    buttons_take_enter({print_});
}

void ReportForm::opened()
{
    set_focus_flag('E');
    // Centred before "ABRAR" runs, since filling the date lists may already show this frame. A
    // form 500 wide and a frame 300 wide give x = 100.
    waiting_->move((width() - waiting_->width()) / 2, (height() - waiting_->height()) / 2);
    run("ABRAR");
}

void ReportForm::closed()
{
    funcion_.close();
    recibos_.close();
}

void ReportForm::procedure()
{
    if (operation_is("ABRAR"))
        open_report();
    else if (operation_is("IMPRIME"))
        print_report();
    end_operation();
}

void ReportForm::open_report()
{
    // The chain stops at the first failure, so open_own() can count on both files being open.
    // After a failure the date lists stay unfilled and the print set-up is not called.
    if (!read_settings(*this, settings_) || !open_checked(*this, funcion_, "FUNCION", OpenMode::Input) ||
        !open_checked(*this, recibos_, "RECIBOS", OpenMode::Input) || !open_own())
        return;
    fill_dates();
    // A failed set-up leaves no settings file; the run's print job then tells it.
    print::print_setup_call(setup_.title, {}, this);
    // The settings form has come and gone over this one: the operator goes on here.
    activateWindow();
}

void ReportForm::fill_dates()
{
    std::vector<std::int64_t> dates;
    PayslipDateOptions options;
    // Each time the next payslip is held: one pause of WAIT-FOR-RECORD with the waiting frame
    // shown; Esc there gives the list up with the dates found so far.
    options.on_locked = [this] {
        // Each held payslip gets a fresh flag: the first call answers "99", so the wait begins,
        // and the second answers "00", which ends it and lets the list go on. No record is read
        // here.
        bool paused = false;
        return wait_for_record(waiting_, [&paused]() -> FileStatus {
                   if (paused)
                       return "00";
                   paused = true;
                   return "99";
               }).ok();
    };
    const FileStatus s = payslip_dates(recibos_, dates, options);
    // Here "99" is the operator giving up, not damage. In both cases the lists still take the
    // dates collected.
    if (!s.ok() && !(s == "99"))
        ShowMessageBox(damaged_file_message("RECIBOS", s), kStop);
    for (ComboBox* combo : {dates_, last_dates_}) {
        if (!combo)
            continue;
        combo->ListClear();
        for (std::int64_t d : dates)
            combo->ListAddItem(QString::fromLatin1(edit("99/99/9999", Recibos::screen_date(d))));
        // Items count from 1 and index 0 means no choice, which chosen_date() answers with 0. In a
        // period both lists start on the same first item.
        combo->SetListIndex(dates.empty() ? 0 : 1);
    }
}

// Reads the date back from the combo's text: "15/06/2010" parses to 15062010, which stored_date()
// turns into 20100615. A missing list, no choice or text that does not parse gives 0.
std::int64_t ReportForm::chosen_date(const ComboBox* dates)
{
    std::int64_t ddmmyyyy = 0;
    if (!dates || dates->ListIndex() == 0 ||
        !parse_edited("99/99/9999", dates->currentText().toStdString(), ddmmyyyy))
        return 0;
    return Recibos::stored_date(ddmmyyyy);
}

Order ReportForm::order() const { return by_code_->isChecked() ? Order::Code : Order::Name; }

std::int64_t ReportForm::group() const { return group_->GetNumeric(); }

// The hands capture this form, so they must not outlive it; run_and_tell() passes them to a single
// run.
ReportReads ReportForm::reads()
{
    ReportReads r;
    r.employee = [this](const Read& read) { return read_with_retry(*this, read); };
    r.payslip = [this](const Read& read) { return wait_for_record(waiting_, read); };
    return r;
}

void ReportForm::show_progress(bool running)
{
    progress_->setTitle(running ? utf8("Aguarde, imprimindo registros...") : QString());
    Refresh(progress_);
}

void ReportForm::tell(const RunResult& result)
{
    switch (result.kind) {
    case RunResult::Kind::Printed:
        return;
    // Also the end of a run the operator gave up before any payslip was listed, as run_report()
    // then leaves the kind at Nothing.
    case RunResult::Kind::Nothing:
        ShowMessageBox(message_text(utf8("Registros inexistentes !!!")), kExclamation);
        return;
    case RunResult::Kind::Damaged:
        ShowMessageBox(damaged_file_message(result.file, result.status), kStop);
        return;
    case RunResult::Kind::PrintFailed:
        // A closed print dialog is the operator's choice; a missing print-settings form was
        // reported by the loader.
        if (result.print.code == print::Code::Cancelled || result.print.code == print::Code::SetupFormFailed)
            return;
        ShowMessageBox(message_text(QString::fromStdString(result.print.text())), kStop);
        return;
    }
}

}  // namespace zelta::reports
