#pragma once
// MprisService: the player on the session bus as an MPRIS 2 media player, so media
// keys, desktop panels and playerctl control it. Bus name
// "org.mpris.MediaPlayer2.vendrel" (a second copy adds ".instance<pid>"), object
// /org/mpris/MediaPlayer2 with the interfaces org.mpris.MediaPlayer2 (Raise, Quit)
// and org.mpris.MediaPlayer2.Player (Play, Pause, PlayPause, Stop, Next, Previous,
// Seek, SetPosition, OpenUri; PlaybackStatus, Metadata, Position, Volume, Rate and
// the Can... properties). Changes of the properties are announced (PropertiesChanged)
// from a 200 ms look at the player, never from its 10 ms display update.
//
//   vendrel::MprisLinks Links;            // what the player window answers and does
//   Links.Status = [&] { return Playing ? "Playing" : "Stopped"; };
//   ...
//   auto Mpris = vendrel::MprisService::Start(std::move(Links));   // nullptr: no session bus
//
// Window thread only. Without a session bus (or when the bus refuses the names)
// Start gives nullptr and the player runs as before.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vendrel {

// What the service asks of the player and tells it to do. Every member is set by
// the player window; times in microseconds, Volume 0.0 .. 1.0.
struct MprisLinks {
    std::function<QString()> Status;        // "Playing", "Paused" or "Stopped"
    std::function<bool()> HasSong;
    std::function<QString()> Title;         // the song's own title (karaoke header, track name, file name)
    std::function<QString()> Artist;        // "" where unknown
    std::function<std::string()> Path;      // the song's file, "" for none
    std::function<int64_t()> LengthUs;
    std::function<int64_t()> PositionUs;
    std::function<bool()> CanGoNext;
    std::function<bool()> CanGoPrevious;
    std::function<double()> Volume;
    std::function<void(double)> SetVolume;
    // The tempo as a rate (1.0: the song's own tempo), its range, and setting it.
    std::function<double()> Rate, MinimumRate, MaximumRate;
    std::function<void(double)> SetRate;
    std::function<void()> Play, Pause, PlayPause, Stop, Next, Previous, Raise, Quit;
    std::function<void(int64_t PositionUs)> SetPositionUs;   // within the song
    std::function<void(const std::string& Path)> OpenFile;   // a local song file
};

class MprisService : public QObject {
    Q_OBJECT

public:
    static constexpr const char* BaseName = "org.mpris.MediaPlayer2.vendrel";
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";

    // On the session bus; nullptr when there is none or no name could be had.
    static std::unique_ptr<MprisService> Start(MprisLinks Links);
    ~MprisService() override;

    // The bus name this copy holds.
    QString ServiceName() const { return FName; }

    // --- what the adaptors read and do (the bus calls them)
    const MprisLinks& Links() const { return FLinks; }
    QVariantMap Metadata() const;
    QString TrackId() const;   // the object path naming the open song
    // Announces the properties that changed since the last look.
    void LookForChanges();
    // The position moved by a seek: Seeked.
    void Sought();

private:
    explicit MprisService(MprisLinks Links);
    QVariantMap Watched() const;

    MprisLinks FLinks;
    QString FName;
    QTimer FLook;
    QVariantMap FLast;           // the watched properties at the last look
    std::string FTrackPath;      // the song TrackId names
    unsigned FTrackNumber = 0;
    class PlayerAdaptor* FPlayer = nullptr;
};

} // namespace vendrel
