// The player on the session bus (MPRIS 2), driven as playerctl or a desktop panel
// drives it: through the bus daemon, from a connection of its own. The test runs
// itself on a private bus (dbus-run-session), never on the user's.
#include "support/MidiFormRig.h"

#include "windows/QuorvanSoloPlayerIO.h"

#include "session/FileTypes.h"

#include "windows/MprisService.h"
#include "windows/VendrelApplication.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLabel>

#include <QtTest>

#include <unistd.h>

using namespace apptest;
using namespace vendrel;
using testmidi::TempFile;

namespace {

const QString Service = QStringLiteral("org.mpris.MediaPlayer2.vendrel");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A client of its own on the bus, as another program is.
struct Client {
    Client() : Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-client"))) {}
    ~Client() { QDBusConnection::disconnectFromBus(QStringLiteral("test-client")); }

    // Calls Method and waits, handling events meanwhile (the player answers on this thread).
    QDBusMessage Call(const QString& Name, const QString& Interface, const QString& Method, const QVariantList& Args = {})
    {
        QDBusMessage M = QDBusMessage::createMethodCall(Name, Path, Interface, Method);
        M.setArguments(Args);
        QDBusPendingCallWatcher Watch(Bus.asyncCall(M, 10000));
        QElapsedTimer Clock;
        Clock.start();
        while (!Watch.isFinished() && Clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return Watch.reply();
    }
    QVariant Get(const QString& Property, const QString& Name = Service)
    {
        const QDBusMessage Reply = Call(Name, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {Player, Property});
        if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
            return QVariant();
        return Reply.arguments().front().value<QDBusVariant>().variant();
    }
    QVariantMap Metadata()
    {
        const QVariant V = Get(QStringLiteral("Metadata"));
        return qdbus_cast<QVariantMap>(V.value<QDBusArgument>());
    }
    bool Do(const QString& Method, const QVariantList& Args = {})
    {
        return Call(Service, Player, Method, Args).type() == QDBusMessage::ReplyMessage;
    }

    QDBusConnection Bus;
};

// Records the player's PropertiesChanged announcements.
class Announcements : public QObject {
    Q_OBJECT
public:
    explicit Announcements(QDBusConnection& Bus)
    {
        Bus.connect(QString(), Path, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(Changed(QString, QVariantMap, QStringList)));
    }
    QStringList Statuses;
public slots:
    void Changed(const QString& Interface, const QVariantMap& Props, const QStringList&)
    {
        if (Interface == Player && Props.contains(QStringLiteral("PlaybackStatus")))
            Statuses << Props.value(QStringLiteral("PlaybackStatus")).toString();
    }
};

} // namespace

class TestMpris : public QObject {
    Q_OBJECT

private slots:
    void playerctlDrivesThePlayer();
    void aSecondCopyTakesAnInstanceName();
    void theTrackStaysWhileTheSetupDialogIsOpen();
    void titleRateAndStatusFollowTheSong();
    void aPlayRightAfterAHandOverPlaysTheSongHandedOver_data();
    void aPlayRightAfterAHandOverPlaysTheSongHandedOver();
};

void TestMpris::playerctlDrivesThePlayer()
{
    TempFile First("first song.kar", ShortSong(8));
    TempFile Second("second.mid", ShortSong(12));
    MidiFormRig Rig;
    Rig.Show();
    QVERIFY(Rig.Form->StartMpris());
    QCOMPARE(Rig.Form->Mpris()->ServiceName(), Service);
    Client C;
    QVERIFY(C.Bus.isConnected());
    Announcements Seen(C.Bus);

    // No song yet: stopped, nothing to play.
    QCOMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    QCOMPARE(C.Get(QStringLiteral("CanPlay")).toBool(), false);
    // The types offered are those of the desktop entry, by their registered names.
    const QDBusMessage Types = C.Call(Service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("SupportedMimeTypes")});
    QVERIFY(!Types.arguments().isEmpty());
    QCOMPARE(Types.arguments().front().value<QDBusVariant>().variant().toStringList().join(';') + ';',
             QString::fromStdString(DesktopEntryText("/usr/bin/vendrel")).section(QStringLiteral("MimeType="), 1)
                 .section('\n', 0, 0));

