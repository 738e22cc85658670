/*
 * Builds the controls of the payslip purge form and returns pointers to the ones its logic reads
 * or drives later. One outer frame holds the warning, the date, employee and counter frames and
 * the two command buttons, while the waiting frame and the wide result button are built on the
 * form itself. Nothing is connected to a signal here; the form does that after the call. The
 * layout margins are tightened near the end, because that loop reaches just the frames that exist
 * by then.
 */
#include "purge_controls.h"

#include "zelta/ui/form_builder.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace zelta::payslips {

using namespace zelta::ui;

namespace {

QString utf8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

PurgeControls build_purge_controls(QWidget* form)
{
    PurgeControls c;
    c.frm_dados = make_frame(form, "Frm_Dados", QString());
    c.frm_dados->setGeometry(6, 6, 520, 300);

    Frame* msg = make_frame(c.frm_dados, "Frm_Mensagem", QString(), Qt::Horizontal);
    msg->setGeometry(8, 8, 504, 70);
    auto* image = new QLabel(msg);
    image->setObjectName(QStringLiteral("CmImage1"));
    image->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    frame_layout(msg)->addWidget(image);
    auto* warning = new QLabel(utf8("Atenção: A execução desta rotina eliminará todos os recibos de acordo as opções "
                                    "abaixo. É aconselhado que já tenha sido feita a cópia de segurança."),
                               msg);
    warning->setObjectName(QStringLiteral("CmStatic133"));
    warning->setWordWrap(true);
    frame_layout(msg)->addWidget(warning, 1);

    Frame* data = make_frame(c.frm_dados, "Frm_Data", QStringLiteral(" Data"), Qt::Horizontal);
    data->setGeometry(8, 84, 150, 52);
    c.cb_datarec = make_combo(data, "Cb_DATAREC");
    frame_layout(data)->addWidget(c.cb_datarec);

    Frame* emp = make_frame(c.frm_dados, "Frm_Codigo6", utf8(" Funcionário"), Qt::Horizontal);
    emp->setGeometry(8, 142, 504, 52);
    c.ed_codifun = make_edit(emp, "Ed_CODIFUN", QStringLiteral("ZZZZZ9"));
    c.ed_codifun->setFixedWidth(70);
    frame_layout(emp)->addWidget(c.ed_codifun);
    c.bt_codaut1 = make_button(emp, "Bt_Codaut1", QStringLiteral("Pesquisar"), "pesquisar");
    frame_layout(emp)->addWidget(c.bt_codaut1);
    c.ds_fun = make_display(emp, "Ds_FUN", QStringLiteral("X(45)"));
    frame_layout(emp)->addWidget(c.ds_fun, 1);

    Frame* lidos = make_frame(c.frm_dados, "CmFrame5", QStringLiteral(" Registros Lidos"), Qt::Horizontal);
    lidos->setGeometry(8, 200, 160, 52);
    c.ed_lido = make_display(lidos, "Ed_LIDO", QStringLiteral("z.zzz.zz9"));
    frame_layout(lidos)->addWidget(c.ed_lido);
    Frame* elim = make_frame(c.frm_dados, "CmFrame19", QStringLiteral(" Registros Eliminados"), Qt::Horizontal);
    elim->setGeometry(176, 200, 160, 52);
    c.ed_dele = make_display(elim, "Ed_DELE", QStringLiteral("z.zzz.zz9"));
    frame_layout(elim)->addWidget(c.ed_dele);

    c.cmcommand1 = make_button(c.frm_dados, "CmCommand1", QStringLiteral("Eliminar dados"), "excluir");
    c.cmcommand1->setGeometry(8, 262, 160, 30);
    c.cmcommand2 = make_button(c.frm_dados, "CmCommand2", QStringLiteral("Sair"), "sair");
    c.cmcommand2->setGeometry(176, 262, 160, 30);

    c.frm_bloq = make_waiting_frame(form, "Frm_Bloq", utf8("Registro sendo acessado, Aguardando liberação !!!"));
    c.frm_bloq->setGeometry(100, 110, 340, 60);

    // A child of the form, not of Frm_Dados: the purge disables that frame when it ends, and a
    // child would be disabled with it. At 12,266 and 508 by 32 it lies over both command buttons,
    // which stand at y 268 to 298 of the form.
    c.bt_dsp = new QPushButton(form);
    c.bt_dsp->setObjectName(QStringLiteral("Bt_Dsp"));
    c.bt_dsp->setGeometry(12, 266, 508, 32);
    c.bt_dsp->setStyleSheet(QStringLiteral("QPushButton { color: blue; font-weight: bold; background: #d0d0d0; }"));
    c.bt_dsp->setVisible(false);

    // Each call puts its second control right after its first, so the calls follow the chain. The
    // lookup button comes after Sair, although it stands beside the employee field.
    QWidget::setTabOrder(c.cb_datarec, c.ed_codifun);
    QWidget::setTabOrder(c.ed_codifun, c.cmcommand1);
    QWidget::setTabOrder(c.cmcommand1, c.cmcommand2);
    QWidget::setTabOrder(c.cmcommand2, c.bt_codaut1);
    QWidget::setTabOrder(c.bt_codaut1, c.bt_dsp);
    // Tight layouts, so each field stands whole inside its captioned frame.
    for (Frame* f : form->findChildren<Frame*>())
        if (f->layout() != nullptr)
            f->layout()->setContentsMargins(6, 0, 6, 2);
    // The 520 by 300 frame at 6,6 with the same margin on the far sides: 6 + 520 + 6 = 532 and 6 +
    // 300 + 6 = 312.
    form->setFixedSize(532, 312);
    return c;
}

}  // namespace zelta::payslips
