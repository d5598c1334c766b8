// The setup dialog over fake MIDI devices: its controls, the device list and the
// selected device in and out, closing by double-click, Help, the colour and font
// dialogs (stood in for by hooks), and the values taken over however it closes.

#include "support/AppTestSupport.h"

#include "windows/QuorvanSoloPlayerIO.h"
#include "windows/SystemDialogs.h"
#include "platform/MidiDevices.h"
#include "support/RecordingDevice.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SRGradient.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include "windows/HostPassword.h"
#include "windows/RequestSetupBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace vendrel;

namespace {

// The position in the braces is the port number the tests use: Devices({"A", "B", "C"}) makes "C"
// port 2, which is what a double-click on row 2 has to give back.
MidiDeviceList Devices(std::initializer_list<const char*> Names)
{
    MidiDeviceList List;
    for (const char* Name : Names)
        List.push_back(std::make_shared<RecordingDevice>(Name));
    return List;
}

// Stands in for the colour dialog while alive: answers from a list (nothing for
// Cancel) and keeps the colour each call started at.
struct ColorDialogScript {
    // The hook is installed while the script is being built and captures this, so the script has
    // to stay where it was constructed for as long as the hook is in place.
    explicit ColorDialogScript(std::vector<std::optional<Color24>> Answers)
        : FAnswers(std::move(Answers)),
          FPrevious(SetColorDialogHook([this](QWidget*, Color24 Initial) {
              // Recorded before the answer is looked up, so the size is the number of the current
              // call counted from 1, and a cancelled call is recorded too.
              StartedAt.push_back(Initial);
              // With four answers the first call sees size 1 and reads FAnswers[0], and the fourth
              // reads FAnswers[3]. A fifth call is past the end and counts as Cancel instead of
              // reading outside the list.
              const std::optional<Color24> A = StartedAt.size() <= FAnswers.size() ? FAnswers[StartedAt.size() - 1] : std::nullopt;
              return A;
          }))
    {
    }
    // Puts back whatever hook was there before, so scripts that overlap have to end in the reverse
    // order of their creation. Local variables do that by themselves.
    ~ColorDialogScript() { SetColorDialogHook(std::move(FPrevious)); }
    std::vector<Color24> StartedAt;

private:
    std::vector<std::optional<Color24>> FAnswers;
    TColorDialogHook FPrevious;
};

// Unlike the colour script this one has a single answer, given again on each call. The font is
// passed by reference and serves as both the starting value and the result, with the return value
// telling OK from Cancel.
struct FontDialogScript {
    // Answer: the font the user picks, or nothing for Cancel.
    explicit FontDialogScript(std::optional<LyricFontSettings> Answer)
        : FPrevious(SetFontDialogHook([this, Answer](QWidget*, LyricFontSettings& Font) {
              // Copied before the answer overwrites Font below, otherwise StartedAt would show the
              // picked font instead of the one the dialog was opened with.
              StartedAt.push_back(Font);
              if (!Answer)
                  return false;
              Font = *Answer;
              return true;
          }))
    {
    }
    ~FontDialogScript() { SetFontDialogHook(std::move(FPrevious)); }
    std::vector<LyricFontSettings> StartedAt;

private:
    TFontDialogHook FPrevious;
};

// Stands in for the user of the modal dialog while alive.
struct ModalScript {
    // The hook receives the dialog that RunSetupDialog built and works its controls directly, with
    // no modal event loop. The tests expect the values to be taken over when the hook returns,
    // even if it only called close(). Telling OK from Cancel therefore needs a test without this
    // script.
    explicit ModalScript(TSetupDialog::TModalHook Hook) : FPrevious(TSetupDialog::SetModalHook(std::move(Hook))) {}
    // Restoring the previous hook lets scripts nest: in theSoundGroupGoesInAndComesBack a second
    // script is built while the first still lives, and takes its place until it is destroyed.
    ~ModalScript() { TSetupDialog::SetModalHook(std::move(FPrevious)); }
    TSetupDialog::TModalHook FPrevious;
};

// Clicks the middle of the widget in the widget's own coordinates. For a list viewport that is
// usually a spot below a few short rows, not a row.
void Click(QWidget* W)
{
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, QPoint(W->width() / 2, W->height() / 2));
}

} // namespace

