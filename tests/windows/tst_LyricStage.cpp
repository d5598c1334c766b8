// The stage lyric view from the player window: F11 opens it full screen while a song
// plays, each syllable's fill grows from frame to frame with the player's song time,
// the player's keys keep working in it, + and - move the display and are kept in the
// settings, its menu sets the lines, the screen and the colours, it fills the lyric
// window's screen, and Escape closes it without disturbing playback. The test runs
// on two offscreen screens side by side.
#include "support/MidiFormRig.h"

#include "windows/VendrelApplication.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "widgets/Colors.h"
#include "widgets/LbSpeedButton.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QtTest>

#include <unistd.h>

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

// The two screens of this test: a laptop's on the left, a big one on the right.
const QRect LeftScreen(0, 0, 1280, 800);
const QRect RightScreen(1280, 0, 1920, 1080);

// Chooses the entry of the stage's menu whose text begins with Entry.
void ChooseInStageMenu(TLyricStageForm* Stage, const QString& Entry)
{
    bool Found = false;
    QTimer::singleShot(0, [&Found, Entry] {
        auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(Menu);
        for (QAction* A : Menu->actions())
            if (!Found && A->text().startsWith(Entry) && A->isEnabled()) {
                Found = true;
                A->trigger();
            }
        Menu->close();
    });
    Stage->ShowMenu(Stage->mapToGlobal(QPoint(40, 40)));
    QVERIFY2(Found, qPrintable(Entry));
}

// Shows the window, opens Song, plays it 4.2 s (just into the singing) and
// opens the stage with F11; the stage, if one opened.
TLyricStageForm* StageWhileSinging(MidiFormRig& Rig, const std::string& Song)
{
    Rig.Show();
    Rig.Open(Song);
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(4200);
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    return Rig.Form->LyricStageForm;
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
    void theStageFillsTheLyricWindowsScreenOrTheChosenOne();
    void theStageMenuSetsLinesColoursAndOffsetAndKeepsThem();
    void aTextFileShownByTheLyricButtonReachesTheOpenStage();
    void theStageTakesTheKeysBackAfterADialogButNotFromAWindowAKeyOpened();
    void atALineChangeTheLineSungOnKeepsItsSizeAndPlace();
    void theStripStaysOnTopOnlyWhileNoStageIsShown();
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
    QVERIFY(Rig.Form->Controller().Running());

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
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(Rig.Form->PlayButton->Down());
    const int32_t Time = Rig.Form->Controller().Player().Time();
    Rig.PlayMs(500);
    QVERIFY(Rig.Form->Controller().Player().Time() > Time);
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
    TLyricStageForm* Stage = StageWhileSinging(Rig, Song.Name());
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

    // The practice keys reach the player too: Home and End make a loop, Del clears it.
    QTest::keyClick(Stage, Qt::Key_Home);
    QTest::keyClick(Stage, Qt::Key_End);
    QVERIFY(Rig.Form->Controller().CurrentPractice().HasLoop());
    QTest::keyClick(Stage, Qt::Key_Delete);
    QVERIFY(!Rig.Form->Controller().CurrentPractice().HasLoop());

    // Space again resumes; F11 in the stage closes it.
    QTest::keyClick(Stage, Qt::Key_Space);
    QVERIFY(Rig.Form->PlayButton->Down());
    QTest::keyClick(Stage, Qt::Key_F11);
    QVERIFY(!Stage->isVisible());
    QVERIFY(Rig.Form->Controller().Running());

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

void TestLyricStage::theStageFillsTheLyricWindowsScreenOrTheChosenOne()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    TShowLyricForm* Lyric = Rig.Form->ShowLyricForm;
    QVERIFY(Lyric && Lyric->isVisible());
    Lyric->move(RightScreen.topLeft() + QPoint(100, 100));
    QTRY_COMPARE(Lyric->screen()->geometry(), RightScreen);

    // By default the stage fills the lyric window's screen.
    Rig.Form->LyricStageToggle();
    TLyricStageForm* Stage = Rig.Form->LyricStageForm;
    QVERIFY(Stage && Stage->isFullScreen());
    QTRY_COMPARE(Stage->geometry(), RightScreen);

    // Screen 1 chosen in its menu: it moves there at once and keeps to it.
    ChooseInStageMenu(Stage, QStringLiteral("On screen 1 "));
    QTRY_COMPARE(Stage->geometry(), LeftScreen);
    QVERIFY(Stage->isFullScreen());
    QCOMPARE(SettingsFile(Rig.SettingsPath()).LoadLyricStage().Screen, 1);
    QTest::keyClick(Stage, Qt::Key_Escape);
    Rig.Form->LyricStageToggle();
    QTRY_COMPARE(Stage->geometry(), LeftScreen);

    // Back to the lyric window's: the right one again.
    ChooseInStageMenu(Stage, QStringLiteral("On the lyric window's screen"));
    QTRY_COMPARE(Stage->geometry(), RightScreen);
    QCOMPARE(SettingsFile(Rig.SettingsPath()).LoadLyricStage().Screen, 0);
}

