// The mute window's channel view: solo switches over the tick boxes, the
// instrument names of the programs in force, and the activity lights fed from
// what the iterator sends while a song plays.
#include "support/MidiFormRig.h"

#include "windows/QuorvanTrackEditSoloPlayer.h"
#include "windows/VendrelApplication.h"
#include "widgets/ActivityLight.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/WidgetTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

namespace {

void ClickButton(TLbSpeedButton* Button)
{
    widgettest::Click(*Button, QPoint(7, 7));
}

// Channel 1 plays program 5, then program 40 from bar 2 (tick 384); channel 10 the
// drums; channel 3 has a program but no note. 120 bpm, 96 ticks per quarter.
testmidi::Bytes TwoInstruments()
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    Tune.Program(0, 0, 5).Program(0, 2, 7);
    for (int I = 0; I < 8; ++I) {
        if (I == 4)
            Tune.Program(6, 0, 40);
        Tune.NoteOn(I == 0 || I == 4 ? 0 : 6, 0, 60 + I, 100).NoteOff(90, 0, 60 + I);
    }
    Tune.End();
    testmidi::Track Drums;
    for (int I = 0; I < 8; ++I)
        Drums.NoteOn(I == 0 ? 0 : 86, 9, 36, 90).NoteOff(10, 9, 36);
    Drums.End();
    return testmidi::Smf(1, 96, {Conductor, Tune, Drums});
}

QString Names(TTrackEditSolo& Mutes)
{
    QStringList List;
    for (int N = 1; N <= 16; ++N)
        List << Mutes.InstrumentLabel(N)->text();
    return List.join(QLatin1Char('|'));
}

QString Lights(TTrackEditSolo& Mutes)
{
    QString Text;
    for (int N = 1; N <= 16; ++N)
        Text += Mutes.ActivityLight(N)->Lit() ? QLatin1Char('*') : QLatin1Char('.');
    return Text;
}

} // namespace

class TestChannelView : public QObject {
    Q_OBJECT

private slots:
    void soloSwitches_data();
    void soloSwitches();
    void soloedChannelAloneSounds();
    void namesFollowTheProgramsSent();
    void lightsFlashWithNoteOns();
    void theViewLiesBelowTheBoxes();
};

void TestChannelView::soloSwitches_data()
{
    // Steps, space-separated: "sN" clicks solo switch N, "bN" box N, "m1".."m3" a bulk
    // button. Then the ticks, the switch that is down ("" none), and the ticks as the
    // user set them (what a song remembers).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QString>("soloDown");
    QTest::addColumn<QString>("userTicks");

    QTest::newRow("solo 3") << "s3" << "xx.xxxxxxxxxxxxx" << "3" << "................";
    QTest::newRow("solo 3, same click undoes") << "s3 s3" << "................" << "" << "................";
    QTest::newRow("own ticks come back") << "b5 b6 s1 s1" << "....xx.........." << "" << "....xx..........";
    QTest::newRow("solo a muted channel") << "b5 s5" << "xxxx.xxxxxxxxxxx" << "5" << "....x...........";
    QTest::newRow("solo moves to another") << "b2 s3 s10" << "xxxxxxxxx.xxxxxx" << "10" << ".x..............";
    QTest::newRow("moved solo undone: first ticks") << "b2 s3 s10 s10" << ".x.............." << ""
                                                     << ".x..............";
    QTest::newRow("a box ends the solo") << "s3 b3" << "xxxxxxxxxxxxxxxx" << "" << "xxxxxxxxxxxxxxxx";
    QTest::newRow("a bulk button ends it") << "s3 m3" << "................" << "" << "................";
    QTest::newRow("solo after a bulk mute") << "m2 s1" << ".xxxxxxxxxxxxxxx" << "1" << "xxxxxxxxx.xxxxxx";
}

void TestChannelView::soloSwitches()
{
    QFETCH(QString, steps);
    QFETCH(QString, ticks);
    QFETCH(QString, soloDown);
    QFETCH(QString, userTicks);

    MidiFormRig Rig;
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    TLbSpeedButton* Bulk[] = {Mutes.MuteAllButton, Mutes.MuteAllButDrumsButton, Mutes.UnmuteAllButton};
    for (const QString& Step : steps.split(QLatin1Char(' '))) {
        const int N = Step.mid(1).toInt();
        switch (Step[0].toLatin1()) {
        case 's': ClickButton(Mutes.SoloButton(N)); break;
        case 'b': Mutes.MuteBox(N)->click(); break;
        case 'm': ClickButton(Bulk[N - 1]); break;
        default: QFAIL("bad step");
        }
    }
    QCOMPARE(Pattern(Mutes.Mutes()), ticks);
    QString Down;
    for (int N = 1; N <= 16; ++N)
        if (Mutes.SoloButton(N)->Down())
            Down += QString::number(N);
    QCOMPARE(Down, soloDown);
    QCOMPARE(Mutes.SoloChannel(), soloDown.toInt());
    QCOMPARE(Pattern(Mutes.UserMutes()), userTicks);
    for (int Channel = 0; Channel < 16; ++Channel)
        QCOMPARE(Rig.Form->Controller().Player().Iterator().ChannelMuted(Channel), ticks[Channel] == QLatin1Char('x'));
}