// Each private slot is run by Qt Test as a test of its own, and a slot ending in _data supplies
// the rows for the slot of the same name without the suffix. The dialog hooks are set outside any
// one dialog, so a test has to restore those it sets before the next one starts.
class TestSetupDialog : public QObject {
    Q_OBJECT

private slots:
    void controlsSitWhereTheDesignPutsThem();
    void threeDevicesWithPortOneSelected();
    void portFiveOfTwoDevicesSelectsNothingAndGivesMinusOne();
    void doubleClickTakesTheDeviceAndCloses();
    void helpTwiceShowsTheTextThenTheListAgain();
    void colourDialogCancelledChangesNothing();
    void fontDialogCancelledChangesNothing();
    void theFontDialogOffersTheTextColour();
    void okKeepsAnUntouchedFontsNameAndSize_data();
    void okKeepsAnUntouchedFontsNameAndSize();
    void enterAfterTheColourButtonPressesOk();
    void ticksAndColoursGoInAndComeBack();
    void valuesAreTakenOverEvenWhenShowingFails();
    void okTakesTheValuesAndCancelEscapeAndTheCloseBoxLeaveThem_data();
    void okTakesTheValuesAndCancelEscapeAndTheCloseBoxLeaveThem();
    void theSoundGroupGoesInAndComesBack();
    void theRequestsGoInAndTheHostPasswordIsNeverShown();
};

