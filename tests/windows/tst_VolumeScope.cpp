// "Volume: whole system / this player only": what the volume box, F5 and MPRIS
// Volume drive, chosen in the setup dialog and kept in the settings.
#include "support/MidiFormRig.h"

#include "platform/PlayerVolume.h"
#include "windows/QuorvanSoloPlayerIO.h"
#include "widgets/SpinEdit.h"

#include <QComboBox>
#include <QSlider>
#include <QtTest>

using namespace apptest;
using namespace vendrel;

namespace {

struct ModalScript {
    explicit ModalScript(TSetupDialog::TModalHook Hook) : FPrevious(TSetupDialog::SetModalHook(std::move(Hook))) {}
    ~ModalScript() { TSetupDialog::SetModalHook(std::move(FPrevious)); }
    TSetupDialog::TModalHook FPrevious;
};

// Chooses the volume line of the setup dialog ("whole system" 0, "this player only" 1).
void ChooseInSetup(TMidiForm& Form, int Line, QString* Shown = nullptr)
{
    ModalScript User([&](TSetupDialog& D) {
        if (Shown)
            *Shown = D.VolumeScopeBox->currentText();
        // Readable inside the dialog, the longer choice whole.
        QVERIFY(D.rect().contains(D.VolumeScopeBox->geometry()));
        QVERIFY(D.VolumeScopeBox->fontMetrics().horizontalAdvance(D.VolumeScopeBox->itemText(1)) <
                D.VolumeScopeBox->width() - 20);
        D.VolumeScopeBox->setCurrentIndex(Line);
    });
    Form.SetupButtonClick();
}

} // namespace

class TestVolumeScope : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetPlayerVolume(PlayerVolumeMax); }
    void theBoxDrivesTheSystemOrThePlayer();
    void theChoiceAndThePlayersLevelAreKept();
};

void TestVolumeScope::theBoxDrivesTheSystemOrThePlayer()
{
    MidiFormRig Rig;
    Rig.Mixer->SetValue(0, 20 * 516);
    Rig.Mixer->SetValue(1, 20 * 516);
    Rig.Show();
    QCOMPARE(Rig.Form->VolumeBox->Value(), 20);

    // The default: the whole system's volume.
    QString Shown;
    Rig.Form->VolumeBox->SetValue(30);
    QCOMPARE(Rig.Mixer->Value(0), 30 * 516);
    QCOMPARE(PlayerVolume(), PlayerVolumeMax);

    // This player only: the box shows and sets the player's level; the system's stays.
    ChooseInSetup(*Rig.Form, 1, &Shown);
    QCOMPARE(Shown, QStringLiteral("whole system"));
    QVERIFY(Rig.Form->VolumePlayerOnly());
    QCOMPARE(Rig.Form->VolumeBox->Value(), PlayerVolumeMax / 516);
    Rig.Form->VolumeBox->SetValue(64);
    QCOMPARE(PlayerVolume(), 64 * 516);
    QCOMPARE(Rig.Mixer->Value(0), 30 * 516);
    QVERIFY(Rig.Form->VolumeBox->accessibleDescription().contains(QStringLiteral("player")));
    // F5's field and the slider move the same level.
    Rig.Form->VolumeSlider->setValue(1000);
    QCOMPARE(PlayerVolume(), 1000);
    QCOMPARE(Rig.Mixer->Value(0), 30 * 516);

    // Back to the whole system: the player plays at full level, the box shows the system's.
    ChooseInSetup(*Rig.Form, 0, &Shown);
    QCOMPARE(Shown, QStringLiteral("this player only"));
    QVERIFY(!Rig.Form->VolumePlayerOnly());
    QCOMPARE(PlayerVolume(), PlayerVolumeMax);
    QCOMPARE(Rig.Form->VolumeBox->Value(), 30);
    Rig.Form->VolumeBox->SetValue(10);
    QCOMPARE(Rig.Mixer->Value(0), 10 * 516);
    QCOMPARE(PlayerVolume(), PlayerVolumeMax);
}

void TestVolumeScope::theChoiceAndThePlayersLevelAreKept()
{
    MidiFormRig Rig;
    Rig.Show();
    ChooseInSetup(*Rig.Form, 1);
    Rig.Form->VolumeBox->SetValue(40);
    Rig.Form->SaveIni();
    Rig.Restart();   // the program again, on the same settings
    QCOMPARE(PlayerVolume(), 40 * 516);   // back before the first showing
    Rig.Show();
    QVERIFY(Rig.Form->VolumePlayerOnly());
    QCOMPARE(Rig.Form->VolumeBox->Value(), 40);

    // The level waits while the system's volume is driven, and is kept meanwhile.
    ChooseInSetup(*Rig.Form, 0);
    Rig.Form->SaveIni();
    Rig.Restart();
    QCOMPARE(PlayerVolume(), PlayerVolumeMax);
    Rig.Show();
    ChooseInSetup(*Rig.Form, 1);
    QCOMPARE(Rig.Form->VolumeBox->Value(), 40);
    // A window that goes leaves the process's player at full level.
    Rig.Form.reset();
    QCOMPARE(PlayerVolume(), PlayerVolumeMax);
}

QTEST_MAIN(TestVolumeScope)
#include "tst_VolumeScope.moc"
