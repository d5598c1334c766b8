// A karaoke night in the player window: a singer gets their transposition back,
// the next singer's song waits for the countdown on the stage's board (Space
// starts it sooner), the queue window shows singers and the rotation box, and the
// request page's QR code shows when requests are on; the stage's score is kept as the
// singer's best in the library.
#include "support/MidiFormRig.h"

#include "session/KaraokeNight.h"
#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"
#include "session/SingerMemory.h"
#include "session/SongQueue.h"
#include "widgets/QrCode.h"
#include "widgets/SpinEdit.h"
#include "windows/LibraryModel.h"
#include "windows/LibraryWindow.h"
#include "windows/QueueWindow.h"
#include "windows/QuorvanLyricStage.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

class TestKaraokeNight : public QObject {
    Q_OBJECT

private slots:
    void aSingerGetsTheirTranspositionBack()
    {
        TempFile A("a.mid", ShortSong(4));
        TempFile B("b.mid", ShortSong(4));
        MidiFormRig Rig;
        Rig.Show();
        Rig.Form->Night().Sung(A.Name(), "Ann", -3);
        Rig.Form->Controller().Queue().AddFor(A.Name(), "Ann");
        Rig.Form->Controller().Queue().AddFor(B.Name(), "Bo");
        Rig.Form->Controller().PlayQueued(0);
        QCOMPARE(Rig.Form->Controller().FileName(), A.Name());
        QCOMPARE(Rig.Form->Controller().Transpose(), -3);
        QCOMPARE(Rig.Form->TransposeBox->Value(), -3);

        // Ann sings it two semitones up this time; the next song is Bo's.
        Rig.Form->Controller().SetTranspose(2);
        QVERIFY(Rig.Form->Controller().NextSong());
        QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
        TSingerMemory Kept(TSingerMemory::DefaultPath());
        Kept.Load();
        QCOMPARE(Kept.Transpose("Ann", A.Name()), std::optional<int>(2));
        QCOMPARE(Kept.Names(), (std::vector<std::string>{"Ann", "Bo"}));
        // Bo has no key of his own for it: the transposer stays where it was.
        QCOMPARE(Rig.Form->Controller().Transpose(), 2);
    }

    void theNextSingersSongWaitsForTheCountdown()
    {
        TempFile A("a.mid", ShortSong(4));
        TempFile B("b.mid", ShortSong(6));
        MidiFormRig Rig;
        Rig.Show();
        Rig.Form->SetCountdownSeconds(2);
        Rig.Open(A.Name());
        Rig.Form->Controller().Queue().AddFor(B.Name(), "<b>Bo</b>");
        QCOMPARE(Rig.Form->StageBoard().Next, QStringLiteral("Next: <b>Bo</b> - b"));
        Rig.Form->Controller().Play();
        QVERIFY(Rig.Form->StageBoard().Empty());   // while a song plays, the lyric only
        Rig.PlayToEnd();
        Rig.Form->PositionTimerTick();
        QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
        QVERIFY(!Rig.Form->Controller().Running());
        QVERIFY(Rig.Form->CountingDown());
        TStageBoard Board = Rig.Form->StageBoard();
        QCOMPARE(Board.Next, QStringLiteral("Next: <b>Bo</b> - b"));
        QCOMPARE(Board.SecondsLeft, 2);
        QTRY_VERIFY_WITH_TIMEOUT(Rig.Form->Controller().Running(), 5000);
        QVERIFY(!Rig.Form->CountingDown());

        // Space starts it at once (what the player's and the stage's Space do).
        TempFile C("c.mid", ShortSong(4));
        Rig.Form->SetCountdownSeconds(30);
        Rig.Form->Controller().Queue().AddFor(C.Name(), "Cy");
        Rig.PlayToEnd();
        Rig.Form->PositionTimerTick();
        QCOMPARE(Rig.Form->Controller().FileName(), C.Name());
        QVERIFY(Rig.Form->CountingDown());
        Rig.Form->Controller().PlayPause();
        QVERIFY(Rig.Form->Controller().Running());
        QTRY_VERIFY_WITH_TIMEOUT(!Rig.Form->CountingDown(), 3000);
    }