void TestSetupDialog::controlsSitWhereTheDesignPutsThem()
{
    ScopedMidiDevices Fake(Devices({"Synth"}));
    LyricFontSettings Font;
    TSetupDialog D(nullptr, Font);
    QCOMPARE(D.windowTitle(), QString("MidiOutput"));
    QCOMPARE(D.size(), QSize(271, 562));   // the design's 302, the sound group, the karaoke requests, OK and Cancel
    QVERIFY(!(D.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(D.windowFlags() & Qt::WindowCloseButtonHint);

    // HelpText and OutputList share one rectangle on purpose of the layout: the help covers the
    // list while it is shown. The gradient fills the whole dialog behind the other controls.
    const std::vector<std::pair<QWidget*, QRect>> Places = {
        {D.BackgroundGradient, {0, 0, 271, 562}},       {D.OutputList, {16, 8, 193, 233}},
        {D.RequestBox, {4, 428, 263, 92}},
        {D.HelpText, {16, 8, 193, 233}},            {D.StartColorButton, {224, 9, 32, 30}},
        {D.EndColorButton, {224, 40, 32, 30}},   {D.HelpButton, {224, 71, 32, 30}},
        {D.AutoCheckBox, {217, 114, 15, 15}},    {D.LyricCheckBox, {16, 274, 15, 15}},
        {D.LyricButton, {69, 269, 57, 23}},
    };
    for (const auto& [W, Place] : Places)
        QCOMPARE(W->geometry(), Place);
    QCOMPARE(D.AutoStartLabel->pos(), QPoint(238, 106));
    QCOMPARE(D.AutoShowLabel->pos(), QPoint(36, 266));
    QCOMPARE(D.LyricSetupLabel->pos(), QPoint(16, 242));
    QCOMPARE(D.LyricFontLabel->pos(), QPoint(129, 274));
    QCOMPARE(D.AutoStartLabel->text(), QString("Auto-  Start"));
    QCOMPARE(D.AutoShowLabel->text(), QString("Auto-  Show"));
    QCOMPARE(D.LyricSetupLabel->text(), QString("Lyric Setup"));
    QCOMPARE(D.LyricFontLabel->text(), QString("Arial Size = 15"));
    QCOMPARE(D.StartColorButton->Caption(), QString("Start Color"));
    QCOMPARE(D.EndColorButton->Caption(), QString("End Color"));
    QCOMPARE(D.HelpButton->Caption(), QString("Help"));
    QCOMPARE(D.LyricButton->Caption(), QString("LyricFont"));
    // A button in a group stays down after a click, and AllowAllUp lets a second click bring it up
    // again. The Help button needs both to work as a toggle, as
    // helpTwiceShowsTheTextThenTheListAgain checks.
    for (TLbSpeedButton* B : {D.StartColorButton, D.EndColorButton, D.HelpButton}) {
        QCOMPARE(B->GroupIndex(), 1);
        QVERIFY(B->AllowAllUp());
        QCOMPARE(B->DownColor(), Color24(888816));
    }
    QCOMPARE(D.LyricButton->GroupIndex(), 0);
    QCOMPARE(D.BackgroundGradient->StartColor(), ColorGray);
    QCOMPARE(D.BackgroundGradient->EndColor(), Color24(11842740));
    QCOMPARE(D.BackgroundGradient->Style(), TSRGradient::gsCornerBottomLeft);
    QCOMPARE(D.BackgroundGradient->Direction(), TSRGradient::gdUpLeft);
    // The dialog has not been shown, so isVisible() would be false for any child. isVisibleTo asks
    // whether the text would appear if the dialog were shown, which is the real question here.
    QVERIFY(!D.HelpText->isVisibleTo(&D));
    // For a person to look at.
    D.Preset({0, 9211020, 11842740, true, false});
    // grab() renders the dialog without putting it on the screen. The pictures are not compared
    // with anything, and a failed save does not fail the test.
    D.grab().save("/tmp/app-setup-dialog.png");
    D.HelpButtonClick();
    D.grab().save("/tmp/app-setup-dialog-help.png");
    D.HelpButtonClick();
    // Every key the player has, each named once.
    const QString Help = D.HelpText->toPlainText();
    QVERIFY(Help.startsWith("Space : Toggle Start / Pause\n \nF1  Transposer\nF2  Tempo\n"));
    // The blank after the short names matters: a plain "F1" would also be found in "F10", "F11"
    // and "F12", so a missing F1 line would go unnoticed.
    for (const char* Key : {"F1 ", "F2 ", "F3 ", "F4 ", "F5 ", "F6 ", "F7 ", "F8 ", "Ctrl+F8", "F9 ", "F10 ",
                            "F11 ", "F12 ", "Page Down", "Page Up", "Home", "End", "Del", "Backspace",
                            "Ctrl+click", "A   Focus", "B   Focus", "C   Focus", "Esc"})
        QVERIFY2(Help.contains(QString::fromLatin1(Key)), Key);
}

void TestSetupDialog::threeDevicesWithPortOneSelected()
{
    ScopedMidiDevices Fake(Devices({"Built-in synthesizer", "USB MIDI Port 1", "Gr\xC3\xBCn Synth"}));
    LyricFontSettings Font;
    TSetupValues Values;
    Values.OutputPort = 1;
    QStringList Shown;
    // Neither a row nor the -1 used for no selection, so a hook that never ran shows up as -2 in
    // the comparison below.
    int SelectedWhileShown = -2;
    ModalScript User([&](TSetupDialog& D) {
        for (int I = 0; I < D.OutputList->count(); ++I)
            Shown << D.OutputList->item(I)->text();
        // The selection is asked first because a list can have a current row without any row being
        // selected, and currentRow() alone would then report a device nobody chose.
        SelectedWhileShown = D.OutputList->selectedItems().isEmpty() ? -1 : D.OutputList->currentRow();
        D.close();   // the close box
    });
    RunSetupDialog(nullptr, Values, Font);
    QCOMPARE(Shown, (QStringList{"Built-in synthesizer", "USB MIDI Port 1", QString::fromUtf8("Gr\xC3\xBCn Synth")}));
    QCOMPARE(SelectedWhileShown, 1);
    QCOMPARE(Values.OutputPort, 1);
}

void TestSetupDialog::portFiveOfTwoDevicesSelectsNothingAndGivesMinusOne()
{
    ScopedMidiDevices Fake(Devices({"A", "B"}));
    LyricFontSettings Font;
    // Two devices have ports 0 and 1. Port 2 is the first one past the end, 5 lies well past it
    // and -1 already means none; all three have to come back as -1.
    for (const int Port : {5, 2, -1}) {
        TSetupValues Values;
        Values.OutputPort = Port;
        bool NoneSelected = false;
        ModalScript User([&](TSetupDialog& D) {
            NoneSelected = D.OutputList->selectedItems().isEmpty();
            D.close();
        });
        RunSetupDialog(nullptr, Values, Font);
        // The port is given as the message because a failure inside the loop would otherwise not
        // tell which of the three values caused it.
        QVERIFY2(NoneSelected, qPrintable(QString::number(Port)));
        QCOMPARE(Values.OutputPort, -1);
    }
}

void TestSetupDialog::doubleClickTakesTheDeviceAndCloses()
{
    // Shown really modally: the double-click must end the modal run.
    ScopedMidiDevices Fake(Devices({"A", "B", "C"}));
    LyricFontSettings Font;
    TSetupValues Values;
    Values.OutputPort = 0;
    bool ClosedByHand = false;
    // Queued before the dialog exists and run by the dialog's own event loop, once RunSetupDialog
    // below is blocking. Only then is there an active modal widget to find.
    QTimer::singleShot(0, [&] {
        auto* D = qobject_cast<TSetupDialog*>(QApplication::activeModalWidget());
        // Inside a lambda a failed QVERIFY marks the test as failed but returns from the lambda
        // only; the code after RunSetupDialog still runs.
        QVERIFY(D);
        D->HelpButtonClick();                 // the help text goes with the close
        // visualItemRect gives viewport coordinates, which is why the double-click is sent to the
        // viewport and not to the list itself.
        const QRect Line = D->OutputList->visualItemRect(D->OutputList->item(2));
        QTest::mouseDClick(D->OutputList->viewport(), Qt::LeftButton, Qt::NoModifier, Line.center());
        QVERIFY(!D->HelpText->isVisibleTo(D));
    });
    QTimer::singleShot(20000, [&] {
        if (auto* D = QApplication::activeModalWidget()) {
            ClosedByHand = true;
            D->close();
        }
    });
    RunSetupDialog(nullptr, Values, Font);
    QVERIFY(!ClosedByHand);
    QCOMPARE(Values.OutputPort, 2);
}

void TestSetupDialog::helpTwiceShowsTheTextThenTheListAgain()
{
    ScopedMidiDevices Fake(Devices({"A"}));
    LyricFontSettings Font;
    TSetupDialog D(nullptr, Font);
    D.show();
    QVERIFY(QTest::qWaitForWindowExposed(&D));
    // The point is in the dialog's coordinates, as childAt expects. Because list and help text
    // share their place, the same point tells which of the two is on top.
    const QPoint Middle = D.OutputList->geometry().center();

    Click(D.HelpButton);
    QVERIFY(D.HelpText->isVisible());
    QVERIFY(D.HelpButton->Down());
    // childAt returns the innermost widget, which for a scrolling text is normally its viewport,
    // so both a descendant and the text itself are accepted.
    QVERIFY(D.HelpText->isAncestorOf(D.childAt(Middle)) || D.childAt(Middle) == D.HelpText);

    Click(D.HelpButton);
    QVERIFY(!D.HelpText->isVisible());
    QVERIFY(!D.HelpButton->Down());
    QVERIFY(D.OutputList->isAncestorOf(D.childAt(Middle)) || D.childAt(Middle) == D.OutputList);
}

void TestSetupDialog::colourDialogCancelledChangesNothing()
{
    ScopedMidiDevices Fake(Devices({"A"}));
    LyricFontSettings Font;
    TSetupDialog D(nullptr, Font);
    D.Preset({0, 1000, 2000, false, false});
    D.show();
    // Cancel, confirm 255 for the start, cancel, confirm 65280 for the end.
    ColorDialogScript Dialog({std::nullopt, 255, std::nullopt, 65280});
    Click(D.StartColorButton);
    QCOMPARE(D.BackgroundGradient->StartColor(), Color24(1000));
    Click(D.StartColorButton);
    QCOMPARE(D.BackgroundGradient->StartColor(), Color24(255));
    // This dialog opens at 255, the colour just confirmed for the start, not at the 2000 it is
    // about to change. Both buttons share the last confirmed colour, and a cancelled run leaves it
    // alone.
    Click(D.EndColorButton);
    QCOMPARE(D.BackgroundGradient->EndColor(), Color24(2000));
    Click(D.EndColorButton);
    QCOMPARE(D.BackgroundGradient->EndColor(), Color24(65280));
    // The dialog starts black, then at the colour chosen last.
    QCOMPARE(Dialog.StartedAt, (std::vector<Color24>{ColorBlack, ColorBlack, 255, 255}));
    QCOMPARE(D.TakeOver(), (TSetupValues{0, 255, 65280, false, false}));
}

void TestSetupDialog::fontDialogCancelledChangesNothing()
{
    ScopedMidiDevices Fake(Devices({"A"}));
    LyricFontSettings Font{"Liberation Serif", 22, 255};
    // The dialog works on the caller's Font: the checks below see the picked font in it without
    // any TakeOver call.
    TSetupDialog D(nullptr, Font);
    D.show();
    QCOMPARE(D.LyricFontLabel->text(), QString("Liberation Serif Size = 22"));
    {
        // The braces end this script before the next one is built, so the hook is back to its
        // earlier state between the cancelled and the confirmed run.
        FontDialogScript Dialog(std::nullopt);
        Click(D.LyricButton);
        QCOMPARE(Dialog.StartedAt, std::vector<LyricFontSettings>{Font});
    }
    QVERIFY(Font == (LyricFontSettings{"Liberation Serif", 22, 255}));
    QCOMPARE(D.LyricFontLabel->text(), QString("Liberation Serif Size = 22"));
    {
        FontDialogScript Dialog(LyricFontSettings{"Courier New", 30, 65535});
        Click(D.LyricButton);
    }
    QVERIFY(Font == (LyricFontSettings{"Courier New", 30, 65535}));
    QCOMPARE(D.LyricFontLabel->text(), QString("Courier New Size = 30"));
}

void TestSetupDialog::theFontDialogOffersTheTextColour()
{
    // The real font dialog, answered from inside its own modal run.
    ColorDialogScript Colours({0x0000FF});
    LyricFontSettings Font{"Liberation Sans", 18, 65535};
    bool Found = false;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(Dialog);
        // The button is found by its visible text. If the text differs the loop simply does
        // nothing, and Found reports that after the dialog has closed.
        for (QPushButton* B : Dialog->findChildren<QPushButton*>())
            if (B->text() == "Color...") {
                Found = true;
                B->click();
            }
        Dialog->accept();
    });
    QVERIFY(RunFontDialog(nullptr, Font));
    QVERIFY(Found);
    // The colour dialog reached through the font dialog starts at the font's own colour, unlike
    // the one behind the setup dialog's colour buttons, which starts black.
    QCOMPARE(Colours.StartedAt, std::vector<Color24>{65535});
    QCOMPARE(Font.Color, Color24(0x0000FF));
    QCOMPARE(Font.Size, 18);
    QVERIFY(!Font.Name.empty());
}

