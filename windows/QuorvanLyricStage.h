#pragma once
// TLyricStageForm: the stage lyric view, a frameless full-screen window captioned
// "Lyric Stage" that shows the song's lyric for a room to sing from: big centred
// lines, each syllable filling with the sung colour while it is sung, the next
// line(s) already visible and standing still, a second voice under the first in a
// colour of its own, a count-in before a verse (and the progress of a long break),
// the chords over their syllables and, before singing starts, the song's title;
// above the lines, for a song with a melody channel, the pitch lane. It is a second view of the song's lyric beside
// the lyric window and changes nothing of playback.
//
//   TLyricStageLinks links;
//   links.SongTimeMs = [&] { return player.SongTimeUs() / 1000.0; };
//   links.TempoPercent = [&] { return player.TempoPercent(); };
//   links.PlayerKey = [&](int key, Qt::KeyboardModifiers m) { return form.FormKeyDown(key, m); };
//   auto* stage = new TLyricStageForm(links);
//   stage->SetTimeline(std::move(timeline));     // once per song
//   stage->ShowOn(screen);                       // full screen there
//
// With a microphone (TakeSungPitch) each frame places the hops sung since the last one
// on the song clock: a hop sung A ms ago stands A ms (scaled to song time by the tempo
// percent) before the display moment, so the trace meets the notes as the singer
// heard them; the score comes when the melody is over.
//
// Frames follow the screen's refresh rate: a precise timer at the screen's frame
// period asks for the picture of the current song time and repaints only what it
// changed. Keys: Escape and F11 close, + and - move the display 10 ms later or
// earlier (kept through OnSettingsChanged), Up and Down scroll a lyric without
// times; every other key goes to the player (PlayerKey). A right click offers the
// rest of the settings (lines, screen, colours, the outline, the pitch lane, the
// offset back to 0).
// Closing gives back the images of the drawn lines. Window
// thread only.

#include "lyrics/LyricStageSettings.h"
#include "lyrics/LyricTimeline.h"
#include "lyrics/SingingScore.h"
#include "session/SingerPitch.h"
#include "windows/QuorvanStagePainter.h"
#include "windows/StageBoard.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QScreen;
class QTimer;

namespace vendrel {

struct TLyricStageLinks {
    // The player's song time, ms with the fraction (song time: not scaled by the
    // tempo percent); unset: 0.
    std::function<double()> SongTimeMs;
    // The player's tempo percent (scales the offset to song time); unset: 100.
    std::function<int()> TempoPercent;
    // A key the stage does not use itself; unset: the key is ignored.
    std::function<void(int Key, Qt::KeyboardModifiers Modifiers)> PlayerKey;
    // The screen that the setting Screen (0: the lyric window's) names; unset: the
    // Screen-th screen, else the one the stage is on.
    std::function<QScreen*(int Screen)> ScreenOf;
    // The guide melody: -1 the song has none, 0 muted, 1 sounding; and switching it
    // (the menu's entry, as G does). Unset: no entry.
    std::function<int()> GuideMelody;
    std::function<void()> ToggleGuideMelody;
    // The player's transposition in semitones (the pitch lane shows what sounds); unset: 0.
    std::function<int()> Transpose;
    // The singer's pitch found since the last frame (appended to the vector given),
    // each hop with the moment it was sung; unset: no microphone.
    std::function<void(std::vector<vendrel::SingerPitch::Hop>&)> TakeSungPitch;
};

class TLyricStageForm : public QWidget {
    Q_OBJECT

public:
    // Hidden; no lyric until SetTimeline.
    explicit TLyricStageForm(TLyricStageLinks Links, QWidget* Parent = nullptr);
    ~TLyricStageForm() override;

    // --- content
    // The song's lyric; an empty timeline shows the background only.
    void SetTimeline(vendrel::TLyricTimeline Timeline);
    const vendrel::TLyricTimeline& Timeline() const { return FTimeline; }
    void SetSettings(const vendrel::TLyricStageSettings& Settings);
    const vendrel::TLyricStageSettings& Settings() const { return FPainter.Settings(); }
    void SetFontFamily(const QString& Family);
    // A karaoke night's board over the lyric (windows/StageBoard.h); empty: none.
    void SetBoard(const TStageBoard& Board);
    const TStageBoard& Board() const { return FBoard; }

    // New settings, as the menu or a key gives them: shown at once (full screen on
    // another screen when Screen changed while shown) and passed to OnSettingsChanged.
    void ChangeSettings(const vendrel::TLyricStageSettings& Settings);

    // --- showing
    // Full screen on Screen (nullptr: the screen it is on), shown and active.
    void ShowOn(QScreen* Screen);
    // The settings menu (a right click) at GlobalPos; returns once it is closed.
    void ShowMenu(QPoint GlobalPos);
    // A short note at the bottom for a while ("Guide melody off").
    void ShowNoteText(const QString& Note) { ShowNote(Note); }

    // --- what it shows (tests)
    const TStagePainter& Painter() const { return FPainter; }
    // One frame now, as the frame timer runs it.
    void Frame();
    // The frame period in use, ms; the frames run since creation.
    double FramePeriodMs() const { return FPeriodMs; }
    long FrameCount() const { return FFrames; }

    // --- the singer
    // The sung pitch placed on the song's display clock (the offset applied), and
    // the score once the melody is over (-1 before, and without a voiced hop).
    const std::vector<vendrel::TSungPitch>& Trace() const { return FTrace; }
    int Score() const { return FScore; }
    // Song time (or real time, where the song stands at its end) after the melody's
    // last note before the score shows.
    static constexpr double ScoreAfterMs = 1000;

    // --- events
    // The melody is over and the singer has a score (0..100): a second after its last
    // note, or when the next timeline comes and the melody was sung to its end (then
    // before the new one is shown: the score is the song's that was shown).
    std::function<void(int Score)> OnScore;
    // The settings changed by a key (the offset); store them.
    std::function<void(const vendrel::TLyricStageSettings&)> OnSettingsChanged;
    // The window was closed by its keys (Escape, F11) or hidden otherwise.
    std::function<void()> OnClosed;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ScheduleFrame();
    void StepOffset(int Steps);
    void ShowNote(const QString& Note);
    QScreen* ScreenOf(int Screen) const;
    double DisplayTime() const;
    // The hops sung since the last frame into the trace; the score at the melody's end.
    void FollowSinger(double T);
    // The trace has voiced hops and reaches the melody's last second.
    bool SungToTheEnd() const;
    // The score of the trace now, shown and passed to OnScore.
    void TakeScore();

    TLyricStageLinks FLinks;
    vendrel::TLyricTimeline FTimeline;
    TStagePainter FPainter;
    QTimer* FFrameTimer = nullptr;
    double FPeriodMs = 1000.0 / 60;
    QElapsedTimer FClock;          // frame deadlines, from the first frame
    double FNextFrameMs = 0;
    long FFrames = 0;
    QElapsedTimer FNoteShown;      // the offset note disappears after a while
    TStageBoard FBoard;
    std::vector<vendrel::SingerPitch::Hop> FHops;   // taken in this frame
    std::vector<vendrel::TSungPitch> FTrace;        // this song's, ascending Ms
    int FScore = -1;
    QElapsedTimer FMelodyOver;     // since the display reached the melody's end
};

} // namespace vendrel
