// The form kit: toolbars with their pictures, access keys and named states; fields and buttons.
#include "zelta/ui/form_builder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

using namespace zelta::ui;

namespace {

// Writes the bar as one character per button, counted from 1: five buttons with only the first and
// last enabled read "10001".
QString enabled(const ToolBar& bar)
{
    QString s;
    for (int n = 1; n <= bar.count(); ++n)
        s += bar.button_enabled(n) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Two commas in a row give an empty caption, which make_toolbar takes as a spacer that still has a
// button number.
QStringList captions(const char* csv) { return QString::fromUtf8(csv).split(QLatin1Char(',')); }

}  // namespace

// Slots that need widgets build them under a parent on their own stack, so no slot depends on what
// another left behind.
class FormBuilderTests : public QObject {
    Q_OBJECT

private slots:
    void every_picture_of_the_set_is_there()
    {
        for (const char* name : {"incluir", "alterar", "excluir", "anterior", "proximo", "pesquisar", "imprimir",
                                 "salvar", "cancelar", "sair", "confirmar"}) {
            const QIcon icon = picture(name);
            QVERIFY2(!icon.isNull(), name);
            // QIcon does not scale a picture up, so one smaller than 48x48 would come back in its
            // own size and fail here.
            QCOMPARE(icon.pixmap(48, 48).size(), QSize(48, 48));
        }
        // Names match exactly: a path, a capital letter or a file ending must find nothing.
        for (const char* name : {"", "nada", "../icons/sair", "Sair", "sair.png"})
            QVERIFY2(picture(name).isNull(), name);
    }

    // Each row gives the captions, split by commas, and the texts expected on the bar, split by
    // bars, with "&" before the access letter. In the row "others", Sobre gets o because s has
    // gone to Salvar, and Ss stays unmarked because no letter of it is free.
    void toolbar_captions_get_their_letters_and_pictures_data()
    {
        QTest::addColumn<QString>("captions");
        QTest::addColumn<QString>("marked");
        // Sair is expected at r although i is still free on this bar: its letter does not depend
        // on its neighbours.
        QTest::newRow("register") << "Alterar,Salvar,Cancelar,,Sair" << "&Alterar|&Salvar|&Cancelar||Sai&r";
        QTest::newRow("pay codes") << "Alterar,Salvar,Cancelar,Imprimir,,Sair"
                                   << "&Alterar|&Salvar|&Cancelar|&Imprimir||Sai&r";
        // All ten known captions together need ten different letters, here n, a, e, t, p, q, i, s,
        // c and r.
        QTest::newRow("employee") << "Incluir,Alterar,Excluir,Anterior,Próximo,Pesquisar,Imprimir,Salvar,Cancelar,Sair"
                                  << "I&ncluir|&Alterar|&Excluir|An&terior|&Próximo|Pes&quisar|&Imprimir|&Salvar|"
                                     "&Cancelar|Sai&r";
        // Captions outside the system's ten take the first letter still free.
        QTest::newRow("others") << "Salvar,Sair,Sobre,Ss" << "&Salvar|Sai&r|S&obre|Ss";
        // A letter the caller has marked is kept, and the other captions still get theirs.
        QTest::newRow("marked by the caller") << "Al&vo,Salvar" << "Al&vo|&Salvar";
    }

    void toolbar_captions_get_their_letters_and_pictures()
    {
        QFETCH(QString, captions);
        QFETCH(QString, marked);
        QWidget parent;
        ToolBar* bar = make_toolbar(&parent, captions.split(QLatin1Char(',')));
        QCOMPARE(bar->objectName(), QString("ToolBar"));
        const QStringList expected = marked.split(QLatin1Char('|'));
        QCOMPARE(bar->count(), int(expected.size()));
        QSet<QChar> letters;
        for (int n = 1; n <= bar->count(); ++n) {
            const QString text = bar->button(n)->iconText();
            QCOMPARE(text, expected[n - 1]);
            const QString caption = captions.split(QLatin1Char(','))[n - 1];
            const bool known = !toolbar_picture(caption).isNull();
            // The icon must be there exactly when the caption has a picture, so a spacer carries
            // none.
            QCOMPARE(bar->button(n)->icon().isNull(), !known);
            if (const qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0) {
                // Folded to lower case, since access keys ignore case: "&S" and "&s" would clash.
                const QChar letter = text.at(at + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(text));
                letters.insert(letter);
            }
        }
    }

