#pragma once
// Small pieces the three register forms share: toolbar pictures and control lookups.
#include "zelta/ui/controls.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QStyle>
#include <QWidget>

namespace zelta::registers {

// The picture of a toolbar button, by its caption; none for the spacer.
inline QIcon toolbar_icon(const QString& caption)
{
    QStyle* s = QApplication::style();
    if (caption == QStringLiteral("Alterar"))
        return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (caption == QStringLiteral("Salvar"))
        return s->standardIcon(QStyle::SP_DialogSaveButton);
    if (caption == QStringLiteral("Cancelar"))
        return s->standardIcon(QStyle::SP_DialogCancelButton);
    if (caption == QStringLiteral("Imprimir"))
        return s->standardIcon(QStyle::SP_FileDialogContentsView);
    if (caption == QStringLiteral("Sair"))
        return s->standardIcon(QStyle::SP_DialogCloseButton);
    return {};
}

// A toolbar named "ToolBar" with the captions as buttons 1, 2, ... ; an empty caption is a
// spacer button, disabled from the start and never enabled.
inline ui::ToolBar* make_toolbar(QWidget* parent, const QStringList& captions)
{
    auto* bar = new ui::ToolBar(parent);
    bar->setObjectName(QStringLiteral("ToolBar"));
    // Alt+letter for each action; "Sai&r", as Salvar has the S.
    static const QHash<QString, QString> mnemonic{{QStringLiteral("Alterar"), QStringLiteral("&Alterar")},
                                                  {QStringLiteral("Salvar"), QStringLiteral("&Salvar")},
                                                  {QStringLiteral("Cancelar"), QStringLiteral("&Cancelar")},
                                                  {QStringLiteral("Imprimir"), QStringLiteral("&Imprimir")},
                                                  {QStringLiteral("Sair"), QStringLiteral("Sai&r")}};
    for (const QString& c : captions) {
        const int n = bar->add_button(mnemonic.value(c, c), toolbar_icon(c));
        if (c.isEmpty())
            bar->ButtonEnabled(n, false);
    }
    return bar;
}

// An entry field with its mask and name.
inline ui::MaskedEdit* make_edit(QWidget* parent, const char* name, const QString& mask)
{
    auto* e = new ui::MaskedEdit(mask, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A display field: shows a value, never takes the focus or typing.
inline ui::MaskedEdit* make_display(QWidget* parent, const char* name, const QString& mask)
{
    auto* e = make_edit(parent, name, mask);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

}  // namespace zelta::registers
