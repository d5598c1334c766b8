// The stage lyric view from the player window: F11 opens it full screen while a song
// plays, each syllable's fill grows from frame to frame with the player's song time,
// the player's keys keep working in it, + and - move the display and are kept in the
// settings, and Escape closes it without disturbing playback.
#include "MidiFormRig.h"

#include "app/VendrelApplication.h"
#include "lyrics/QuorvanLyricStage.h"
#include "lyrics/QuorvanShowLyricSoloPlayer.h"
#include "widgets/Colors.h"
#include "widgets/LbSpeedButton.h"

#include <QMenu>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::Bytes;
using testmidi::TempFile;
using testmidi::Track;

namespace {

// 120 beats per minute at 96 ticks per quarter: two silent bars (4 s), then a
// syllable every quarter (500 ms) over one long note; six lines of two syllables.
Bytes StageSong()
{
    Track T;
    T.Tempo(0, 500000).TimeSignature(0, 4, 2).NoteOn(0, 0, 60, 90);
    const char* Syllables[] = {"Twin", "kle\r", "lit", "tle\r", "star", "how\r",
                               "I ",   "won\r", "der", "what\r", "you", "are\r"};
    uint32_t Delta = 768;
    for (const char* S : Syllables) {
        T.Meta(Delta, 0x05, S);
        Delta = 96;
    }
    T.NoteOff(960, 0, 60).End();
    return testmidi::Smf(0, 96, {T});
}

// Pixels of Color in the window's current picture.
int PixelsOf(QWidget* Window, QColor Color)
{
    const QImage Image = Window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb Wanted = Color.rgb();
    int Count = 0;
    for (int Y = 0; Y < Image.height(); ++Y) {
        const QRgb* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            Count += Row[X] == Wanted;
    }
    return Count;
}

} // namespace

class TestLyricStage : public QObject {
    Q_OBJECT

private slots:
    void f11OpensTheStageAndTheFillGrowsWhileTheSongPlays();
    void playerKeysWorkInTheStageAndTheOffsetIsKept();
    void theLyricWindowsContextMenuOpensTheStage();
    void theStageShowsTheLyricWindowsLinesInItsEncoding();
};

void TestLyricStage::f11OpensTheStageAndTheFillGrowsWhileTheSongPlays()
{
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(1000);

    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    TLyricStageForm* Stage = Rig.Form->LyricStageForm;
    QVERIFY(Stage);
    QVERIFY(Stage->isVisible());
    QVERIFY(Stage->isFullScreen());
    QCOMPARE(Stage->windowTitle(), QStringLiteral("Lyric Stage"));
    QVERIFY(Rig.Form->FPlayerRunning);

    // The intro: the title, the first two lines, no fill yet.
    Stage->Frame();
    const TStagePainter& Painter = Stage->Painter();
    QVERIFY(Painter.TitleShown());
    QCOMPARE(Painter.RowCount(), 2);
    QCOMPARE(Painter.RowFill(0), 0.0);
    // The last beats before the first syllable count in: at 2.0 s, 4 dots.
    Rig.PlayMs(1100);
    Stage->Frame();
    QCOMPARE(Painter.CountInDots(), 4);

    // "Twin" from 4.0 s to 4.5 s: the fill grows between two frames, on screen too.
    const QColor Sung = ToQColor(Stage->Settings().Sung);
    Rig.PlayMs(2100);   // 4.2 s
    Stage->Frame();
    QVERIFY(!Painter.TitleShown());
    QCOMPARE(Painter.CountInDots(), 0);
    const double First = Painter.RowFill(0);
    const int FirstPixels = PixelsOf(Stage, Sung);
    QVERIFY2(First > 0, "the first syllable is filling");
    QVERIFY(FirstPixels > 0);
    Rig.PlayMs(100);
    Stage->Frame();
    QVERIFY2(Painter.RowFill(0) > First, "the fill grew with the song time");
    QVERIFY(PixelsOf(Stage, Sung) > FirstPixels);

    // Escape closes the stage; the song plays on.
    const std::size_t Sent = Rig.Recorder->Messages().size();
    QTest::keyClick(Stage, Qt::Key_Escape);
    QVERIFY(!Stage->isVisible());
    QVERIFY(Rig.Form->FPlayerRunning);
    QVERIFY(Rig.Form->PlayButton->Down());
    const int32_t Time = Rig.Form->MidiPlayer1.Time();
    Rig.PlayMs(500);
    QVERIFY(Rig.Form->MidiPlayer1.Time() > Time);
    QVERIFY(Rig.Recorder->Messages().size() >= Sent);

    // F11 again shows it again, at the song's moment.
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    QVERIFY(Stage->isVisible());
    QVERIFY(Painter.RowFill(0) > First);
}