    Rig.Form->Controller().OpenSongs({First.Name(), Second.Name()});
    QVariantMap Meta = C.Metadata();
    QCOMPARE(Meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("first song"));
    QCOMPARE(Meta.value(QStringLiteral("xesam:url")).toString(),
             QUrl::fromLocalFile(QString::fromStdString(First.Name())).toString(QUrl::FullyEncoded));
    // To the last note-off: 762 ticks at 96 per 500 ms quarter.
    QCOMPARE(Meta.value(QStringLiteral("mpris:length")).toLongLong(), 3968000LL);
    const QString FirstTrack = Meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(!FirstTrack.isEmpty());
    QCOMPARE(C.Get(QStringLiteral("CanGoNext")).toBool(), true);

    // PlayPause starts it, and says so.
    QVERIFY(C.Do(QStringLiteral("PlayPause")));
    QVERIFY(Rig.Form->Controller().Running());
    QCOMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QTRY_VERIFY(Seen.Statuses.contains(QStringLiteral("Playing")));
    Rig.PlayMs(1000);
    QVERIFY(C.Get(QStringLiteral("Position")).toLongLong() >= 900000);

    // PlayPause again pauses where it is.
    QVERIFY(C.Do(QStringLiteral("PlayPause")));
    QVERIFY(!Rig.Form->Controller().Running());
    QCOMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    QVERIFY(Rig.Form->PauseButton->Down());

    // SetPosition on this track moves the player; on another track it does nothing.
    QVERIFY(C.Do(QStringLiteral("SetPosition"), {QVariant::fromValue(QDBusObjectPath(FirstTrack)), qlonglong(2500000)}));
    QCOMPARE(Rig.Form->Controller().Player().Time(), 2500);
    QVERIFY(C.Do(QStringLiteral("SetPosition"),
                 {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other/track"))), qlonglong(0)}));
    QCOMPARE(Rig.Form->Controller().Player().Time(), 2500);

    // Next: the queued song opens; the metadata names it, with a new track id.
    QVERIFY(C.Do(QStringLiteral("Next")));
    QCOMPARE(Rig.Form->Controller().FileName(), Second.Name());
    Meta = C.Metadata();
    QCOMPARE(Meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("second"));
    QVERIFY(Meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() != FirstTrack);
    QCOMPARE(C.Get(QStringLiteral("CanGoNext")).toBool(), false);

    // Volume is the player's volume control (0..128).
    const QDBusMessage Set = C.Call(Service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                    {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.5))});
    QCOMPARE(Set.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(Rig.Form->VolumeBox->Value(), 64);
    QCOMPARE(C.Get(QStringLiteral("Volume")).toDouble(), 0.5);

    // Play, then Stop: back at the start.
    QVERIFY(C.Do(QStringLiteral("Play")));
    QVERIFY(Rig.Form->Controller().Running());
    QVERIFY(C.Do(QStringLiteral("Stop")));
    QVERIFY(!Rig.Form->Controller().Running());
    QCOMPARE(Rig.Form->Controller().Player().Position(), 0);
    QCOMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));

    // OpenUri opens a local song.
    QVERIFY(C.Do(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(QString::fromStdString(First.Name())).toString()}));
    QCOMPARE(Rig.Form->Controller().FileName(), First.Name());
}