void TestSetupDialog::okKeepsAnUntouchedFontsNameAndSize_data()
{
    QTest::addColumn<QString>("Name");
    // Arial is not installed here: the dialog shows fontconfig's substitute.
    QTest::newRow("substituted") << "Arial";
    QTest::newRow("installed") << "Liberation Serif";
    QTest::newRow("unknown") << "No Such Font 1234";
}

void TestSetupDialog::okKeepsAnUntouchedFontsNameAndSize()
{
    QFETCH(QString, Name);
    LyricFontSettings Font{Name.toStdString(), 15, 65535};
    // Accepts the dialog without touching a control, so any difference in the font afterwards
    // comes from the dialog itself.
    QTimer::singleShot(0, [] {
        if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            Dialog->accept();
    });
    QVERIFY(RunFontDialog(nullptr, Font));
    // The stored name has to survive even when the dialog had to show a substitute; otherwise a
    // plain OK would replace "Arial" with whatever font this machine happened to use for it.
    QCOMPARE(Font.Name, Name.toStdString());
    QCOMPARE(Font.Size, 15);
    QCOMPARE(Font.Color, Color24(65535));
}

void TestSetupDialog::enterAfterTheColourButtonPressesOk()
{
    ColorDialogScript Colours({0x0000FF});
    LyricFontSettings Font{"Arial", 15, 65535};
    int ColourRuns = 0;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(Dialog);
        for (QPushButton* B : Dialog->findChildren<QPushButton*>())
            if (B->text() == "Color...") {
                B->setFocus();
                QTest::keyClick(B, Qt::Key_Space);   // pressed from the keyboard, Enter goes to it next
                // Counted between the two keys, so the 1 checked below proves that Space ran the
                // colour dialog. If Enter ran it again, the font dialog would still be open, be
                // rejected below, and RunFontDialog would return false.
                ColourRuns = int(Colours.StartedAt.size());
                QTest::keyClick(B, Qt::Key_Return);
            }
        // Still open when Enter ran the colour dialog again instead of OK.
        if (QApplication::activeModalWidget() == Dialog)
            Dialog->reject();
    });
    QVERIFY(RunFontDialog(nullptr, Font));
    QCOMPARE(ColourRuns, 1);
    QCOMPARE(Font.Color, Color24(0x0000FF));
    QCOMPARE(Font.Name, std::string("Arial"));
}

