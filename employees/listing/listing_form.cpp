#include "listing_form.h"

#include "zelta/folders.h"
#include "zelta/nvxlib.h"
#include "zelta/print/print_setup.h"
#include "zelta/shared_records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/text.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace zelta::employees {

using namespace zelta::ui;

namespace {

// Operation 01 of NVXLIB on the two admission dates: both real dates, the last not earlier.
bool admission_range_valid(std::int64_t first, std::int64_t last)
{
    return nvxlib::valid_date(first) && nvxlib::valid_date(last) && yyyymmdd_of(first) <= yyyymmdd_of(last);
}

QString progress_text(const char* words) { return QString::fromUtf8(words); }

}  // namespace

ListingForm::ListingForm(QWidget* parent)
    : Form(parent), funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
{
    setObjectName(QStringLiteral("010400-EmployeeFile-Lis"));
    setWindowTitle(QStringLiteral("Listagem de Funcionários"));
    build();

    // The end of each range follows its start; the operator narrows it afterwards.
    on(codini_, &QLineEdit::textChanged, [this] { codfin_->SetNumeric(codini_->GetNumeric()); });
    on(admini_, &QLineEdit::textChanged, [this] { admfin_->SetNumeric(admini_->GetNumeric()); });
    on(imprimir_, &QPushButton::clicked, [this] { run("IMPRIMIR"); });
    on(sair_, &QPushButton::clicked, [this] { CloseForm(); });
    for (QPushButton* b : {imprimir_, sair_}) {
        on_got_focus(b, [this] { set_focus_flag('T'); });
        on_lost_focus(b, [this] { set_focus_flag('E'); });
    }
}

ListingForm::~ListingForm() = default;

