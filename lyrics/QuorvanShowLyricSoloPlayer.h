#pragma once
// TShowLyricForm: the lyric window. It shows the current song's lyric, marks the
// syllable being sung (sung text yellow, the current syllable white), keeps the sung
// line in view and shows the chord in force in the chord line above the text. It
// times nothing itself: before playback it scans the song file (lyrics/LyricScan.h)
// for the kind of lyric, its lines and the first chord; while the song plays, Timer1
// polls the player's captured lyric and chord every 10 ms and marks each new syllable,
// searching forward from the one marked last.
//
//   TLyricFormLinks links;
//   links.MidiFileName = [this] { return FMidiFileName; };
//   links.ReadCapture = TShowLyricForm::PlayerCapture(&MidiPlayer1);
//   auto* lyric = new TShowLyricForm(this, links);   // hidden, Timer1 off
//   lyric->SetLyricFont("Arial", 15, 65535);
//   LyricSource = lyric->DetectLyricSource();
//   lyric->LoadLyrics();
//   lyric->show();  lyric->Timer1->SetEnabled(true);
//
// A reading error of a scan shows its message through the reader's message box and
// abandons the action that called it (EAbort). Window thread only.

#include "lyrics/QuorvanLyricView.h"
#include "widgets/Colors.h"
#include "widgets/WindowTimer.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class TMidiPlayer;

// The window's place and size: section "LyricForm" of the settings file, pixels.
struct TLyricFormPlace {
    int Top = 0;
    int Left = 0;
    int Height = 220;
    int Width = 0;
    bool operator==(const TLyricFormPlace&) const = default;
};

// Where the window keeps its place between runs ("Top", "Left", "Height", "Width").
class TLyricFormSettings {
public:
    virtual ~TLyricFormSettings() = default;
    // The stored place; a key that is absent gives Top 0, Left 0, Height 220 and
    // Width DefaultWidth. Must not throw.
    virtual TLyricFormPlace Load(int DefaultWidth) = 0;
    // May throw the settings file's write error.
    virtual void Save(const TLyricFormPlace& Place) = 0;
};

// Keeps the place in memory for the life of the process.
class TMemoryLyricFormSettings : public TLyricFormSettings {
public:
    TLyricFormPlace Load(int DefaultWidth) override;
    void Save(const TLyricFormPlace& Place) override;
    // Forget the stored place, as if the section were absent.
    void Forget() { FStored = false; }

private:
    TLyricFormPlace FPlace;
    bool FStored = false;
};

// What the window takes from the main window and the player.
struct TLyricFormLinks {
    // The current song's full path (bytes); empty or unset: no song.
    std::function<std::string()> MidiFileName;
    // Whole copies of the player's LyricText and ChordText, taken safely against its
    // timer step; unset: both empty.
    std::function<void(std::string& LyricText, std::string& ChordText)> ReadCapture;
    // The "LyricForm" section (not owned, must outlive the window); nullptr: one
    // in-memory place shared by all lyric windows of the process.
    TLyricFormSettings* Settings = nullptr;
    // Shows or closes the stage lyric view (the context menu's "Lyric Stage"
    // entry); unset: no such entry.
    std::function<void()> ToggleStage;
};

class TShowLyricForm : public QWidget {
    Q_OBJECT

public:
    // Hidden, Timer1 off, the view empty. Owner: the main window, whose current width
    // is the default width of the window (without an owner: 536).
    explicit TShowLyricForm(QWidget* Owner = nullptr, TLyricFormLinks Links = {});
    // Saves the place when the window is still visible.
    ~TShowLyricForm() override;

    // The captured texts of Player (not owned), read under its lock.
    static std::function<void(std::string&, std::string&)> PlayerCapture(const TMidiPlayer* Player);

    // --- scans of the current song (reading errors: EAbort after the message)
    // 1 lyric events, 2 text events, 99 neither (also when the file cannot be
    // loaded); sets FShowChords.
    uint8_t DetectLyricSource();
    // Fills RichEdit1 with the song's lines; the chord line shows the first chord
    // and is visible exactly when the song has the chord cue point.
    void LoadLyrics();
    // Label1 := "Chord: " + the first chord's name; unchanged without chord events.
    void FindFirstChord();

    // The lyric text's font: name, size in points, colour of the unmarked text.
    void SetLyricFont(const std::string& Name, int PointSize, vendrel::Color24 Color);

    // --- handlers
    void FormShow();       // each time the window becomes visible
    void FormHide();       // each time it is hidden or closed
    void Timer1Timer();    // every 10 ms while Timer1 is enabled
    // Up and Down scroll the text one line; other keys: false (not handled here).
    bool RichEdit1KeyDown(int Key);
    // Any button: starts moving the window.
    void RichEdit1MouseDown(QPoint GlobalPos);
    // Removes the first LF, the first "@", every "/" and backslash; marks the rest.
    void ShowSyllable(const std::string& Text);
    // Marks Text at its next occurrence after the syllable marked last.
    void HighlightSyllable(const std::string& Text);
    // The context menu of the text, opened at GlobalPos: "Lyric Stage".
    void ShowContextMenu(QPoint GlobalPos);

    // --- controls
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;           // the chord line
    TLyricView* RichEdit1 = nullptr;    // the lyric text
    vendrel::WindowTimer* Timer1 = nullptr;

    // --- state of the marking
    bool FShowChords = false;   // the song has the "$LYRC" cue point
    int FSearchStart = 0;       // character where the next search begins
    std::string CurrentLyric;   // LyricText at this tick
    std::string ShownLyric;     // LyricText at the last change
    int CurrentLine = 0;        // line of the syllable marked last
    int PreviousLine = 0;       // line of the one before it
    int LineChanges = 0;        // changes of the marked line (1 once scrolling began)
    bool ScrollPending = false; // one more line down before the next search

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::string SongFileName() const;
    TLyricFormSettings& Settings() const;
    void SetChordCaption(const std::string& Name);

    TLyricFormLinks FLinks;
    std::string FChordShown;    // the chord name the chord line shows, as bytes
    bool FDragging = false;     // moving the window by hand where the system offers no move
    QPoint FDragOffset;
};
