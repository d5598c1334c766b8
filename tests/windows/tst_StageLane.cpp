// The stage's pitch lane at 1920 x 1080: above the lines for a song with a melody
// (the lines make room under it, and come back when it is turned off), its bars where
// the lane's layout puts them for the display moment and the key, each labelled with
// its syllable, sung up to the now line, and repainted at every frame; the singer's trace
// where it was sung, the server's input latency left out.

#include "support/FakeMicrophone.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/QuorvanStagePainter.h"
#include "widgets/Colors.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

using namespace vendrel;

namespace {

const QSize Screen(1920, 1080);

// Two lines of four syllables, 500 ms each from 4 s on, each sung on a note of its
// own (keys 60, 62, 64, ...); the last syllable holds two notes.
TLyricTimeline Song(bool Melody = true)
{
    TLyricTimeline t;
    t.Title = "lane.kar";
    const char* Words[] = {"Twin", "kle ", "lit", "tle"};
    double Ms = 4000;
    for (int Line = 0; Line < 2; ++Line) {
        std::string Text;
        for (const char* W : Words) {
            TTimedSyllable S;
            S.StartMs = Ms;
            S.Line = Line;
            S.Begin = Text.size();
            Text += W;
            S.End = Text.size();
            t.Syllables.push_back(S);
            if (Melody)
                t.Melody.push_back({Ms, Ms + 500, 60 + 2 * int(t.Melody.size()), int(t.Syllables.size()) - 1});
            Ms += 500;
        }
        t.Lines.push_back(Text);
    }
    if (Melody)
        t.Melody.push_back({Ms, Ms + 400, 59, -1});
    for (double B = 0; B <= Ms; B += 500)
        t.BeatMs.push_back(B);
    t.MelodyChannel = Melody ? 0 : -1;
    return t;
}

QImage Picture(const TStagePainter& P)
{
    QImage Image(Screen, QImage::Format_RGB32);
    QPainter Painter(&Image);
    P.Paint(Painter, QRect(QPoint(0, 0), Screen));
    return Image;
}

int PixelsOf(const QImage& Image, QColor Color, QRect Within)
{
    int Count = 0;
    for (int Y = Within.top(); Y <= Within.bottom(); ++Y)
        for (int X = Within.left(); X <= Within.right(); ++X)
            Count += Image.pixel(X, Y) == Color.rgb();
    return Count;
}

} // namespace

class TestStageLane : public QObject {
    Q_OBJECT

private slots:
    void theLaneStandsAboveTheLinesOnlyWithAMelody();
    void barsFollowTheDisplayMomentAndTheKey();
    void aBarIsSungUpToTheNowLine();
    void theSingersPitchLandsWhereItWasSungAndIsScoredAtTheEnd();
    void theTraceLeavesOutTheServersInputLatency();
};

void TestStageLane::theLaneStandsAboveTheLinesOnlyWithAMelody()
{
    const TLyricTimeline WithMelody = Song(), Without = Song(false);
    TStagePainter Lane, Plain;
    Lane.SetTimeline(&WithMelody);
    Plain.SetTimeline(&Without);
    for (TStagePainter* P : {&Lane, &Plain}) {
        P->SetSize(Screen, 1.0);
        P->Advance(4100);
    }
    QVERIFY(Lane.LaneShown());
    QVERIFY(!Plain.LaneShown());
    const QRectF LaneBox = Lane.Lane().Box();
    QCOMPARE(LaneBox.top(), 0.0);
    QVERIFY(LaneBox.height() > 300);
    // The lines make room below the lane and stay inside the picture.
    QVERIFY(Lane.RowBox(0).top() >= LaneBox.bottom());
    QVERIFY(Lane.RowBox(1).bottom() <= Screen.height());
    QVERIFY(Lane.RowBox(0).top() > Plain.RowBox(0).top());

    // Every frame repaints the lane, even one that moves nothing else.
    Lane.Advance(4101);
    QVERIFY(Lane.Advance(4101).contains(LaneBox.toAlignedRect()));

    // Turned off: the lines stand where they stand without a melody.
    TLyricStageSettings S = Lane.Settings();
    S.PitchLane = false;
    Lane.SetSettings(S);
    Lane.Advance(4100);
    QVERIFY(!Lane.LaneShown());
    QCOMPARE(Lane.RowBox(0), Plain.RowBox(0));
    QCOMPARE(Lane.FontPx(), Plain.FontPx());
}