    void theStageAndTheQueueWindowShowTheRequestPage()
    {
        TempFile A("a.mid", ShortSong(4));
        MidiFormRig Rig;
        Rig.Show();
        Rig.Form->Controller().Queue().AddFor(A.Name(), "Ann");
        Rig.Form->Controller().Queue().Add({A.Name()});
        Rig.Form->SetRequestPage(QStringLiteral("http://192.0.2.7:8080/?room=K7MX"), QStringLiteral("K7MX"));
        const TStageBoard Board = Rig.Form->StageBoard();
        QCOMPARE(Board.Next, QStringLiteral("Next: Ann - a"));
        QCOMPARE(Board.Room, QStringLiteral("K7MX"));
        QVERIFY(!Board.Qr.isNull());
        QCOMPARE(Board.Qr, QrCodeImage(QStringLiteral("http://192.0.2.7:8080/?room=K7MX"), 1));

        Rig.Form->QueueButtonClick();
        TQueueForm* Window = Rig.Form->QueueForm;
        QVERIFY(Window && Window->isVisible());
        QCOMPARE(Window->QueueList->item(0)->text(), QStringLiteral("Ann \u2014 a.mid"));
        QCOMPARE(Window->QueueList->item(1)->text(), QStringLiteral("a.mid"));
        QVERIFY(Window->RequestAddress->isVisible());
        QVERIFY(Window->RequestAddress->text().endsWith(QStringLiteral("http://192.0.2.7:8080/?room=K7MX")));
        QCOMPARE(Window->RequestAddress->textFormat(), Qt::PlainText);
        QVERIFY(!Window->RequestCode->pixmap().isNull());

        // The rotation box turns rotation on and is kept in the settings.
        Window->RotationBox->click();
        QVERIFY(Rig.Form->Night().Rotation());
        QVERIFY(SettingsFile(Rig.SettingsPath()).LoadRequests().Rotation);

        // Requests off: neither shows an address any more.
        Rig.Form->SetRequestPage({}, {});
        QVERIFY(!Window->RequestAddress->isVisible());
        QVERIFY(Rig.Form->StageBoard().Qr.isNull());
    }

    void theHostApprovesOrDeclinesInTheQueueWindow()
    {
        TempFile A("a.mid", ShortSong(4));
        TempFile B("b.mid", ShortSong(4));
        MidiFormRig Rig;
        Rig.Show();
        TKaraokeNight& Night = Rig.Form->Night();
        Night.SetAutoAdmit(false);
        const auto Ask = [&](const char* Singer, const std::string& Path) {
            return Night.Request({"phone", "10.0.0.2", Singer, Night.RoomCode(), {1, Path, "Title", "", 1000}}, 0);
        };
        QCOMPARE(Ask("<i>Ann</i>", A.Name()), TRequestAnswer::Waiting);
        QCOMPARE(Ask("Bo", B.Name()), TRequestAnswer::Waiting);
        Rig.Form->QueueButtonClick();
        TQueueForm* Window = Rig.Form->QueueForm;
        QVERIFY(Window->WaitingList->isVisible());
        QCOMPARE(Window->WaitingList->count(), 2);
        QCOMPARE(Window->WaitingList->item(0)->text(), QStringLiteral("Waiting: <i>Ann</i> \u2014 Title"));
        QVERIFY(Rig.Form->Controller().Queue().Empty());

        Window->ApproveButton->click();
        QCOMPARE(Rig.Form->Controller().Queue().Songs(), std::vector<std::string>{A.Name()});
        QCOMPARE(Rig.Form->Controller().Queue().Singer(0), std::string("<i>Ann</i>"));
        QCOMPARE(Window->WaitingList->count(), 1);
        Window->DeclineButton->click();
        QVERIFY(Night.Waiting().empty());
        QVERIFY(!Window->WaitingList->isVisible());
        QCOMPARE(Rig.Form->Controller().Queue().Songs().size(), std::size_t(1));
    }