void TestMpris::aSecondCopyTakesAnInstanceName()
{
    // Another copy holds the plain name already.
    Client Other;
    QVERIFY(Other.Bus.registerService(Service));
    MidiFormRig Rig;
    QVERIFY(Rig.Form->StartMpris());
    const QString Mine = Service + QStringLiteral(".instance") + QString::number(getpid());
    QCOMPARE(Rig.Form->Mpris()->ServiceName(), Mine);
    QCOMPARE(Other.Get(QStringLiteral("PlaybackStatus"), Mine).toString(), QStringLiteral("Stopped"));
    Other.Bus.unregisterService(Service);
}

void TestMpris::theTrackStaysWhileTheSetupDialogIsOpen()
{
    TempFile Song("kept.mid", ShortSong(8));
    MidiFormRig Rig;
    Rig.Show();
    QVERIFY(Rig.Form->StartMpris());
    Client C;
    Rig.Form->Controller().OpenSongs({Song.Name()});
    const QString Title = C.Metadata().value(QStringLiteral("xesam:title")).toString();
    QVERIFY(!Title.isEmpty());
    QVariantMap During;
    bool CouldPlay = false;
    const auto Previous = TSetupDialog::SetModalHook([&](TSetupDialog&) {
        During = C.Metadata();   // asked while the dialog is up
        CouldPlay = C.Get(QStringLiteral("CanPlay")).toBool();
    });
    Rig.Form->SetupButtonClick();
    TSetupDialog::SetModalHook(Previous);
    QCOMPARE(During.value(QStringLiteral("xesam:title")).toString(), Title);
    QVERIFY(CouldPlay);
    QCOMPARE(C.Metadata().value(QStringLiteral("xesam:title")).toString(), Title);
}

namespace {

// ShortSong with a name: a karaoke title header (@T) or the first track's name.
testmidi::Bytes NamedSong(int Quarters, const std::string& KaraokeTitle, const std::string& TrackName)
{
    testmidi::Track Conductor;
    if (!TrackName.empty())
        Conductor.Meta(0, 0x03, TrackName);
    if (!KaraokeTitle.empty())
        Conductor.TextEvent(0, "@T" + KaraokeTitle);
    Conductor.Tempo(0, 500000).End();
    testmidi::Track Tune;
    for (int I = 0; I < Quarters; ++I)
        Tune.NoteOn(I == 0 ? 0 : 6, 0, 60 + I, 100).NoteOff(90, 0, 60 + I);
    Tune.End();
    return testmidi::Smf(1, 96, {Conductor, Tune});
}

} // namespace