void TestStageLane::barsFollowTheDisplayMomentAndTheKey()
{
    const TLyricTimeline T = Song();
    TStagePainter P;
    P.SetTimeline(&T);
    P.SetSize(Screen, 1.0);
    P.Advance(5000);
    const TStageLane& Lane = P.Lane();
    QCOMPARE(Lane.Range(), (TPitchRange{58, 75}));   // 59..74 and a semitone spare each side
    QCOMPARE(Lane.Bars(), LaneBars(T.Melody, 5000, 0, Lane.View(), Lane.Range()));
    // The note sung now starts on the now line; the one before is a row a tone down.
    const TLaneBar* Now = nullptr;
    for (const TLaneBar& B : Lane.Bars())
        if (B.Note == 2)
            Now = &B;
    QVERIFY(Now);
    QCOMPARE(Now->Left, Lane.View().NowX());
    QCOMPARE(Now->Key, 64);
    QCOMPARE(Lane.Label(2), QStringLiteral("lit"));
    QCOMPARE(Lane.Label(1), QStringLiteral("kle"));   // without its blank
    QCOMPARE(Lane.Label(8), QString());                // the held note has no syllable

    // Two semitones up: every bar two rows higher, the range moved along.
    P.SetTranspose(2);
    P.Advance(5000);
    QCOMPARE(Lane.Range(), (TPitchRange{60, 77}));
    QCOMPARE(Lane.Bars(), LaneBars(T.Melody, 5000, 2, Lane.View(), Lane.Range()));
    QCOMPARE(Lane.Bars()[2].Key, 66);
}

void TestStageLane::aBarIsSungUpToTheNowLine()
{
    const TLyricTimeline T = Song();
    TStagePainter P;
    P.SetTimeline(&T);
    P.SetSize(Screen, 1.0);
    P.Advance(5250);   // half-way through the third note
    const QImage Image = Picture(P);
    const QColor Sung = ToQColor(P.Settings().Sung);
    const double Now = P.Lane().View().NowX();
    TLaneBar Bar;
    for (const TLaneBar& B : P.Lane().Bars())
        if (B.Note == 2)
            Bar = B;
    const int Y = int((Bar.Top + Bar.Bottom) / 2);
    QVERIFY(PixelsOf(Image, Sung, QRect(QPoint(int(Bar.Left) + 8, Y - 2), QPoint(int(Now) - 4, Y + 2))) > 0);
    QCOMPARE(PixelsOf(Image, Sung, QRect(QPoint(int(Now) + 4, Y - 2), QPoint(int(Bar.Right) - 8, Y + 2))), 0);
    // The bars still to come are in no sung colour at all.
    const TLaneBar& Last = P.Lane().Bars().back();
    QVERIFY(Last.Left > Now);
    QCOMPARE(PixelsOf(Image, Sung, QRectF(Last.Left, Last.Top, Last.Right - Last.Left, Last.Bottom - Last.Top).toAlignedRect()), 0);
}

