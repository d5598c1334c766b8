/*
 * Creates a label as a child of the given parent, styles it, then sizes and places it.
 */
#include "windows/WindowLabels.h"

#include <QLabel>
#include <QPalette>

namespace vendrel {

QLabel* MakeLabel(QWidget* Parent, const QString& Text, int Left, int Top, const QFont& Font, int Width)
{
    auto* Label = new QLabel(Parent);
    // Without this Qt guesses the format and could render markup in Text as rich text.
    Label->setTextFormat(Qt::PlainText);
    Label->setText(Text);
    Label->setFont(Font);
    Label->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label->setMargin(0);
    Label->setIndent(0);
    Label->setContentsMargins(0, 0, 0, 0);
    QPalette Palette = Label->palette();
    Palette.setColor(QPalette::WindowText, Qt::white);
    Label->setPalette(Palette);
    if (Width > 0) {
        Label->setWordWrap(true);
        Label->setFixedWidth(Width);
        // The height depends on the text, font, margins and wrapping, so those are set first.
        Label->resize(Width, Label->heightForWidth(Width));
    } else {
        Label->adjustSize();
    }
    Label->move(Left, Top);
    return Label;
}

} // namespace vendrel