    void the_pictures_follow_the_caption_not_its_letter()
    {
        // Icons cannot be compared directly, so both are drawn at the same size and their pixels
        // compared. The "&" in the caption must not matter.
        QCOMPARE(toolbar_picture("Sai&r").pixmap(24).toImage(), toolbar_picture("Sair").pixmap(24).toImage());
        QCOMPARE(toolbar_picture("Próximo").pixmap(24).toImage(), picture("proximo").pixmap(24).toImage());
        QVERIFY(toolbar_picture(QString()).isNull());
        // A trailing blank makes it another caption; nothing is trimmed.
        QVERIFY(toolbar_picture("Salvar ").isNull());
    }

    // In "before" and "after" each character is one button, as enabled() writes them. The row
    // "browse" starts at 011000, turns 1, 4 and 6 on and 2 and 3 off, and ends at 100101.
    void states_set_their_buttons_and_leave_the_rest_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<quint32>("on");
        QTest::addColumn<quint32>("off");
        QTest::addColumn<QString>("after");
        // Buttons 1 Alterar, 2 Salvar, 3 Cancelar, 4 Imprimir, 5 spacer, 6 Sair.
        QTest::newRow("browse") << "011000" << buttons({1, 4, 6}) << buttons({2, 3}) << "100101";
        QTest::newRow("edit") << "100101" << buttons({2, 3}) << buttons({1, 4, 6}) << "011000";
        QTest::newRow("editor: 2 and 3 off only") << "011000" << 0u << buttons({2, 3}) << "000000";
        // Only button 3 is named, so 1, 4 and 6 stay on: 100101 becomes 101101.
        QTest::newRow("untouched stay") << "100101" << buttons({3}) << 0u << "101101";
        // Position 5 stays 0 although the state asks for it, because a spacer cannot be enabled.
        QTest::newRow("the spacer stays off") << "000000" << buttons({1, 2, 3, 4, 5, 6}) << 0u << "111101";
        // The bar has six buttons, so of these numbers only 1 may have an effect; the others must
        // not land on another button.
        QTest::newRow("numbers past the bar") << "000000" << buttons({1, 7, 32, 33, 0, -1}) << 0u << "100000";
    }

    void states_set_their_buttons_and_leave_the_rest()
    {
        QFETCH(QString, before);
        QFETCH(quint32, on);
        QFETCH(quint32, off);
        QFETCH(QString, after);
        QWidget parent;
        ToolBar* bar = make_toolbar(&parent, captions("Alterar,Salvar,Cancelar,Imprimir,,Sair"));
        for (int n = 1; n <= 6; ++n)
            bar->ButtonEnabled(n, before[n - 1] == QLatin1Char('1'));
        const ToolbarState state{"s", on, off};
        set_toolbar_state(*bar, state);
        QCOMPARE(enabled(*bar), after);
        // A state that wants the spacer on can never be met, so that row is left out. The row with
        // numbers past the bar is checked, as those must not make a state count as missed.
        if (!(on & buttons({5})))
            QVERIFY(in_toolbar_state(*bar, state));
    }

    void a_state_is_told_from_another()
    {
        QWidget parent;
        ToolBar* bar = make_toolbar(&parent, captions("Alterar,Salvar,Cancelar,,Sair"));
        // The two states are exact opposites on buttons 1, 2, 3 and 5; button 4 is the spacer and
        // belongs to neither.
        constexpr ToolbarState browse{"browse", buttons({1, 5}), buttons({2, 3})};
        constexpr ToolbarState edit{"edit", buttons({2, 3}), buttons({1, 5})};
        set_toolbar_state(*bar, edit);
        QVERIFY(in_toolbar_state(*bar, edit));
        QVERIFY(!in_toolbar_state(*bar, browse));
        bar->ButtonEnabled(1, true);  // one button out of step is another state
        QVERIFY(!in_toolbar_state(*bar, edit));
        set_toolbar_state(*bar, browse);
        QVERIFY(in_toolbar_state(*bar, browse));
        QCOMPARE(enabled(*bar), QString("10001"));
    }

    void a_disabled_button_is_not_pressed()
    {
        QWidget parent;
        ToolBar* bar = make_toolbar(&parent, captions("Alterar,Salvar"));
        set_toolbar_state(*bar, {"edit", buttons({2}), buttons({1})});
        QList<int> pressed;
        connect(bar, &ToolBar::ButtonClick, this, [&pressed](int n) { pressed << n; });
        parent.show();
        // The click on the disabled button must send nothing; the one on button 2 proves that the
        // signal is connected.
        bar->click(1);
        bar->click(2);
        QCOMPARE(pressed, QList<int>{2});
    }