void TestLyricStage::theStageMenuSetsLinesColoursAndOffsetAndKeepsThem()
{
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    TLyricStageForm* Stage = StageWhileSinging(Rig, Song.Name());
    QVERIFY(Stage && Stage->isVisible());
    QTest::keyClick(Stage, Qt::Key_Plus);
    QCOMPARE(Stage->Settings().OffsetMs, 10);

    // Each entry changes the picture at once and is kept; the song plays on.
    struct {
        QString Entry;
        int Rows;
        int OffsetMs;
    } const Cases[] = {
        {QStringLiteral("4 lines"), 4, 10},
        {QStringLiteral("3 lines"), 3, 10},
        {QStringLiteral("Offset back to 0 ms"), 3, 0},
        {QStringLiteral("2 lines"), 2, 0},
    };
    for (const auto& C : Cases) {
        ChooseInStageMenu(Stage, C.Entry);
        Stage->Frame();
        QCOMPARE(Stage->Painter().RowCount(), C.Rows);
        const TLyricStageSettings Kept = SettingsFile(Rig.SettingsPath()).LoadLyricStage();
        QCOMPARE(Kept.Lines, C.Rows);
        QCOMPARE(Kept.OffsetMs, C.OffsetMs);
        QCOMPARE(Stage->Settings(), Kept);
    }
    QVERIFY(Rig.Form->Controller().Running());

    // Colours from the settings file; "Default colours" brings the room's back.
    TLyricStageSettings Pale;
    Pale.Background = 0xFFFFFF;
    Pale.Text = 0x000000;
    Pale.Sung = 0x00FF00;
    SettingsFile(Rig.SettingsPath()).SaveLyricStage(Pale);
    QTest::keyClick(Stage, Qt::Key_Escape);
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    Stage->Frame();
    QVERIFY(PixelsOf(Stage, QColor(0, 255, 0)) > 0);
    ChooseInStageMenu(Stage, QStringLiteral("Default colours"));
    QCOMPARE(SettingsFile(Rig.SettingsPath()).LoadLyricStage(), TLyricStageSettings{});
    QCOMPARE(PixelsOf(Stage, QColor(0, 255, 0)), 0);
    QVERIFY(PixelsOf(Stage, ToQColor(TLyricStageSettings{}.Sung)) > 0);

    // "Close" closes it.
    ChooseInStageMenu(Stage, QStringLiteral("Close"));
    QVERIFY(!Stage->isVisible());
    QVERIFY(Rig.Form->Controller().Running());
}

void TestLyricStage::aTextFileShownByTheLyricButtonReachesTheOpenStage()
{
    // Two lines of text events (too few for the window), a ".txt" of six beside.
    Track T;
    T.Tempo(0, 500000).NoteOn(0, 0, 60, 90).Meta(96, 0x01, "one\r").Meta(96, 0x01, "two\r").NoteOff(96, 0, 60).End();
    TempFile Song("plain.mid", testmidi::Smf(0, 96, {T}));
    apptest::WriteAll((Song.Folder() / "plain.txt").string(), "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n");
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(Song.Name());
    QVERIFY(!Rig.Form->ShowLyricForm->isVisible());
    Rig.Form->PlayButtonClick();
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    TLyricStageForm* Stage = Rig.Form->LyricStageForm;
    QVERIFY(Stage && Stage->isVisible());

    // The Lyric button shows the text file: the open stage shows it too, without times.
    Rig.Form->LyricButtonClick();
    QTRY_COMPARE(Stage->Timeline().Lines.size(), std::size_t(6));
    QCOMPARE(Stage->Timeline().Lines.front(), std::string("line 1"));
    QVERIFY(!Stage->Timeline().Timed());
    Stage->Frame();
    QCOMPARE(Stage->Painter().PageFirstLine(), 0);
    QTest::keyClick(Stage, Qt::Key_Down);
    QCOMPARE(Stage->Painter().PageFirstLine(), 1);
}