void TestStageLane::theSingersPitchLandsWhereItWasSungAndIsScoredAtTheEnd()
{
    // The song clock stands where the test puts it; the microphone hands over hops
    // the test makes, each sung some ms before the frame that takes it.
    double SongMs = 4000;
    int Percent = 100;
    std::vector<SingerPitch::Hop> Pending;
    TLyricStageLinks Links;
    Links.SongTimeMs = [&] { return SongMs; };
    Links.TempoPercent = [&] { return Percent; };
    Links.TakeSungPitch = [&](std::vector<SingerPitch::Hop>& Out) {
        Out.insert(Out.end(), Pending.begin(), Pending.end());
        Pending.clear();
    };
    TLyricStageForm Stage(Links);
    Stage.SetTimeline(Song());
    TLyricStageSettings S;
    S.OffsetMs = 100;   // the display 100 ms later than the song clock
    Stage.SetSettings(S);
    const auto Sung = [&](double AgoMs, double Key) {
        PitchEstimate P;
        P.Voiced = Key > 0;
        P.Key = Key;
        Pending.push_back({SingerPitch::Clock::now() - std::chrono::microseconds(long(AgoMs * 1000)), P});
    };

    // Sung 250 ms ago at half tempo: 125 ms of song before the display's moment.
    Percent = 50;
    Sung(250, 60);
    Stage.Frame();
    QCOMPARE(Stage.Trace().size(), std::size_t(1));
    QVERIFY(std::abs(Stage.Trace()[0].Ms - (4000 - 50 - 125)) < 5);   // the offset at 50 %: 50 ms of song
    Percent = 100;

    // The whole melody sung an octave down, hop by hop as the song goes: the score
    // comes a second after the last note, not before.
    for (SongMs = 4105; SongMs < 8200; SongMs += 10) {   // hops between the notes' edges
        double Key = 0;
        for (const TTimedNote& N : Song().Melody)
            if (SongMs - 100 >= N.StartMs && SongMs - 100 < N.EndMs)
                Key = N.Key - 12;
        Sung(0, Key);
        Stage.Frame();
        if (SongMs < 8400 + TLyricStageForm::ScoreAfterMs)
            QCOMPARE(Stage.Score(), -1);
    }
    for (; SongMs < 9600; SongMs += 10)
        Stage.Frame();
    QCOMPARE(Stage.Score(), 100);
    QCOMPARE(Stage.Painter().Lane().Score(), 100);

    // Back to the start (a loop): what was sung after it goes; silence keeps the
    // score, singing the melody again takes it away.
    SongMs = 4200;
    Sung(0, 0);
    Stage.Frame();
    QVERIFY(Stage.Trace().back().Ms < 4200);
    QCOMPARE(Stage.Score(), 100);
    Sung(0, 60);
    Stage.Frame();
    QCOMPARE(Stage.Score(), -1);

    // A song that stands still at its end: the score comes a second later.
    Stage.SetTimeline(Song());
    for (SongMs = 8005; SongMs < 8600; SongMs += 10) {   // the display to 8495, past the last note
        Sung(0, 59);
        Stage.Frame();
    }
    QCOMPARE(Stage.Score(), -1);
    QTest::qWait(int(TLyricStageForm::ScoreAfterMs) + 50);
    Stage.Frame();
    QVERIFY(Stage.Score() > 0);

    // A song that stops at its end and goes back to 0 before the moment has passed:
    // the score comes all the same, from what was sung up to the end.
    Stage.SetTimeline(Song());
    for (SongMs = 8005; SongMs < 8500; SongMs += 10) {
        Sung(0, 47);   // the last note, 59, two octaves down
        Stage.Frame();
    }
    QCOMPARE(Stage.Score(), -1);
    SongMs = 0;
    Stage.Frame();
    QVERIFY(Stage.Score() > 0);

    // The next song comes as the melody ends (a queue moves on at the song's last
    // event): the score comes before the next lyric replaces it; a melody left
    // half-way gets none.
    int Scored = -1;
    Stage.OnScore = [&](int Score) { Scored = Score; };
    Stage.SetTimeline(Song());
    for (SongMs = 8005; SongMs < 8500; SongMs += 10) {
        Sung(0, 47);
        Stage.Frame();
    }
    QCOMPARE(Scored, -1);
    Stage.SetTimeline(Song());
    QVERIFY(Scored > 0);
    QCOMPARE(Stage.Score(), -1);   // the new song's
    Scored = -1;
    for (SongMs = 4105; SongMs < 6000; SongMs += 10) {
        Sung(0, 60);
        Stage.Frame();
    }
    Stage.SetTimeline(Song());
    QCOMPARE(Scored, -1);
}

void TestStageLane::theTraceLeavesOutTheServersInputLatency()
{
    // The first note (key 60, 4000-4500 ms) sung while the song clock passes it, the
    // hops read by the capture the input latency after they were sung: the trace
    // covers the note where it was sung, not the latency later.
    for (const double LatencyMs : {0.0, 40.0, 120.0}) {
        FakeMicrophone* Mic = nullptr;
        SingerPitch Singer(FakeMicrophone::Maker(&Mic, LatencyMs));
        // The song plays on in real time: at Now it is at 4500 + LatencyMs.
        const auto Now = SingerPitch::Clock::now();
        TLyricStageLinks Links;
        Links.SongTimeMs = [&] {
            return 4500 + LatencyMs + std::chrono::duration<double, std::milli>(SingerPitch::Clock::now() - Now).count();
        };
        Links.TakeSungPitch = [&](std::vector<SingerPitch::Hop>& Out) { Singer.Take(Out); };
        TLyricStageForm Stage(Links);
        Stage.SetTimeline(Song());
        // 500 ms of the note's key, its last sample at the microphone LatencyMs
        // before Now, all of it read by Now.
        Mic->Sing(261.6256, 0.5, Now - std::chrono::milliseconds(500 + long(LatencyMs)));
        Stage.Frame();
        const std::vector<TSungPitch>& Trace = Stage.Trace();
        QCOMPARE(Trace.size(), std::size_t(50));
        // Each hop at the middle of its window: the last one half a window before the
        // note's end.
        const double Last = 4500 - SingerPitch::HalfWindowMs();
        QVERIFY2(std::abs(Trace.back().Ms - Last) < 1,
                 qPrintable(QStringLiteral("latency %1: last hop at %2, sung at %3").arg(LatencyMs).arg(Trace.back().Ms).arg(Last)));
        QVERIFY(std::abs(Trace.front().Ms - (4010 - SingerPitch::HalfWindowMs())) < 1);
        // The voiced hops lie on the note and on its key.
        int OnNote = 0;
        for (const TSungPitch& P : Trace)
            if (P.Voiced && P.Ms >= 4000 && P.Ms < 4500 && HeldOn(P.Key, 60))
                ++OnNote;
        QVERIFY2(OnNote >= 40, qPrintable(QStringLiteral("latency %1: %2 hops on the note").arg(LatencyMs).arg(OnNote)));
    }
}

QTEST_MAIN(TestStageLane)
#include "tst_StageLane.moc"
