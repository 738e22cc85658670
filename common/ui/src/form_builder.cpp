/*
 * Builds the named controls that forms are assembled from, with the toolbar as the main piece. A
 * caption is looked up in a fixed table that supplies its access key and icon; other captions get
 * a free letter and no icon. Toolbar buttons are then addressed by position, counted from 1, and
 * two bit masks switch them on or off or test them. The remaining functions create one control
 * each and give it an object name.
 */
#include "zelta/ui/form_builder.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

// The icon set lives in this library; a program that links it statically would need this.
static void init_icons() { Q_INIT_RESOURCE(icons); }

namespace zelta::ui {

namespace {

struct Caption {
    const char* text;     // UTF-8
    const char* marked;   // with its access key
    // Base name without path or extension. It must stay within a to z, because picture() returns
    // an empty icon for other characters; hence "proximo" without the accent.
    const char* picture;  // in the icon set
};

// The marked letters are all different, so these buttons cannot clash on one toolbar. Anterior
// takes t because a belongs to Alterar and n to Incluir. A new entry needs a letter of its own.
constexpr std::array<Caption, 10> kCaptions{{
    {"Incluir", "I&ncluir", "incluir"},
    {"Alterar", "&Alterar", "alterar"},
    {"Excluir", "&Excluir", "excluir"},
    {"Anterior", "An&terior", "anterior"},
    {"Próximo", "&Próximo", "proximo"},
    {"Pesquisar", "Pes&quisar", "pesquisar"},
    {"Imprimir", "&Imprimir", "imprimir"},
    {"Salvar", "&Salvar", "salvar"},
    {"Cancelar", "&Cancelar", "cancelar"},
    {"Sair", "Sai&r", "sair"},
}};

const Caption* known_caption(const QString& caption)
{
    // Compared without marks, so "&Sair" and "Sair" find the same entry.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    for (const Caption& c : kCaptions)
        if (plain == QString::fromUtf8(c.text))
            return &c;
    return nullptr;
}

// The caption's first letter that no earlier button has taken, marked; the caption as it is
// when every letter is taken.
QString mark_free_letter(const QString& caption, const QSet<QChar>& taken)
{
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i).toLower();
        if (c.isLetter() && !taken.contains(c)) {
            QString marked = caption;
            marked.insert(i, QLatin1Char('&'));
            return marked;
        }
    }
    return caption;
}

// Lower case, to match the letters mark_free_letter() tests. A caption with no mark, or with the
// mark at its very end, gives a null QChar.
QChar access_letter(const QString& marked)
{
    const qsizetype at = marked.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < marked.size() ? marked.at(at + 1).toLower() : QChar();
}

// make_toolbar() adds an empty caption as a button without text, and that missing text is what
// identifies a spacer here.
bool is_spacer(const ToolBar& bar, int n)
{
    const QAction* a = bar.button(n);
    return a != nullptr && a->text().isEmpty();
}

}  // namespace

QIcon picture(std::string_view name)
{
    // Must come before the exists() test: in a static link the icons are not registered until this
    // has run.
    init_icons();
    const QString path = QStringLiteral(":/zelta/icons/") + QString::fromLatin1(name.data(), qsizetype(name.size())) +
                         QStringLiteral(".png");
    // A picture's name is a plain lower-case word; nothing else reaches a path.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // A missing file is caught here because QIcon built from a path is not null even when nothing
    // is there.
    if (!plain || !QFile::exists(path))
        return {};
    return QIcon(path);
}

QIcon toolbar_picture(const QString& caption)
{
    const Caption* c = known_caption(caption);
    return c != nullptr ? picture(c->picture) : QIcon();
}

ToolBar* make_toolbar(QWidget* parent, const QStringList& captions)
{
    auto* bar = new ToolBar(parent);
    bar->setObjectName(QStringLiteral("ToolBar"));
    QSet<QChar> taken;
    // Letters of the known captions are reserved before any button is made, so an earlier unknown
    // caption cannot take one. With "Relatório" ahead of "Sair", r is already reserved and the
    // result is "R&elatório".
    for (const Caption& c : kCaptions)
        if (captions.contains(QString::fromUtf8(c.text)))
            taken.insert(access_letter(QString::fromUtf8(c.marked)));
    for (const QString& caption : captions) {
        QString marked;
        if (const Caption* c = known_caption(caption)) {
            marked = QString::fromUtf8(c->marked);
        } else if (!caption.isEmpty()) {
            // A caption that brings its own mark keeps it, even if the letter is taken.
            marked = caption.contains(QLatin1Char('&')) ? caption : mark_free_letter(caption, taken);
            taken.insert(access_letter(marked));
        }
        const int n = bar->add_button(marked, toolbar_picture(caption));
        // A spacer still uses up a position, so the buttons after it keep counting from there.
        if (caption.isEmpty())
            bar->ButtonEnabled(n, false);
    }
    return bar;
}

