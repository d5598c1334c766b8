// What a screen reader and a keyboard user find in the player strip and the mute
// window: every control named and described (no bare "widget"), the transport
// buttons reached by Tab and clicked by Space and Enter.
#include "support/MidiFormRig.h"

#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/VendrelApplication.h"
#include "widgets/ActivityLight.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpPosDisplay.h"
#include "widgets/cmpTimeDisplay.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

namespace {

// The controls of Window: whatever a user presses, turns, ticks or reads a value from.
QList<QWidget*> ControlsOf(QWidget* Window)
{
    QList<QWidget*> Found;
    for (QWidget* W : Window->findChildren<QWidget*>())
        if (qobject_cast<TLbSpeedButton*>(W) || qobject_cast<TSpinEdit*>(W) || qobject_cast<QCheckBox*>(W) ||
            qobject_cast<QSlider*>(W) || qobject_cast<QLineEdit*>(W) || qobject_cast<TPosDisplay*>(W) ||
            qobject_cast<TTimeDisplay*>(W) || qobject_cast<TActivityLight*>(W))
            Found.push_back(W);
    return Found;
}

// Tabs from where the focus is until Target has it (at most 40 presses).
bool TabTo(QWindow* Window, QWidget* Target)
{
    for (int Press = 0; Press < 40; ++Press) {
        if (QApplication::focusWidget() == Target)
            return true;
        QTest::keyClick(Window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == Target;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasANameAndADescription();
    void theStripsNamesSayWhatAndWhichKey();
    void tabReachesTheTransportButtonsAndSpaceAndEnterPressThem();
};

void TestAccessibility::everyControlHasANameAndADescription()
{
    MidiFormRig Rig;
    Rig.Show();
    for (QWidget* Window : {static_cast<QWidget*>(Rig.Form.get()), static_cast<QWidget*>(Rig.Form->TrackEditSolo)}) {
        const QList<QWidget*> Controls = ControlsOf(Window);
        QVERIFY(Controls.size() >= (Window == Rig.Form.get() ? 17 : 16 * 3 + 3));
        QSet<QString> Names;
        for (QWidget* Control : Controls) {
            QAccessibleInterface* Seen = QAccessible::queryAccessibleInterface(Control);
            QVERIFY(Seen != nullptr);
            const QString Name = Seen->text(QAccessible::Name);
            const QString What = QString::fromLatin1(Control->metaObject()->className()) + " " + Control->objectName();
            QVERIFY2(!Name.isEmpty(), qPrintable(What));
            QVERIFY2(!Seen->text(QAccessible::Description).isEmpty(), qPrintable(What + ": " + Name));
            QVERIFY2(Seen->role() != QAccessible::Client || !qobject_cast<TLbSpeedButton*>(Control), qPrintable(Name));
            Names.insert(Name);
        }
        QVERIFY(!Window->accessibleName().isEmpty());
        // Names tell the controls apart (the volume's spin and slider share one;
        // each box, switch and light of the mute window names its own channel).
        QVERIFY(Names.size() >= (Window == Rig.Form.get() ? 15 : 16 * 3 + 3));
    }
}

void TestAccessibility::theStripsNamesSayWhatAndWhichKey()
{
    MidiFormRig Rig;
    TMidiForm& Form = *Rig.Form;
    const struct {
        QWidget* Control;
        const char* Name;
        const char* Key;
    } Cases[] = {{Form.PlayButton, "Start", "Space"}, {Form.PauseButton, "Pause", "Space"},
                 {Form.OpenButton, "Load", "F9"},     {Form.CycleButton, "Cycle", "F3"},
                 {Form.LyricButton, "Lyric", "F6"},   {Form.MuteButton, "Mute", "F7"},
                 {Form.QuitButton, "Quit", "F10"},    {Form.HaltButton, "Stop", ""},
                 {Form.TransposeBox, "Transposer", "F1"}, {Form.TempoBox, "Tempo", "F2"},
                 {Form.VolumeBox, "Volume", "F5"},    {Form.TrackEditSolo->MuteAllButton, "Mute all channels", "F4"}};
    for (const auto& C : Cases) {
        QAccessibleInterface* Seen = QAccessible::queryAccessibleInterface(C.Control);
        QCOMPARE(Seen->text(QAccessible::Name), QString::fromLatin1(C.Name));
        QVERIFY2(Seen->text(QAccessible::Description).contains(QLatin1String(C.Key)), C.Name);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(Form.PlayButton)->text(QAccessible::Description),
             QStringLiteral("Start, Space"));

    // The displays read out what they show.
    Form.PositionDisplay->SetBar(5);
    QAccessibleInterface* Position = QAccessible::queryAccessibleInterface(Form.PositionDisplay);
    QCOMPARE(Position->role(), QAccessible::StaticText);
    QVERIFY2(Position->text(QAccessible::Value).startsWith(QLatin1String("bar 5, beat ")),
             qPrintable(Position->text(QAccessible::Value)));
    Form.TimeDisplay->SetTime(62030);
    QCOMPARE(QAccessible::queryAccessibleInterface(Form.TimeDisplay)->text(QAccessible::Value),
             Form.TimeDisplay->Text().trimmed());
    Form.TrackEditSolo->ActivityLight(10)->SetLit(true);
    QCOMPARE(QAccessible::queryAccessibleInterface(Form.TrackEditSolo->ActivityLight(10))->text(QAccessible::Value),
             QStringLiteral("on"));
}

void TestAccessibility::tabReachesTheTransportButtonsAndSpaceAndEnterPressThem()
{
    TempFile Song("tab.kar", ShortSong(16));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TMidiForm& Form = *Rig.Form;
    QVERIFY(!qobject_cast<TLbSpeedButton*>(QApplication::focusWidget()));   // a showing starts on a value

    // Tab to Start, Space starts; Tab round to Stop, Enter stops.
    QVERIFY(TabTo(Rig.Window(), Form.PlayButton));
    QTest::keyClick(Rig.Window(), Qt::Key_Space);
    Rig.PlayMs(100);
    QVERIFY(Form.PlayButton->Down());
    QVERIFY(Form.Controller().Running());
    QVERIFY(TabTo(Rig.Window(), Form.HaltButton));
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QVERIFY(!Form.Controller().Running());
    QVERIFY(!Form.PlayButton->Down());

    // Away from the buttons Space is the strip's Start again, and Enter moves among
    // the value controls only.
    QVERIFY(TabTo(Rig.Window(), Form.VolumeBox));
    QTest::keyClick(Rig.Window(), Qt::Key_Space);
    QVERIFY(Form.PlayButton->Down());
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form.TransposeBox));
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QTest::keyClick(Rig.Window(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form.VolumeBox));
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestAccessibility Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_Accessibility.moc"