void TestChannelView::soloedChannelAloneSounds()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(40);   // key 60 and the first drum sound

    ClickButton(Mutes.SoloButton(10));
    QCOMPARE(SoundingNotes(Rig.Recorder->Messages()), 0);   // the melody's note released at once
    Rig.Recorder->Clear();
    Rig.PlayMs(1000);
    for (auto [Status, Key] : NoteOns(Rig.Recorder->Messages()))
        QCOMPARE(Status, 0x99);

    ClickButton(Mutes.SoloButton(10));
    Rig.Recorder->Clear();
    Rig.PlayMs(1000);
    const auto Notes = NoteOns(Rig.Recorder->Messages());
    QVERIFY(std::find(Notes.begin(), Notes.end(), std::make_pair(0x90, 63)) != Notes.end());
}

void TestChannelView::namesFollowTheProgramsSent()
{
    TempFile Song("two.mid", TwoInstruments());
    MidiFormRig Rig;
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    QCOMPARE(Names(Mutes), QStringLiteral("|||||||||||||||"));   // no song: no names

    Rig.Open(Song.Name());
    Mutes.RefreshChannels();
    const QString AtStart = QStringLiteral("Electric Piano 2|||||||||Standard Kit||||||");
    QCOMPARE(Names(Mutes), AtStart);
    QCOMPARE(Mutes.InstrumentLabel(1)->toolTip(), QStringLiteral("Electric Piano 2 (program 6)"));

    Rig.Form->PlayButtonClick();
    Rig.PlayMs(2100);   // past the program change at 2000 ms
    Mutes.RefreshChannels();
    QCOMPARE(Mutes.InstrumentLabel(1)->text(), QStringLiteral("Violin"));

    // A move back to the start settles the first program again; so does Stop.
    Rig.Form->Controller().Player().SetPosition(0);
    Mutes.RefreshChannels();
    QCOMPARE(Names(Mutes), AtStart);
    Rig.Form->Controller().Player().SetBarBeatTick(1, 1, 0);
    Mutes.RefreshChannels();
    QCOMPARE(Mutes.InstrumentLabel(1)->text(), QStringLiteral("Violin"));
    Rig.Form->HaltButtonClick();
    Mutes.RefreshChannels();
    QCOMPARE(Names(Mutes), AtStart);

    // A song that plays other channels names those alone.
    testmidi::Track Guitar;
    Guitar.Program(0, 3, 24).NoteOn(0, 3, 50, 80).NoteOff(96, 3, 50).End();
    TempFile Other("other.mid", testmidi::Smf(0, 96, {Guitar}));
    Rig.Open(Other.Name());
    Mutes.RefreshChannels();
    QCOMPARE(Names(Mutes), QStringLiteral("|||Acoustic Guitar (nylon)||||||||||||"));
}

void TestChannelView::lightsFlashWithNoteOns()
{
    TempFile Song("melody.mid", Melody());
    MidiFormRig Rig;
    Rig.Open(Song.Name());
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    Mutes.RefreshChannels();
    QCOMPARE(Lights(Mutes), QStringLiteral("................"));

    Rig.Form->PlayButtonClick();
    Rig.PlayMs(40);   // key 60 and the drum
    Mutes.RefreshChannels();
    QCOMPARE(Lights(Mutes), QStringLiteral("*........*......"));
    // Held for a few refreshes, then off while no note starts (the next is at 500 ms).
    for (int I = 1; I < TTrackEditSolo::LightHoldRefreshes; ++I) {
        Rig.PlayMs(TTrackEditSolo::RefreshIntervalMs);
        Mutes.RefreshChannels();
    }
    QCOMPARE(Lights(Mutes), QStringLiteral("*........*......"));
    Rig.PlayMs(TTrackEditSolo::RefreshIntervalMs);
    Mutes.RefreshChannels();
    QCOMPARE(Lights(Mutes), QStringLiteral("................"));

    // A muted channel sends no note, so its light stays off.
    Mutes.MuteBox(10)->click();
    Rig.PlayMs(500);
    Mutes.RefreshChannels();
    QCOMPARE(Lights(Mutes), QStringLiteral("*..............."));

    // While the window is visible its own timer does the refreshing. (The first
    // showing of the main window opens the song afresh.)
    Rig.Show();
    Rig.Form->MuteButtonClick();
    QVERIFY(Mutes.isVisible());
    Mutes.MuteBox(10)->click();
    Rig.Form->PlayButtonClick();
    Rig.PlayMs(100);
    QTRY_COMPARE(Lights(Mutes), QStringLiteral("*........*......"));
}

void TestChannelView::theViewLiesBelowTheBoxes()
{
    MidiFormRig Rig;
    TTrackEditSolo& Mutes = *Rig.Form->TrackEditSolo;
    for (int N = 1; N <= 16; ++N) {
        const QRect Solo = Mutes.SoloButton(N)->geometry();
        QVERIFY2(Solo.top() >= 64, qPrintable(QStringLiteral("solo %1").arg(N)));
        QVERIFY(Mutes.rect().contains(Solo));
        QVERIFY(Mutes.rect().contains(Mutes.InstrumentLabel(N)->geometry()));
        QVERIFY(Mutes.rect().contains(Mutes.ActivityLight(N)->geometry()));
        QCOMPARE(Mutes.MuteBox(N)->geometry(), QRect(10 + 30 * (N - 1), 18, 17, 17));
    }
    // Columns of four: 1-4, 5-8, ...; the last column still fits the main window's width.
    QCOMPARE(Mutes.SoloButton(2)->x(), Mutes.SoloButton(1)->x());
    QVERIFY(Mutes.SoloButton(5)->x() > Mutes.SoloButton(4)->x());
    QVERIFY(Mutes.InstrumentLabel(16)->geometry().right() < Rig.Form->width());
}

int main(int argc, char** argv)
{
    TVendrelApplication App(argc, argv);
    TestChannelView Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_ChannelView.moc"
