/*
 * Puts the player on the session bus through two adaptors that hold no player state: they call the
 * functions in MprisLinks, and an unset function yields a default or does nothing. Start exports
 * the object, takes a bus name, records the current properties and starts a timer. On each tick,
 * and right after most commands, LookForChanges compares a fresh snapshot with the last one and
 * sends the differences. Position stays out of that snapshot; jumps made by Seek and SetPosition
 * are told through Sought instead.
 */
#include "windows/MprisService.h"

#include <QCoreApplication>
#include <QFile>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace vendrel {

namespace {

constexpr int LookMs = 200;
constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";

} // namespace

// org.mpris.MediaPlayer2
class RootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    RootAdaptor(QObject* Holder, MprisService& Service) : QDBusAbstractAdaptor(Holder), FService(Service) {}
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Vendrel"); }
    QString DesktopEntry() const { return QStringLiteral("io.github.vendrel.Vendrel"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const
    {
        // The MIME database's own names, as the desktop entry lists them (RIFF MIDI
        // is ours: data/io.github.vendrel.Vendrel.xml).
        return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-rmid")};
    }

public slots:
    void Raise() { Call(FService.Links().Raise); }
    void Quit() { Call(FService.Links().Quit); }

private:
    static void Call(const std::function<void()>& Fn)
    {
        if (Fn)
            Fn();
    }
    MprisService& FService;
};

// org.mpris.MediaPlayer2.Player
class PlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPlay)
    Q_PROPERTY(bool CanSeek READ CanPlay)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    PlayerAdaptor(QObject* Holder, MprisService& Service) : QDBusAbstractAdaptor(Holder), FService(Service) {}

    QString PlaybackStatus() const { return L().Status ? L().Status() : QStringLiteral("Stopped"); }
    double Rate() const { return L().Rate ? L().Rate() : 1.0; }
    double MinimumRate() const { return L().MinimumRate ? L().MinimumRate() : 1.0; }
    double MaximumRate() const { return L().MaximumRate ? L().MaximumRate() : 1.0; }
    // Zero or less goes to Pause, which does its own look for changes, so the early return loses
    // no announcement. Otherwise, with a range of 0.5 to 2.0, a request for 3.0 sets 2.0.
    void SetRate(double Value)
    {
        // 0 means a pause, as the interface has it; other rates within the range.
        if (Value <= 0.0) {
            Pause();
            return;
        }
        if (L().SetRate)
            L().SetRate(std::clamp(Value, MinimumRate(), MaximumRate()));
        FService.LookForChanges();
    }
    QVariantMap Metadata() const { return FService.Metadata(); }
    double Volume() const { return L().Volume ? L().Volume() : 1.0; }
    void SetVolume(double Value)
    {
        if (L().SetVolume)
            L().SetVolume(std::clamp(Value, 0.0, 1.0));
        // Looking now tells clients of the new value without waiting for the next tick.
        FService.LookForChanges();
    }
    qlonglong Position() const { return L().PositionUs ? qlonglong(L().PositionUs()) : 0; }
    bool CanGoNext() const { return L().CanGoNext && L().CanGoNext(); }
    bool CanGoPrevious() const { return L().CanGoPrevious && L().CanGoPrevious(); }
    bool CanPlay() const { return L().HasSong && L().HasSong(); }
    bool CanControl() const { return true; }

public slots:
    void Play() { Do(L().Play); }
    void Pause() { Do(L().Pause); }
    void PlayPause() { Do(L().PlayPause); }
    void Stop() { Do(L().Stop); }
    void Next() { Do(L().Next); }
    void Previous() { Do(L().Previous); }
    // Moves relative to the present position. In a 180 s song at 170 s, an offset of +20 s gives
    // 190 s, past the end, so Next runs and no Seeked is sent; an offset of -200 s gives -30 s,
    // which is raised to 0.
    void Seek(qlonglong OffsetUs)
    {
        if (!CanPlay() || !L().SetPositionUs)
            return;
        const qlonglong Length = L().LengthUs ? qlonglong(L().LengthUs()) : 0;
        const qlonglong Target = Position() + OffsetUs;
        // Past the end counts as Next, as the interface asks.
        if (Target > Length) {
            Next();
            return;
        }
        L().SetPositionUs(std::max<qlonglong>(Target, 0));
        FService.Sought();
    }
    // The track id guards against a late request: if another song has been opened since the client
    // read the id, the ids differ and the call is ignored. Positions outside 0 to the length are
    // ignored too, not clamped as in Seek.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong PositionUs)
    {
        const qlonglong Length = L().LengthUs ? qlonglong(L().LengthUs()) : 0;
        if (!CanPlay() || TrackId.path() != FService.TrackId() || PositionUs < 0 || PositionUs > Length ||
            !L().SetPositionUs)
            return;
        L().SetPositionUs(PositionUs);
        FService.Sought();
    }
    void OpenUri(const QString& Uri)
    {
        const QUrl Url(Uri);
        if (!Url.isLocalFile() || !L().OpenFile)
            return;
        // encodeName turns the text into the file system's own bytes, the form OpenFile takes;
        // Metadata does the reverse with decodeName.
        L().OpenFile(QFile::encodeName(Url.toLocalFile()).toStdString());
        FService.LookForChanges();
    }

signals:
    void Seeked(qlonglong PositionUs);

private:
    const MprisLinks& L() const { return FService.Links(); }
    void Do(const std::function<void()>& Fn)
    {
        if (Fn)
            Fn();
        FService.LookForChanges();
    }
    MprisService& FService;
};