void TestMpris::titleRateAndStatusFollowTheSong()
{
    TempFile Karaoke("a.kar", NamedSong(2, "Sweet Home", "Sequenced by X"));
    TempFile Named("b.mid", NamedSong(2, "", "Blue Moon"));
    TempFile Plain("Queen - Bohemian Rhapsody.mid", ShortSong(2));
    MidiFormRig Rig;
    Rig.Show();
    QVERIFY(Rig.Form->StartMpris());
    Client C;
    Announcements Seen(C.Bus);

    // The title: the karaoke header, else the track name, else the file name.
    Rig.Form->OpenSongs({Karaoke.Name(), Named.Name(), Plain.Name()});
    QCOMPARE(C.Metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Sweet Home"));
    QVERIFY(!C.Metadata().contains(QStringLiteral("xesam:artist")));

    // Rate is the tempo percent, and sets it.
    QCOMPARE(C.Get(QStringLiteral("Rate")).toDouble(), 1.0);
    QVERIFY(C.Get(QStringLiteral("MinimumRate")).toDouble() < 1.0);
    QVERIFY(C.Get(QStringLiteral("MaximumRate")).toDouble() > 1.0);
    Rig.Form->Controller().SetTempoBpm(180);   // the song's own is 120
    QCOMPARE(C.Get(QStringLiteral("Rate")).toDouble(), 1.5);
    const QDBusMessage Set = C.Call(Service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                                    {Player, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(0.5))});
    QCOMPARE(Set.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(Rig.Form->TempoBox->Value(), 60);
    QCOMPARE(Rig.Form->Controller().TempoPercent(), 50);
    QCOMPARE(C.Get(QStringLiteral("Rate")).toDouble(), 0.5);
    Rig.Form->Controller().SetTempoBpm(120);

    // Through the queue: playing from the first song's start to the last one's end,
    // never stopped in between, each song's title in turn.
    QVERIFY(C.Do(QStringLiteral("Play")));
    QTRY_VERIFY(Seen.Statuses.contains(QStringLiteral("Playing")));
    QStringList Titles{QStringLiteral("Sweet Home")};
    while (Rig.Form->Controller().FileName() != Plain.Name() && Titles.size() < 10) {
        Rig.PlayMs(20);
        QTest::qWait(1);   // the service's look at the player, and the song's end
        const QString Title = C.Metadata().value(QStringLiteral("xesam:title")).toString();
        if (Titles.back() != Title)
            Titles << Title;
        QCOMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    }
    // (The song may have changed while the last look was answered.)
    if (const QString Last = C.Metadata().value(QStringLiteral("xesam:title")).toString(); Titles.back() != Last)
        Titles << Last;
    QCOMPARE(Titles, QStringList({QStringLiteral("Sweet Home"), QStringLiteral("Blue Moon"), QStringLiteral("Bohemian Rhapsody")}));
    QCOMPARE(C.Metadata().value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Queen")});
    Rig.PlayToEnd();
    QTRY_COMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    QTRY_COMPARE(Seen.Statuses.count(QStringLiteral("Stopped")), 1);
}

void TestMpris::aPlayRightAfterAHandOverPlaysTheSongHandedOver_data()
{
    QTest::addColumn<bool>("openEndsFirst");
    // Both come while a song is being opened (a queued song starting at the end of
    // the one before lets events through): the hand-over waits, and so must the Play.
    QTest::newRow("during an open") << false;
    // The open is over, the hand-over is about to run: the Play comes before it does.
    QTest::newRow("behind a waiting hand-over") << true;
}

void TestMpris::aPlayRightAfterAHandOverPlaysTheSongHandedOver()
{
    QFETCH(bool, openEndsFirst);
    TempFile First("playing.mid", ShortSong(8));
    TempFile Second("handed over.mid", ShortSong(12));
    MidiFormRig Rig;
    Rig.Show();
    Rig.Open(First.Name());
    QVERIFY(Rig.Form->StartMpris());
    Client C;
    PlaybackController& Player = Rig.Form->Controller();
    {
        const PlaybackController::BusyScope Opening(Player);
        Rig.Form->ReceiveHandOver(Second.Name());
        if (!openEndsFirst)
            QVERIFY(C.Do(QStringLiteral("Play")));   // handled while the open goes on
        QCOMPARE(Player.FileName(), First.Name());
    }
    if (openEndsFirst)
        Rig.Form->Mpris()->Links().Play();   // as the bus hands it over, before the hand-over's turn
    QTRY_COMPARE(Player.FileName(), Second.Name());
    QTRY_VERIFY(Player.Running());
    QCOMPARE(Rig.Form->WaitingRequests(), std::size_t(0));
    QCOMPARE(C.Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    Rig.Recorder->Clear();
    Rig.PlayMs(300);
    QVERIFY(!NoteOns(Rig.Recorder->Messages()).empty());
}

int main(int argc, char** argv)
{
    // On a private session bus of its own, whatever bus the user has.
    if (!qEnvironmentVariableIsSet("VENDREL_TEST_PRIVATE_BUS")) {
        setenv("VENDREL_TEST_PRIVATE_BUS", "1", 1);
        std::vector<char*> Args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (int I = 0; I < argc; ++I)
            Args.push_back(argv[I]);
        Args.push_back(nullptr);
        execvp("dbus-run-session", Args.data());
        std::perror("dbus-run-session");
        return 1;
    }
    TVendrelApplication App(argc, argv);
    TestMpris Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_Mpris.moc"