void TestSetupDialog::ticksAndColoursGoInAndComeBack()
{
    ScopedMidiDevices Fake(Devices({"A", "B"}));
    LyricFontSettings Font;
    TSetupValues Values{1, 111, 222, true, false};
    TSetupValues Preset;
    ModalScript User([&](TSetupDialog& D) {
        // Read before any control is touched: this shows that the preset values pass through the
        // controls unchanged, apart from what the clicks do afterwards.
        Preset = D.TakeOver();
        D.show();
        Click(D.AutoCheckBox);
        Click(D.LyricCheckBox);
        // The middle of the viewport lies below the two rows, so the click hits empty space and
        // port 1 has to remain selected.
        Click(D.OutputList->viewport());  // nothing there to pick: the selection stays
        D.accept();                       // OK
    });
    RunSetupDialog(nullptr, Values, Font);
    QCOMPARE(Preset, (TSetupValues{1, 111, 222, true, false}));
    QCOMPARE(Values, (TSetupValues{1, 111, 222, false, true}));
}

void TestSetupDialog::theSoundGroupGoesInAndComesBack()
{
    ScopedMidiDevices Fake(Devices({"A"}));
    LyricFontSettings Font;
    TSetupValues Values{0, 111, 222, false, false, {"/sf/Piano.sf2", "jack", 150, true, false}};
    std::vector<std::string> DialogStartedAt;
    const TSoundFontDialogHook Previous = SetSoundFontDialogHook([&](QWidget*, const std::string& Current) {
        DialogStartedAt.push_back(Current);
        // The record was just extended, so size 1 means the first call, which picks the organ;
        // later calls are cancelled.
        return DialogStartedAt.size() == 1 ? std::optional<std::string>("/sf/Organ.sf3") : std::nullopt;
    });
    TSetupValues Preset;
    QStringList Systems;
    ModalScript User([&](TSetupDialog& D) {
        Preset = D.TakeOver();
        for (int I = 0; I < D.AudioBox->count(); ++I)
            Systems << D.AudioBox->itemText(I);
        QCOMPARE(D.SoundFontLabel->text(), QString("Piano.sf2"));
        D.SoundFontButtonClick();            // chooses the organ
        QCOMPARE(D.SoundFontLabel->text(), QString("Organ.sf3"));
        D.SoundFontButtonClick();            // cancelled: the organ stays
        D.AudioBox->setCurrentIndex(0);      // Automatic
        D.GainSpin->setValue(80);
        D.ReverbCheckBox->setChecked(false);
        D.ChorusCheckBox->setChecked(true);
    });
    RunSetupDialog(nullptr, Values, Font);
    // A failed check inside the modal hook only leaves that lambda, so this line is still reached
    // and the hook does not leak into the next test.
    SetSoundFontDialogHook(Previous);
    QVERIFY(Preset == (TSetupValues{0, 111, 222, false, false, {"/sf/Piano.sf2", "jack", 150, true, false}}));
    QVERIFY(Values.Sound == (SoundSettings{"/sf/Organ.sf3", "", 80, false, true}));
    // The second run starts at the organ, although the dialog had not finished yet: it opens at
    // the current choice, not at the value from the settings.
    QCOMPARE(DialogStartedAt, (std::vector<std::string>{"/sf/Piano.sf2", "/sf/Organ.sf3"}));
    // Automatic first, then what FluidSynth offers; a system it does not offer stays listed.
    QCOMPARE(Systems.front(), QString("Automatic"));
    // Either spelling passes, so the result does not depend on whether the installed FluidSynth
    // offers this system.
    QVERIFY(Systems.contains("JACK") || Systems.contains("jack"));

    // Default: back to the system's SoundFont.
    ModalScript Again([](TSetupDialog& D) {
        D.DefaultSoundFontButtonClick();
        QCOMPARE(D.SoundFontLabel->text(), QString("System GM SoundFont"));
        // Seen in one line inside the dialog, a long name shortened to fit.
        const QRect Place = D.SoundFontLabel->geometry();
        QVERIFY(Place.height() >= D.SoundFontLabel->fontMetrics().height());
        QVERIFY(D.rect().contains(Place));
        const TSoundFontDialogHook Before = SetSoundFontDialogHook([](QWidget*, const std::string&) {
            return std::optional<std::string>("/sf/A General MIDI SoundFont With A Very Long Name Indeed.sf2");
        });
        D.SoundFontButtonClick();
        SetSoundFontDialogHook(Before);
        // Both checks together require the name to be cut somewhere before its end: the shown text
        // fits the label's width and the extension is still readable.
        QVERIFY(D.SoundFontLabel->fontMetrics().horizontalAdvance(D.SoundFontLabel->text()) <= Place.width());
        QVERIFY(D.SoundFontLabel->text().endsWith(".sf2"));
        // Undoes the long name chosen above, so that the value taken over after this run is the
        // default one again.
        D.DefaultSoundFontButtonClick();
    });
    RunSetupDialog(nullptr, Values, Font);
    QCOMPARE(Values.Sound.SoundFont, std::string());
}

