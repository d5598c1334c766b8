/*
 * Lets display widgets answer accessibility queries without an interface class for each:
 * RegisterReadout() files a function under a class name, and the one installed factory looks that
 * name up and wraps the widget in a read-only text whose value that function computes at each
 * query.
 */
#include "widgets/ReadoutAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace vendrel {

namespace {

QHash<QString, TReadoutValue>& Readouts()
{
    static QHash<QString, TReadoutValue> Known;
    return Known;
}

class TReadoutAccessible final : public QAccessibleWidget {
public:
    TReadoutAccessible(QWidget* Display, TReadoutValue ValueOf)
        : QAccessibleWidget(Display, QAccessible::StaticText), FValueOf(ValueOf)
    {
    }
    QString text(QAccessible::Text Kind) const override
    {
        if (Kind == QAccessible::Value)
            return FValueOf(widget());
        return QAccessibleWidget::text(Kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State State = QAccessibleWidget::state();
        State.readOnly = true;
        return State;
    }

private:
    TReadoutValue FValueOf;
};

QAccessibleInterface* ReadoutFactory(const QString& ClassName, QObject* Object)
{
    const auto Found = Readouts().constFind(ClassName);
    if (Found == Readouts().constEnd() || !Object || !Object->isWidgetType())
        return nullptr;
    // The function is copied into the interface, so registering the class again affects only
    // interfaces made later.
    return new TReadoutAccessible(static_cast<QWidget*>(Object), *Found);
}

} // namespace

void RegisterReadout(const char* ClassName, TReadoutValue ValueOf)
{
    static const bool Installed = (QAccessible::installFactory(ReadoutFactory), true);
    (void)Installed;
    Readouts().insert(QString::fromLatin1(ClassName), ValueOf);
}

} // namespace vendrel