void set_toolbar_state(ToolBar& bar, const ToolbarState& state)
{
    // Bit n - 1 stands for button n, so button 3 is mask 0x4. The limit of 32 keeps the shift
    // inside the 32-bit mask.
    for (int n = 1; n <= bar.count() && n <= 32; ++n) {
        const std::uint32_t bit = std::uint32_t{1} << (n - 1);
        if (is_spacer(bar, n))
            continue;
        // Enabled wins when both masks name a button; a button in neither keeps its present state.
        if (state.enabled & bit)
            bar.ButtonEnabled(n, true);
        else if (state.disabled & bit)
            bar.ButtonEnabled(n, false);
    }
}

// Buttons named in neither mask do not affect the answer.
bool in_toolbar_state(const ToolBar& bar, const ToolbarState& state)
{
    for (int n = 1; n <= bar.count() && n <= 32; ++n) {
        const std::uint32_t bit = std::uint32_t{1} << (n - 1);
        if ((state.enabled & bit) && !bar.button_enabled(n))
            return false;
        if ((state.disabled & bit) && bar.button_enabled(n))
            return false;
    }
    return true;
}

MaskedEdit* make_edit(QWidget* parent, const char* name, const QString& mask)
{
    auto* e = new MaskedEdit(mask, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

MaskedEdit* make_display(QWidget* parent, const char* name, const QString& mask)
{
    auto* e = make_edit(parent, name, mask);
    e->setReadOnly(true);
    // Without a focus policy the field is outside the Tab order, and Form::showEvent() passes over
    // it when choosing the first control.
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// For example "Field" and 3 give "Field_3".
QByteArray indexed_name(const char* name, int index) { return QByteArray(name) + '_' + QByteArray::number(index); }

Frame* make_frame(QWidget* parent, const char* name, const QString& caption, Qt::Orientation orientation)
{
    auto* f = new Frame(caption, parent);
    f->setObjectName(QString::fromLatin1(name));
    // A layout constructed with the frame as parent installs itself on it, which is where
    // frame_layout() finds it.
    if (orientation == Qt::Horizontal)
        new QHBoxLayout(f);
    else
        new QVBoxLayout(f);
    return f;
}

Frame* make_waiting_frame(QWidget* parent, const char* name, const QString& caption)
{
    // The style is set before the width is measured, since bold text is wider. The frame starts
    // explicitly hidden, so showing the form does not reveal it; the caller must.
    Frame* f = make_frame(parent, name, caption);
    f->setStyleSheet(QStringLiteral("QGroupBox { background: #8b0000; color: white; font-weight: bold; }"));
    // Never narrower than its caption in that font, whatever width the form gives it: a wait
    // whose words are cut off tells the operator nothing.
    f->ensurePolished();
    f->setMinimumWidth(f->minimumSizeHint().width());
    f->setVisible(false);
    return f;
}

// Null if the frame has no layout or one that is not a box layout.
QBoxLayout* frame_layout(Frame* frame) { return qobject_cast<QBoxLayout*>(frame->layout()); }

// Radio buttons with the same parent exclude each other by default, so separate groups of options
// need separate parents.
QRadioButton* make_option(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox* make_check(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

ComboBox* make_combo(QWidget* parent, const char* name)
{
    auto* c = new ComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

ListView* make_list(QWidget* parent, const char* name, std::initializer_list<ListView::Column> columns)
{
    auto* l = new ListView(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->set_columns(columns);
    return l;
}

QPushButton* make_picture_button(QWidget* parent, const char* name, std::string_view picture_name, const QString& hint,
                                 int picture_size)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(picture(picture_name));
    b->setIconSize(QSize(picture_size, picture_size));
    // Leaves 4 pixels around the picture on each side: a size of 24 gives a 32 by 32 button.
    b->setFixedSize(picture_size + 8, picture_size + 8);
    b->setToolTip(hint);
    return b;
}

QPushButton* make_button(QWidget* parent, const char* name, const QString& caption, std::string_view picture_name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // An empty or unknown picture name gives an empty icon, leaving the caption alone.
    b->setIcon(picture(picture_name));
    return b;
}

}  // namespace zelta::ui