MprisService::MprisService(MprisLinks Links) : FLinks(std::move(Links))
{
    // Adaptors must be children of the exported object and exist before registerObject, as
    // ExportAdaptors finds them there. The parent also deletes them, so FPlayer is not owned
    // separately.
    new RootAdaptor(this, *this);
    FPlayer = new PlayerAdaptor(this, *this);
    FLook.setInterval(LookMs);
    connect(&FLook, &QTimer::timeout, this, [this] { LookForChanges(); });
}

// The object is registered before a name is requested, so a client that sees the name appear can
// already call it. A failure at any step gives nullptr.
std::unique_ptr<MprisService> MprisService::Start(MprisLinks Links)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected() || !Bus.interface())
        return nullptr;
    std::unique_ptr<MprisService> Service(new MprisService(std::move(Links)));
    if (!Bus.registerObject(QString::fromLatin1(ObjectPath), Service.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    const QString Base = QString::fromLatin1(BaseName);
    const QString Names[] = {Base, Base + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())};
    for (const QString& Name : Names) {
        // Without queueing, a taken name is refused at once and the loop goes on to the second,
        // such as ".instance4711" for process 4711.
        const auto Reply = Bus.interface()->registerService(Name, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (Reply.isValid() && Reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            Service->FName = Name;
            break;
        }
    }
    if (Service->FName.isEmpty()) {
        // FName is still empty here, so the destructor would skip this clean-up.
        Bus.unregisterObject(QString::fromLatin1(ObjectPath));
        return nullptr;
    }
    // This snapshot is the baseline; without it the first tick would announce every watched
    // property as changed.
    Service->FLast = Service->Watched();
    Service->FLook.start();
    return Service;
}

MprisService::~MprisService()
{
    FLook.stop();
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!FName.isEmpty() && Bus.isConnected()) {
        Bus.unregisterObject(QString::fromLatin1(ObjectPath));
        if (Bus.interface())
            Bus.interface()->unregisterService(FName);
    }
}

// The number rises when the path differs from the last one named, so repeated calls for one song
// agree. Opening A, B, then A again gives 1, 2, 3 if the id is read for each. Having no song
// leaves the stored path and number alone. The cast is needed because const readers such as
// Metadata call this.
QString MprisService::TrackId() const
{
    const std::string Path = FLinks.Path ? FLinks.Path() : std::string();
    if (Path.empty())
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    // A new number for each song opened, so clients see the track change.
    auto* Self = const_cast<MprisService*>(this);
    if (Path != FTrackPath) {
        Self->FTrackPath = Path;
        ++Self->FTrackNumber;
    }
    return QStringLiteral("/io/github/vendrel/Vendrel/Track/") + QString::number(FTrackNumber);
}

QVariantMap MprisService::Metadata() const
{
    QVariantMap Data;
    Data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
    // With no song the map holds just the track id.
    if (!FLinks.HasSong || !FLinks.HasSong())
        return Data;
    const std::string Path = FLinks.Path ? FLinks.Path() : std::string();
    Data.insert(QStringLiteral("xesam:title"), FLinks.Title ? FLinks.Title() : QString());
    const QString Artist = FLinks.Artist ? FLinks.Artist() : QString();
    if (!Artist.isEmpty())
        Data.insert(QStringLiteral("xesam:artist"), QStringList{Artist});
    Data.insert(QStringLiteral("xesam:url"),
                QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(Path))).toString(QUrl::FullyEncoded));
    Data.insert(QStringLiteral("mpris:length"), qlonglong(FLinks.LengthUs ? FLinks.LengthUs() : 0));
    return Data;
}

// The keys must be the D-Bus property names exactly, since LookForChanges sends them to clients
// unchanged. Position is left out because it moves throughout playback and would cause a signal on
// nearly every tick.
QVariantMap MprisService::Watched() const
{
    QVariantMap Now;
    Now.insert(QStringLiteral("PlaybackStatus"), FPlayer->PlaybackStatus());
    Now.insert(QStringLiteral("Metadata"), Metadata());
    Now.insert(QStringLiteral("Volume"), FPlayer->Volume());
    Now.insert(QStringLiteral("Rate"), FPlayer->Rate());
    Now.insert(QStringLiteral("CanGoNext"), FPlayer->CanGoNext());
    Now.insert(QStringLiteral("CanGoPrevious"), FPlayer->CanGoPrevious());
    const bool Can = FPlayer->CanPlay();
    Now.insert(QStringLiteral("CanPlay"), Can);
    Now.insert(QStringLiteral("CanPause"), Can);
    Now.insert(QStringLiteral("CanSeek"), Can);
    return Now;
}

void MprisService::LookForChanges()
{
    // No name is held until Start succeeds, so nothing is announced before then.
    if (FName.isEmpty())
        return;
    const QVariantMap Now = Watched();
    QVariantMap Changed;
    for (auto It = Now.begin(); It != Now.end(); ++It)
        if (FLast.value(It.key()) != It.value())
            Changed.insert(It.key(), It.value());
    FLast = Now;
    if (Changed.isEmpty())
        return;
    // QtDBus does not send PropertiesChanged for adaptor properties by itself, so it is built by
    // hand: the interface name, the changed values, and an empty list of properties whose values
    // would have to be fetched again.
    QDBusMessage Signal = QDBusMessage::createSignal(QString::fromLatin1(ObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    Signal << QString::fromLatin1(PlayerInterface) << Changed << QStringList();
    QDBusConnection::sessionBus().send(Signal);
}

// Call this after the player has moved, as it reads the position afresh. The adaptor's signal is
// relayed to the bus.
void MprisService::Sought()
{
    emit FPlayer->Seeked(FPlayer->Position());
}

} // namespace vendrel

#include "MprisService.moc"
