#include "widgets/LbSpeedButton.h"

#include <QMouseEvent>
#include <QPainter>

using namespace vendrel;

namespace {

constexpr int CaptionMargin = 2;  // pixels between the caption and the edges
constexpr Color24 FaceColor = ColorSilver;
constexpr Color24 ShadowColor = ColorGray;

} // namespace

TLbSpeedButton::TLbSpeedButton(QWidget* Parent) : QWidget(Parent)
{
    resize(32, 30);
    setFocusPolicy(Qt::NoFocus);
}

void TLbSpeedButton::SetGroupIndex(int Value)
{
    FGroupIndex = Value;
}

void TLbSpeedButton::SetAllowAllUp(bool Value)
{
    FAllowAllUp = Value;
}

void TLbSpeedButton::SetDown(bool Value)
{
    if (Value == FDown)
        return;
    FDown = Value;
    if (FDown && FGroupIndex != 0 && parentWidget()) {
        const auto Siblings =
            parentWidget()->findChildren<TLbSpeedButton*>(Qt::FindDirectChildrenOnly);
        for (TLbSpeedButton* Other : Siblings)
            if (Other != this && Other->FGroupIndex == FGroupIndex)
                Other->SetDown(false);
    }
    update();
    if (OnDownChanged)
        OnDownChanged(FDown);
}

void TLbSpeedButton::SetDownColor(Color24 Value)
{
    if (Value == FDownColor)
        return;
    FDownColor = Value;
    update();
}

void TLbSpeedButton::SetCaption(const QString& Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    update();
}

void TLbSpeedButton::SetGlyph(const QPixmap& Value)
{
    FGlyph = Value;
    update();
}

void TLbSpeedButton::SetHeld(bool Value)
{
    if (Value == FHeld)
        return;
    FHeld = Value;
    update();
}

void TLbSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const bool Sunken = FDown || FHeld;
    Painter.fillRect(rect(), ToQColor(Sunken ? FDownColor : FaceColor));

    // One-pixel frame: light top-left and shadow bottom-right when up, swapped when down.
    const QColor Light = ToQColor(ColorWhite);
    const QColor Shadow = ToQColor(ShadowColor);
    const int Right = width() - 1;
    const int Bottom = height() - 1;
    Painter.fillRect(0, 0, width(), 1, Sunken ? Shadow : Light);
    Painter.fillRect(0, 0, 1, height(), Sunken ? Shadow : Light);
    Painter.fillRect(0, Bottom, width(), 1, Sunken ? Light : Shadow);
    Painter.fillRect(Right, 0, 1, height(), Sunken ? Light : Shadow);

    const int Offset = Sunken ? 1 : 0;  // the contents move with the press
    const QRect Inside = rect().adjusted(CaptionMargin + Offset, CaptionMargin + Offset,
                                         -CaptionMargin + Offset, -CaptionMargin + Offset);
    QRect CaptionArea = Inside;
    if (!FGlyph.isNull()) {
        const QSize Size = FGlyph.deviceIndependentSize().toSize();
        const int GlyphTop = FCaption.isEmpty() ? Inside.top() + (Inside.height() - Size.height()) / 2
                                                : Inside.top();
        Painter.drawPixmap(Inside.left() + (Inside.width() - Size.width()) / 2, GlyphTop, FGlyph);
        CaptionArea.setTop(GlyphTop + Size.height());
    }
    if (!FCaption.isEmpty()) {
        Painter.setFont(font());
        Painter.setPen(palette().color(QPalette::ButtonText));
        Painter.drawText(CaptionArea, Qt::AlignCenter | Qt::TextWordWrap, FCaption);
    }
}

void TLbSpeedButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    FPressed = true;
    SetHeld(true);
}

void TLbSpeedButton::mouseMoveEvent(QMouseEvent* Event)
{
    if (FPressed)
        SetHeld(rect().contains(Event->position().toPoint()));
}

void TLbSpeedButton::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !FPressed)
        return;
    FPressed = false;
    const bool Clicked = rect().contains(Event->position().toPoint());
    SetHeld(false);
    if (!Clicked)
        return;
    if (FGroupIndex == 0)
        SetDown(false);
    else if (!FDown)
        SetDown(true);
    else if (FAllowAllUp)
        SetDown(false);
    if (OnClick)
        OnClick();
}