void TestLyricStage::theStageTakesTheKeysBackAfterADialogButNotFromAWindowAKeyOpened()
{
    QWidget Player;
    Player.show();
    QWidget Other;
    int Key = 0;
    TLyricStageLinks Links;
    Links.PlayerKey = [&](int K, Qt::KeyboardModifiers) {
        Key = K;
        if (K == Qt::Key_F9) {   // a dialog came and went: the player has the keys
            Player.activateWindow();
            QTRY_VERIFY(Player.isActiveWindow());
        } else if (K == Qt::Key_F7) {   // a window of its own
            Other.show();
            Other.activateWindow();
            QTRY_VERIFY(Other.isActiveWindow());
        }
    };
    auto* Stage = new TLyricStageForm(std::move(Links), &Player);
    Stage->ShowOn(nullptr);
    QTRY_VERIFY(Stage->isActiveWindow());
    QTest::qWait(200);   // the window system's own activations are over

    QTest::keyClick(Stage, Qt::Key_F9);
    QCOMPARE(Key, int(Qt::Key_F9));
    QVERIFY(!Stage->isActiveWindow());
    QTRY_VERIFY(Stage->isActiveWindow());

    QTest::keyClick(Stage, Qt::Key_F7);
    QVERIFY(Other.isActiveWindow());
    QTest::qWait(300);
    QVERIFY2(Other.isActiveWindow(), "the window the key opened keeps the keys");
    QVERIFY(Stage->isVisible());
}

void TestLyricStage::atALineChangeTheLineSungOnKeepsItsSizeAndPlace()
{
    // "Twinkle" is sung until 5.0 s; then "starhow" takes its slot while "little" is
    // sung on: in the frames on either side of the change it keeps its size, its
    // place and its pixels beyond the fill.
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    TLyricStageForm* Stage = StageWhileSinging(Rig, Song.Name());
    QVERIFY(Stage && Stage->isVisible());
    const TStagePainter& Painter = Stage->Painter();
    Stage->Frame();
    QCOMPARE(Painter.SlotLines(), (std::vector<int>{0, 1}));
    while (Painter.SlotLines()[0] == 0) {
        const QRectF Box = Painter.RowBox(1);
        const int Px = Painter.RowFontPx(1);
        const QImage Before = Stage->grab().toImage().copy(Box.toAlignedRect());
        Rig.PlayMs(17);
        Stage->Frame();
        if (Painter.SlotLines()[0] == 0)
            continue;
        QCOMPARE(Painter.SlotLines(), (std::vector<int>{2, 1}));
        QCOMPARE(Painter.RowLine(1), 1);
        QCOMPARE(Painter.RowBox(1), Box);
        QCOMPARE(Painter.RowFontPx(1), Px);
        const QImage After = Stage->grab().toImage().copy(Box.toAlignedRect());
        const int From = int(Painter.RowFill(1) + Px * 0.15) + 2;
        QVERIFY(From < After.width());
        QCOMPARE(After.copy(From, 0, After.width() - From, After.height()),
                 Before.copy(From, 0, Before.width() - From, Before.height()));
    }
}

void TestLyricStage::theStripStaysOnTopOnlyWhileNoStageIsShown()
{
    TempFile Song("stage.kar", StageSong());
    MidiFormRig Rig;
    const auto OnTop = [&Rig] { return Rig.Window()->flags().testFlag(Qt::WindowStaysOnTopHint); };
    Rig.Show();
    QVERIFY(OnTop());
    TLyricStageForm* Stage = StageWhileSinging(Rig, Song.Name());
    QVERIFY(Stage && Stage->isVisible());
    // Shown, the stage covers the strip even once another window has the keys.
    QVERIFY(!OnTop());
    QTest::keyClick(Stage, Qt::Key_Escape);
    QVERIFY(!Stage->isVisible());
    QVERIFY(OnTop());
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    QVERIFY(!OnTop());
    QTest::keyClick(Rig.Window(), Qt::Key_F11);
    QVERIFY(OnTop());
    // The widget itself still asks for it, for a window made again.
    QVERIFY(Rig.Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

int main(int argc, char** argv)
{
    // Two screens side by side.
    const QString Config = QDir::temp().filePath(QStringLiteral("vendrel-stage-screens-%1.json").arg(getpid()));
    {
        QFile File(Config);
        if (!File.open(QIODevice::WriteOnly))
            return 1;
        auto Screen = [](const QString& Name, QRect R) {
            return QStringLiteral(R"({"name": "%1", "x": %2, "y": %3, "width": %4, "height": %5, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
                .arg(Name).arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
        };
        File.write(QStringLiteral(R"({"screens": [%1, %2]})")
                       .arg(Screen(QStringLiteral("Left"), LeftScreen), Screen(QStringLiteral("Right"), RightScreen))
                       .toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + Config.toUtf8());
    TVendrelApplication App(argc, argv);
    QFile::remove(Config);
    TestLyricStage Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_LyricStage.moc"