    void aSingersBestScoreGoesIntoTheLibrary()
    {
        TempFile A("a.mid", ShortSong(4));
        TempFile B("b.mid", ShortSong(4));
        MidiFormRig Rig;
        Rig.Show();
        // A's folder in the library, so its window lists the song.
        {
            TLibraryDatabase Db(TLibraryDatabase::DefaultPath());
            Db.AddFolder(A.Folder().string());
            RunLibraryScan(Db);
        }
        Rig.Form->Controller().Queue().AddFor(A.Name(), "Ann");
        Rig.Form->Controller().PlayQueued(0);
        Rig.Form->LyricStageToggle();
        TLyricStageForm* Stage = Rig.Form->LyricStageForm;
        QVERIFY(Stage && Stage->OnScore);
        Rig.Form->LibraryButtonClick();
        TLibraryForm* Library = Rig.Form->LibraryForm;
        QVERIFY(Library && Library->isVisible());
        const auto BestCell = [&] {
            return Library->Model()->data(Library->Model()->index(0, TLibraryModel::ColumnBest), Qt::DisplayRole).toString();
        };
        QCOMPARE(BestCell(), QString());

        // The stage's score at the song's end: Ann's best, shown in the library at once.
        Stage->OnScore(80);
        TLibraryDatabase Db(TLibraryDatabase::DefaultPath());
        QVERIFY(Db.SingerScore("Ann", A.Name()));
        QCOMPARE(Db.SingerScore("Ann", A.Name())->Best, 80);
        QCOMPARE(BestCell(), QStringLiteral("80 Ann"));
        // A worse run is counted, never kept as the best.
        Stage->OnScore(55);
        QCOMPARE(Db.SingerScore("Ann", A.Name())->Best, 80);
        QCOMPARE(Db.SingerScore("Ann", A.Name())->Times, 2);
        QCOMPARE(BestCell(), QStringLiteral("80 Ann"));
        const QString Tip =
            Library->Model()->data(Library->Model()->index(0, TLibraryModel::ColumnTitle), Qt::ToolTipRole).toString();
        QVERIFY2(Tip.contains(QStringLiteral("Best score of Ann: 80 (sung 2 times)")), qPrintable(Tip));

        // Ann's next turn with the song: the stage's "next" line (between songs) says her best.
        Rig.Form->Controller().Stop();
        Rig.Form->Controller().Queue().AddFor(A.Name(), "Ann");
        QCOMPARE(Rig.Form->StageBoard().Next, QStringLiteral("Next: Ann - a (best 80)"));

        // The queue moves on to Bo's song: a score that comes as it opens (Ann's song
        // sung to its end) is still Ann's; once Bo's lyric is on the stage, Bo's.
        Rig.Form->Controller().Queue().Clear();
        Rig.Form->Controller().Queue().AddFor(B.Name(), "Bo");
        QVERIFY(Rig.Form->Controller().NextSong());
        QCOMPARE(Rig.Form->Controller().FileName(), B.Name());
        Stage->OnScore(90);
        QCOMPARE(Db.SingerScore("Ann", A.Name())->Best, 90);
        QVERIFY(!Db.SingerScore("Bo", B.Name()));
        QCoreApplication::processEvents();
        Stage->OnScore(64);
        QCOMPARE(Db.SingerScore("Bo", B.Name())->Best, 64);
        QCOMPARE(Db.SingerScore("Ann", A.Name())->Best, 90);

        // A song nobody is named for: a best of nobody's, apart from the others.
        TempFile C("c.mid", ShortSong(4));
        Rig.Form->Controller().Stop();
        Rig.Open(C.Name());
        QCoreApplication::processEvents();
        Stage->OnScore(33);
        QCOMPARE(Db.SingerScore("", C.Name())->Best, 33);
        QCOMPARE(Db.Scores(C.Name()).size(), std::size_t(1));
        QCOMPARE(Db.Scores(A.Name()).size(), std::size_t(1));
    }

    void qrCodesHaveTheirQuietZone()
    {
        // Version 1 (21 modules) holds a short text, the four white modules round it.
        const QImage Small = QrCodeImage(QStringLiteral("K7MX"), 2);
        QCOMPARE(Small.width(), (21 + 8) * 2);
        for (int I = 0; I < Small.width(); ++I) {
            QCOMPARE(Small.pixelColor(I, 7), QColor(Qt::white));
            QCOMPARE(Small.pixelColor(7, I), QColor(Qt::white));
        }
        QCOMPARE(Small.pixelColor(8, 8), QColor(Qt::black));   // the finder pattern's corner
        QVERIFY(QrCodeImage(QStringLiteral("http://192.168.100.200:65535/?room=K7MX"), 1).width() > 29);
        QVERIFY(QrCodeImage({}, 1).isNull());
        QVERIFY(QrCodeImage(QString(5000, 'x'), 1).isNull());   // more than a QR code holds
    }
};

QTEST_MAIN(TestKaraokeNight)
#include "tst_KaraokeNight.moc"
