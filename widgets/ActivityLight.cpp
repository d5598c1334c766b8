/*
 * Paints a lamp from one flag and two colours; the setters store a changed value and ask for a
 * repaint, and paintEvent reads it.
 */
#include "widgets/ActivityLight.h"
#include "widgets/ReadoutAccessible.h"

#include <QPainter>

namespace vendrel {

TActivityLight::TActivityLight(QWidget* Parent) : QWidget(Parent)
{
    RegisterReadout(staticMetaObject.className(), [](const QWidget* W) {
        return static_cast<const TActivityLight*>(W)->Lit() ? QStringLiteral("on") : QStringLiteral("off");
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(9, 9);
}

void TActivityLight::SetLit(bool Value)
{
    if (Value == FLit)
        return;
    FLit = Value;
    update();
}

void TActivityLight::SetLitColor(vendrel::Color24 Value)
{
    if (Value == FLitColor)
        return;
    FLitColor = Value;
    update();
}

void TActivityLight::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(QColor(30, 30, 30), 1));
    Painter.setBrush(vendrel::ToQColor(FLit ? FLitColor : FOffColor));
    // The one-pixel pen is centred on the outline, so the half-pixel inset keeps it inside the
    // widget: at 9 x 9 the ellipse spans 0.5 to 8.5.
    Painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace vendrel