    void fields_get_their_names_masks_and_roles()
    {
        QWidget parent;
        MaskedEdit* e = make_edit(&parent, "Ed_VALFIXO", "zz.zz9,99");
        MaskedEdit* d = make_display(&parent, "Ds_EVENTO", "ZZ9");
        QCOMPARE(parent.findChild<MaskedEdit*>("Ed_VALFIXO"), e);
        QCOMPARE(parent.findChild<MaskedEdit*>("Ds_EVENTO"), d);
        QCOMPARE(e->mask(), QString("zz.zz9,99"));
        QVERIFY(!e->isReadOnly());
        QCOMPARE(e->focusPolicy(), Qt::StrongFocus);
        QVERIFY(d->isReadOnly());
        // Without focus a display field is passed over by Tab and by the mouse.
        QCOMPARE(d->focusPolicy(), Qt::NoFocus);
        // Read-only holds back the user, not the program: a value set from code still goes through
        // the mask.
        QVERIFY(d->SetNumeric(150));
        QCOMPARE(d->text(), QString("150"));
        // Wrapped in QByteArray so that the characters are compared, not the addresses.
        QCOMPARE(QByteArray(indexed_name("Chk_LANCREC", 20)), QByteArray("Chk_LANCREC_20"));
    }

    void frames_options_and_lists_are_named()
    {
        QWidget parent;
        Frame* across = make_frame(&parent, "Frm_Tipo", " Tipo", Qt::Horizontal);
        // No direction is given here, which must lay the contents out from top to bottom.
        Frame* down = make_frame(&parent, "Frm_Base", QString());
        QCOMPARE(across->title(), QString(" Tipo"));
        QCOMPARE(frame_layout(across)->direction(), QBoxLayout::LeftToRight);
        QCOMPARE(frame_layout(down)->direction(), QBoxLayout::TopToBottom);
        QRadioButton* o = make_option(across, "Rbt_DES", "Desconto");
        QCheckBox* c = make_check(down, "Chk_REF", QString::fromUtf8("Evento baseado em referência"));
        ComboBox* box = make_combo(down, "Ed_ARREDOND");
        // The KEY column has width 0 but must still count as a column.
        ListView* list = make_list(&parent, "Lv_Evento", {{"Evento", 40, Qt::AlignRight}, {"KEY", 0}});
        QCOMPARE(parent.findChild<QRadioButton*>("Rbt_DES"), o);
        QCOMPARE(o->text(), QString("Desconto"));
        QCOMPARE(parent.findChild<QCheckBox*>("Chk_REF"), c);
        QCOMPARE(parent.findChild<ComboBox*>("Ed_ARREDOND"), box);
        QCOMPARE(parent.findChild<ListView*>("Lv_Evento"), list);
        QCOMPARE(list->column_count(), 2);
    }

    // A waiting frame placed narrower than its caption still shows the caption whole, in its
    // own (bold) font, inside its edges.
    void a_waiting_frame_shows_its_whole_caption()
    {
        QWidget parent;
        parent.resize(600, 200);
        const QString words = QString::fromUtf8("Registro sendo acessado, Aguardando liberação !!!");
        Frame* f = make_waiting_frame(&parent, "Frm_Bloq", words);
        // 120 pixels is too narrow for the caption on purpose; the frame has to widen itself.
        f->setGeometry(100, 110, 120, 60);
        QVERIFY(!f->isVisible());
        // A hidden widget may not have its final font yet, and the widths below are measured with
        // it.
        f->ensurePolished();
        QVERIFY(f->font().bold());
        QVERIFY2(f->width() > QFontMetrics(f->font()).horizontalAdvance(words),
                 qPrintable(QStringLiteral("%1 wide").arg(f->width())));
        QStyleOptionGroupBox option;
        option.initFrom(f);
        option.text = f->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        // The style itself is asked where it puts the caption, as frame width alone does not show
        // that the label lies inside the edges.
        const QRect label = f->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, f);
        QVERIFY2(QRect(QPoint(0, 0), f->size()).contains(label),
                 qPrintable(QStringLiteral("label %1..%2 in %3").arg(label.left()).arg(label.right()).arg(f->width())));
    }

    void picture_buttons_show_a_picture_and_their_word_as_hint()
    {
        QWidget parent;
        QPushButton* b = make_picture_button(&parent, "Bt_Sair", "sair", "Sair");
        QCOMPARE(b->objectName(), QString("Bt_Sair"));
        QVERIFY(b->text().isEmpty());
        QCOMPARE(b->toolTip(), QString("Sair"));
        QVERIFY(!b->icon().isNull());
        // With no size given the picture is 23 pixels and the button 31; the last argument, 28
        // below, changes the picture's size.
        QCOMPARE(b->iconSize(), QSize(23, 23));
        QCOMPARE(b->size(), QSize(31, 31));
        QPushButton* big = make_picture_button(&parent, "Bt_Confirma", "confirmar", "Confirmar", 28);
        QCOMPARE(big->iconSize(), QSize(28, 28));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include must follow because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(FormBuilderTests)
#include "form_builder_tests.moc"