void TestLyricStage::playerKeysWorkInTheStageAndTheOffsetIsKept()
{
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(4200);
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    TLyricStageForm* Stage = Rig.Form->LyricStageForm;
    QVERIFY(Stage && Stage->isVisible());

    // Space pauses through the stage: the fill stops where it is.
    QTest::keyClick(Stage, Qt::Key_Space);
    QVERIFY(Rig.Form->PauseButton->Down());
    Stage->Frame();
    const double Paused = Stage->Painter().RowFill(0);
    Rig.PlayMs(200);
    Stage->Frame();
    QCOMPARE(Stage->Painter().RowFill(0), Paused);

    // + three times, - once: the display 20 ms later, kept in the settings file.
    for (int I = 0; I < 3; ++I)
        QTest::keyClick(Stage, Qt::Key_Plus);
    QTest::keyClick(Stage, Qt::Key_Minus);
    QCOMPARE(Stage->Settings().OffsetMs, 20);
    QCOMPARE(SettingsFile(Rig.SettingsPath()).LoadLyricStage().OffsetMs, 20);
    Stage->Frame();
    QVERIFY2(Stage->Painter().RowFill(0) < Paused, "a later display has filled less");

    // Space again resumes; F11 in the stage closes it.
    QTest::keyClick(Stage, Qt::Key_Space);
    QVERIFY(Rig.Form->PlayButton->Down());
    QTest::keyClick(Stage, Qt::Key_F11);
    QVERIFY(!Stage->isVisible());
    QVERIFY(Rig.Form->FPlayerRunning);

    // The next start reads the offset back.
    Rig.Form->HaltPlayer();
    Rig.Restart();
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->LyricStageToggle();
    QCOMPARE(Rig.Form->LyricStageForm->Settings().OffsetMs, 20);
}

void TestLyricStage::theLyricWindowsContextMenuOpensTheStage()
{
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QVERIFY(Lyric);
    QStringList Entries;
    QTimer::singleShot(0, [&Entries] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(Menu);
        for (QAction* A : Menu->actions())
            Entries << A->text();
        Menu->actions().front()->trigger();
    });
    Lyric->ShowContextMenu(Lyric->mapToGlobal(QPoint(20, 40)));
    QVERIFY(!Entries.isEmpty());
    QCOMPARE(Entries.front(), QStringLiteral("Lyric Stage\tF11"));
    QVERIFY(Rig.Form->LyricStageForm && Rig.Form->LyricStageForm->isVisible());
    QCOMPARE(Rig.Form->LyricStageForm->Timeline().Syllables.size(), std::size_t(12));
}

void TestLyricStage::theStageShowsTheLyricWindowsLinesInItsEncoding()
{
    // "Мама" in Windows-1251, syllable by syllable, over five lines.
    Track T;
    T.Tempo(0, 500000).NoteOn(0, 0, 60, 90);
    for (int I = 0; I < 5; ++I)
        T.Lyric(96, "\xCC\xE0").Lyric(96, "\xEC\xE0\r");
    T.NoteOff(96, 0, 60).End();
    TempFile Song("mama.kar", testmidi::Smf(0, 96, {T}));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    Rig.Form->LyricStageToggle();
    TLyricStageForm* Stage = Rig.Form->LyricStageForm;
    QVERIFY(Stage && Stage->isVisible());
    QCOMPARE(Stage->Timeline().Lines, Rig.Form->ShowLyricForm->Layout().Lines);
    QCOMPARE(Stage->Timeline().Syllables.size(), std::size_t(10));

    // Another encoding chosen in the lyric window: the stage follows.
    const bool Cyrillic = Rig.Form->ShowLyricForm->Encoding() == TLyricEncoding::Windows1251;
    const std::string Before = Stage->Timeline().Lines.front();
    Rig.Form->ShowLyricForm->ChooseEncoding(Cyrillic ? TLyricEncoding::Windows1252 : TLyricEncoding::Windows1251);
    QTRY_VERIFY(Stage->Timeline().Lines.front() != Before);
    QCOMPARE(Stage->Timeline().Lines, Rig.Form->ShowLyricForm->Layout().Lines);
    if (!Cyrillic)
        QCOMPARE(QString::fromStdString(Stage->Timeline().Lines.front()), QStringLiteral("Мама"));
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestLyricStage Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_LyricStage.moc"
