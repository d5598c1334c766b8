#pragma once
// TLyricStageForm: the stage lyric view, a frameless full-screen window captioned
// "Lyric Stage" that shows the song's lyric for a room to sing from: big centred
// lines, each syllable filling with the sung colour while it is sung, the next
// line(s) already visible and standing still, a second voice under the first in a
// colour of its own, a count-in before a verse (and the progress of a long break),
// the chords over their syllables and, before singing starts, the song's title. It is a second view of the song's lyric beside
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
// Frames follow the screen's refresh rate: a precise timer at the screen's frame
// period asks for the picture of the current song time and repaints only what it
// changed. Keys: Escape and F11 close, + and - move the display 10 ms later or
// earlier (kept through OnSettingsChanged), Up and Down scroll a lyric without
// times; every other key goes to the player (PlayerKey). A right click offers the
// rest of the settings (lines, screen, colours, the outline, the offset back to 0).
// Closing gives back the images of the drawn lines. Window
// thread only.

#include "lyrics/LyricStageSettings.h"
#include "lyrics/LyricTimeline.h"
#include "windows/QuorvanStagePainter.h"
#include "windows/StageBoard.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QScreen;
class QTimer;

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

    // --- what it shows (tests)
    const TStagePainter& Painter() const { return FPainter; }
    // One frame now, as the frame timer runs it.
    void Frame();
    // The frame period in use, ms; the frames run since creation.
    double FramePeriodMs() const { return FPeriodMs; }
    long FrameCount() const { return FFrames; }

    // --- events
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
};