void TestSetupDialog::valuesAreTakenOverEvenWhenShowingFails()
{
    ScopedMidiDevices Fake(Devices({"A", "B"}));
    LyricFontSettings Font;
    TSetupValues Values{1, 111, 222, false, false};
    ModalScript User([](TSetupDialog& D) {
        D.OutputList->setCurrentRow(0);
        D.AutoCheckBox->setChecked(true);
        // Thrown after the changes. The exception has to reach the caller, and the row and tick
        // set above have to be in Values nevertheless: port 1 becomes 0 and the first tick turns
        // true.
        throw Exception("the dialog could not be shown");
    });
    QVERIFY_THROWS_EXCEPTION(Exception, RunSetupDialog(nullptr, Values, Font));
    QCOMPARE(Values, (TSetupValues{0, 111, 222, true, false}));
}

void TestSetupDialog::okTakesTheValuesAndCancelEscapeAndTheCloseBoxLeaveThem_data()
{
    // The words are matched one by one in the test below, and a word it does not know ends in its
    // last branch, the close box.
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("taken");
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("a double-click on a device") << "double-click" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("the close box") << "close" << false;
}

void TestSetupDialog::okTakesTheValuesAndCancelEscapeAndTheCloseBoxLeaveThem()
{
    QFETCH(QString, end);
    QFETCH(bool, taken);
    // Shown really modally, ended as the user ends it.
    ScopedMidiDevices Fake(Devices({"A", "B", "C"}));
    LyricFontSettings Font{"Arial", 15, 0x00FFFF};
    // Answers the font dialog behind LyricButton, so the modal run below contains no second real
    // dialog.
    FontDialogScript Answer(LyricFontSettings{"Courier New", 22, 0xFF0000});
    TSetupValues Values{0, 111, 222, false, false};
    bool Ended = true;
    QTimer::singleShot(0, [&] {
        auto* D = qobject_cast<TSetupDialog*>(QApplication::activeModalWidget());
        QVERIFY(D);
        D->AutoCheckBox->setChecked(true);
        D->LyricButtonClick();   // the font dialog answers Courier New 22
        // Row 1 is also the row the double-click case hits, so all three accepting cases can
        // expect the same port.
        D->OutputList->setCurrentRow(1);
        QCOMPARE(D->Buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        if (end == "ok")
            D->Buttons->button(QDialogButtonBox::Ok)->click();
        else if (end == "enter")
            QTest::keyClick(D, Qt::Key_Return);
        else if (end == "double-click")
            QTest::mouseDClick(D->OutputList->viewport(), Qt::LeftButton, Qt::NoModifier,
                               D->OutputList->visualItemRect(D->OutputList->item(1)).center());
        else if (end == "cancel")
            D->Buttons->button(QDialogButtonBox::Cancel)->click();
        else if (end == "escape")
            QTest::keyClick(D, Qt::Key_Escape);
        else
            D->close();
        Ended = !D->isVisible();
    });
    QCOMPARE(RunSetupDialog(nullptr, Values, Font), taken);
    QVERIFY(Ended);
    if (taken) {
        QCOMPARE(Values, (TSetupValues{1, 111, 222, true, false}));
        QVERIFY(Font == (LyricFontSettings{"Courier New", 22, 0xFF0000}));
    } else {
        // The tick, the row and the font were all changed before the dialog ended, and the font
        // dialog had even been confirmed, yet the caller's values and font have to be as before.
        QCOMPARE(Values, (TSetupValues{0, 111, 222, false, false}));
        QVERIFY(Font == (LyricFontSettings{"Arial", 15, 0x00FFFF}));
    }
}

// Supplies main() with an application object; the included moc file is needed because the Q_OBJECT
// class is declared in a source file and not in a header. A test slot may still be defined after
// it, since the class already declares it.
QTEST_MAIN(TestSetupDialog)
#include "tst_SetupDialog.moc"

void TestSetupDialog::theRequestsGoInAndTheHostPasswordIsNeverShown()
{
    ScopedMidiDevices Fake(Devices({"A"}));
    LyricFontSettings Font;
    TSetupDialog D(nullptr, Font);
    TSetupValues Values;
    Values.Requests = {true, 9090, false, 25, true, HostPasswordHash("secret")};
    D.Preset(Values);
    TRequestSetupBox* Box = D.RequestBox;
    QVERIFY(Box->OnBox->isChecked());
    QCOMPARE(Box->PortSpin->value(), 9090);
    QVERIFY(!Box->AutoAdmitBox->isChecked());
    QCOMPARE(Box->CountdownSpin->value(), 25);
    QVERIFY(Box->PasswordEdit->text().isEmpty());   // neither the password nor its hash
    QCOMPARE(Box->PasswordEdit->echoMode(), QLineEdit::Password);
    QVERIFY(Box->PasswordEdit->placeholderText().startsWith("set"));
    // The hash is salted, so hashing "secret" again would give a different string. Equality
    // therefore shows that the stored hash was passed through and not recomputed.
    QCOMPARE(D.TakeOver().Requests, Values.Requests);   // untouched: the same hash

    // A new password is kept as a new salted hash that matches it, and no other.
    QTest::keyClicks(Box->PasswordEdit, "letmein");
    const std::string Hash = D.TakeOver().Requests.HostPasswordHash;
    QVERIFY(Hash.find("letmein") == std::string::npos);
    QVERIFY(HostPasswordMatches(Hash, "letmein"));
    QVERIFY(!HostPasswordMatches(Hash, "secret"));
    QVERIFY(!HostPasswordMatches(Hash, ""));
    QVERIFY(HostPasswordHash("letmein") != HostPasswordHash("letmein"));   // salted
    // A stored text that is not a hash matches nothing, not even the identical password.
    QVERIFY(!HostPasswordMatches("plain", "plain"));

    // Clear: none set, the page offers no host actions.
    Box->ClearPasswordButton->click();
    QVERIFY(D.TakeOver().Requests.HostPasswordHash.empty());
    QVERIFY(Box->PasswordEdit->placeholderText().startsWith("none"));
    // The spin box limits the value to its maximum, so 99 is taken over as 30.
    Box->CountdownSpin->setValue(99);
    QCOMPARE(D.TakeOver().Requests.CountdownSeconds, 30);
}