void ListingForm::build()
{
    setFixedSize(523, 222);
    // The system's dialog font is small; at that size the captions fit beside the fields.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* frame1 = new Frame(this);
    frame1->setObjectName(QStringLiteral("CmFrame1"));
    frame1->setGeometry(8, 10, 507, 202);

    auto group = [frame1](const char* name, const QString& caption, int x, int y, int w, int h) {
        auto* f = new Frame(caption, frame1);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(x, y, w, h);
        // The caption stands inside the box, on the left of its fields, as the system draws it.
        f->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                                        " margin-top: 0px; padding: 0px; }"
                                        "QGroupBox::title { subcontrol-origin: padding;"
                                        " subcontrol-position: left center; padding-left: 3px; }"));
        return f;
    };
    auto edit = [](QWidget* parent, const char* name, const QString& mask, int x, int y, int w) {
        auto* e = new MaskedEdit(mask, parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, w, 19);
        return e;
    };
    auto label = [](QWidget* parent, const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        l->move(x, y);
        return l;
    };
    auto combo = [](QWidget* parent, const char* name, int x, int w) {
        auto* c = new ComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(x, 2, w, 21);
        return c;
    };
    auto option = [](QWidget* parent, const char* name, const QString& text, int x, int w) {
        auto* r = new QRadioButton(text, parent);
        r->setObjectName(QString::fromLatin1(name));
        r->setGeometry(x, 5, w + 10, 16);
        return r;
    };

    auto* codigos = group("CmFrame2", QStringLiteral(" Códigos"), 3, 5, 213, 25);
    codini_ = edit(codigos, "Ed_CODINI", QStringLiteral("9(06)"), 60, 3, 54);
    label(codigos, "CmStatic2", QStringLiteral("a"), 120, 5);
    codfin_ = edit(codigos, "Ed_CODFIN", QStringLiteral("9(06)"), 134, 3, 54);

    auto* datas = group("CmFrame12", QStringLiteral(" Datas Admissão"), 216, 5, 282, 25);
    admini_ = edit(datas, "Ed_ADMINI", QStringLiteral("99/99/9999"), 104, 3, 76);
    label(datas, "CmStatic17", QStringLiteral("a"), 185, 5);
    admfin_ = edit(datas, "Ed_ADMFIN", QStringLiteral("99/99/9999"), 198, 3, 76);

    auto* banco = group("CmFrame28", QStringLiteral(" Banco"), 3, 30, 213, 25);
    codibco_ = combo(banco, "Cb_CODIBCO", 60, 140);
    auto* departamento = group("CmFrame30", QStringLiteral(" Departamento"), 216, 30, 282, 25);
    departa_ = combo(departamento, "Cb_DEPARTA", 104, 140);
    auto* situacao = group("CmFrame27", QStringLiteral(" Situação"), 3, 55, 213, 25);
    situaca_ = combo(situacao, "Cb_SITUACA", 60, 140);
    auto* grupo = group("CmFrame31", QStringLiteral(" Grupo"), 216, 55, 282, 25);
    nrgrupo_ = edit(grupo, "Ed_NRGRUPO", QStringLiteral("9(01)"), 104, 3, 20);

    auto* ordem = group("CmFrame15", QStringLiteral(" Ordem "), 3, 80, 495, 25);
    codigo_ = option(ordem, "Rbt_Codigo", QStringLiteral("Código"), 117, 63);
    alfabetica_ = option(ordem, "Rbt_Alfabetica", QStringLiteral("Alfabética"), 216, 73);
    codigo_->setChecked(true);

    auto* funcionarios = group("CmFrame16", QStringLiteral(" Funcionários"), 3, 105, 495, 25);
    adm_ = option(funcionarios, "Rbt_Adm", QStringLiteral("Admitidos"), 117, 71);
    dem_ = option(funcionarios, "Rbt_Dem", QStringLiteral("Demitidos"), 216, 73);
    todos_ = option(funcionarios, "Rbt_Todos", QStringLiteral("Todos"), 315, 58);
    todos_->setChecked(true);

    dsp_ = group("Frm_Dsp", QString(), 3, 130, 495, 25);
    QFont bold = dsp_->font();
    bold.setBold(true);
    dsp_->setFont(bold);

    QStyle* style = QApplication::style();
    imprimir_ = new QPushButton(frame1);
    imprimir_->setObjectName(QStringLiteral("CmCommand4"));
    imprimir_->setGeometry(199, 163, 26, 27);
    imprimir_->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    imprimir_->setToolTip(QStringLiteral("Imprimir "));
    imprimir_->setAccessibleName(QStringLiteral("Imprimir "));
    sair_ = new QPushButton(frame1);
    sair_->setObjectName(QStringLiteral("CmCommand5"));
    sair_->setGeometry(278, 163, 26, 27);
    sair_->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
    sair_->setToolTip(QStringLiteral("Sair"));
    sair_->setAccessibleName(QStringLiteral("Sair"));
    for (QPushButton* b : {imprimir_, sair_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
    }

    // Tab order: top to bottom, left to right, the buttons last.
    QWidget* order[] = {codini_, codfin_, admini_, admfin_, codibco_, departa_, situaca_, nrgrupo_,
                        codigo_, alfabetica_, adm_, dem_, todos_, imprimir_, sair_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void ListingForm::opened()
{
    set_focus_flag('E');
    run("ABRAR");
}

void ListingForm::closed() { funcion_.close(); }

void ListingForm::procedure()
{
    if (operation_is("ABRAR"))
        open_listing_files();
    else if (operation_is("IMPRIMIR"))
        start_listing_print();
    end_operation();
}

void ListingForm::open_listing_files()
{
    {
        KeyedFile paramet(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
        paramet.open(OpenMode::Input);
        if (!check_settings_file(*this, paramet, settings_))
            return;
        paramet.close();
    }
    funcion_.open(OpenMode::Input);
    if (!check_file_status(*this, "FUNCION", funcion_.status()))
        return;

    ComboBox* combos[] = {codibco_, departa_, situaca_};
    for (ComboBox* c : combos) {
        c->ListClear();
        c->ListAddItem(QStringLiteral("Todos"));
    }
    for (int r = 1; r <= ParametRec::kTableRows; ++r) {
        codibco_->ListAddItem(from_record(settings_.tab_codibco(r)));
        departa_->ListAddItem(from_record(settings_.tab_departa(r)));
        situaca_->ListAddItem(from_record(settings_.tab_situaca(r)));
    }
    for (ComboBox* c : combos)
        c->SetListIndex(1);

    listing_.emplace(settings_, WVd::instance().version());
    // A failed set-up removes the earlier settings file, so the print job reports it then.
    print::print_setup_call(std::string(kListingTitle), {}, this);
}

EmployeeFilter ListingForm::panel() const
{
    EmployeeFilter f;
    f.code_first = codini_->GetNumeric();
    f.code_last = codfin_->GetNumeric();
    f.admission_first = admini_->GetNumeric();
    f.admission_last = admfin_->GetNumeric();
    f.departa_item = departa_->ListIndex();
    f.codibco_item = codibco_->ListIndex();
    f.situaca_item = situaca_->ListIndex();
    f.group = nrgrupo_->GetNumeric();
    f.employment = adm_->isChecked()   ? EmployeeFilter::Employment::Admitted
                   : dem_->isChecked() ? EmployeeFilter::Employment::Dismissed
                                       : EmployeeFilter::Employment::All;
    return f;
}

void ListingForm::show_progress(const QString& text)
{
    dsp_->setTitle(text);
    Refresh(dsp_);
}

void ListingForm::start_listing_print()
{
    // CHECK-LISTING-INPUT
    const EmployeeFilter filter = panel();
    const SelectionCheck check = check_selection(filter, admission_range_valid);
    if (!check.ok()) {
        (check.focus == SelectionField::CodeFirst ? codini_ : admini_)->setFocus();
        ShowMessageBox(message_text(QString::fromStdString(check.message)), 48);
        return;
    }

    // SORT-EMPLOYEES
    EmployeeSelection::Options options;
    options.on_locked = [this] { return ask_retry(*this) == 6; };
    EmployeeSelection pass(funcion_, filter, options);
    if (pass.start()) {
        show_progress(progress_text("Aguarde, classificando registros..."));
        listing_->start(alfabetica_->isChecked() ? EmployeeListing::Order::Name : EmployeeListing::Order::Code);
        Funcion employee;
        while (pass.next(employee))
            listing_->add(employee);
    }

    // END-SORT-PASS
    show_progress(QString());
    if (pass.ending() == EmployeeSelection::Ending::Damaged) {
        // A read that fails this way fails again: nothing of this run is printed.
        ShowMessageBox(damaged_file_message("FUNCION", pass.status()), 16);
        return;
    }
    if (pass.ending() == EmployeeSelection::Ending::NothingFromStart || listing_->size() == 0) {
        ShowMessageBox(message_text(QStringLiteral("Registros inexistentes !!!")), 48);
        return;
    }
    show_progress(progress_text("Aguarde, imprimindo..."));
    print::Status s;
    {
        ModalScope modal;  // the print preview or dialog runs inside this step
        s = listing_->print(this);
    }
    show_progress(QString());
    if (!s.ok() && s.code != print::Code::Cancelled)
        ShowMessageBox(message_text(QString::fromStdString(s.text())), 16);
}

}  // namespace zelta::employees
