#pragma once
// TShowLyricForm: the lyric window. It shows the current song's lyric, marks the
// syllable being sung (in a colour that stands out from the text's, the sung text
// faded: windows/LyricMarkColors.h), keeps the sung
// line in view and shows the chord in force in the chord line above the text. It
// times nothing itself: before playback it scans the song file (lyrics/LyricScan.h)
// for the kind of lyric, its lines and the first chord; while the song plays, SyllableTimer
// polls the player's captured lyric and chord every 10 ms and marks each new syllable,
// searching forward from the one marked last.
//
//   TLyricFormLinks links;
//   links.MidiFileName = [this] { return Controller.FileName(); };
//   links.ReadCapture = TShowLyricForm::PlayerCapture(&Controller.Player());
//   auto* lyric = new TShowLyricForm(this, links);   // hidden, SyllableTimer off
//   lyric->SetLyricFont("Arial", 15, 65535);
//   LyricSource = lyric->DetectLyricSource();
//   lyric->LoadLyrics();
//   lyric->show();  lyric->SyllableTimer->SetEnabled(true);
//
// A reading error of a scan shows its message through the reader's message box and
// abandons the action that called it (EAbort). Window thread only. The right-click
// menu and its choices live in QuorvanShowLyricSoloPlayerMenu.cpp.

#include "lyrics/LyricScan.h"
#include "windows/LyricMarkColors.h"
#include "windows/QuorvanLyricView.h"
#include "widgets/Colors.h"
#include "widgets/WindowTimer.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFrame;
class QLabel;

namespace vendrel {

class TMidiPlayer;
class TMidiData;

// The window's place and size: section "LyricForm" of the settings file, pixels,
// of its inner area (without the frame the window system draws).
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
    // Whether a place has been saved at all; without one the window opens directly
    // below its owner, as wide as it (above it when the screen has no room below).
    // Must not throw.
    virtual bool HasPlace() { return true; }

    // The encoding chosen by hand for the song file SongFileName (a name as
    // LyricEncodingName gives it); empty: none, detect it. Must not throw.
    virtual std::string SongEncoding(const std::string& /*SongFileName*/) { return {}; }
    // Remembers Encoding for the song (empty: forget the choice); the most recent
    // choices are kept, about 200 songs. May throw the settings file's write error.
    virtual void SaveSongEncoding(const std::string& /*SongFileName*/, const std::string& /*Encoding*/) {}

    // "Mark the next syllable": the mark runs one syllable ahead of the singing, a
    // cue for singers who read ahead; off (each syllable marked when it is sung)
    // unless saved. Load must not throw; Save may throw the file's write error.
    virtual bool MarkNextSyllable() { return false; }
    virtual void SaveMarkNextSyllable(bool /*On*/) {}
};

// Keeps the place in memory for the life of the process.
class TMemoryLyricFormSettings : public TLyricFormSettings {
public:
    TLyricFormPlace Load(int DefaultWidth) override;
    void Save(const TLyricFormPlace& Place) override;
    // Forget the stored place, as if the section were absent.
    void Forget() { FStored = false; }
    bool HasPlace() override { return FStored; }
    std::string SongEncoding(const std::string& SongFileName) override;
    void SaveSongEncoding(const std::string& SongFileName, const std::string& Encoding) override;
    bool MarkNextSyllable() override { return FMarkNext; }
    void SaveMarkNextSyllable(bool On) override { FMarkNext = On; }

private:
    TLyricFormPlace FPlace;
    bool FStored = false;
    bool FMarkNext = false;
    std::vector<std::pair<std::string, std::string>> FEncodings;   // song, encoding; most recent first
};

// What the window takes from the main window and the player.
struct TLyricFormLinks {
    // The current song's full path (bytes); empty or unset: no song.
    std::function<std::string()> MidiFileName;
    // The current song as the player loaded it, or nullptr while none is open. With
    // it the lyric is read from the loaded song, not from its file a second time
    // (the same lyric for any song the player loads); unset: from the file.
    std::function<const TMidiData*()> LoadedSong;
    // Whole copies of the player's LyricText and ChordText, taken safely against its
    // timer step; unset: both empty.
    std::function<void(std::string& LyricText, std::string& ChordText)> ReadCapture;
    // The song position being heard, in ticks (PlayerPosition). With it the window
    // marks the song's own syllables by their ticks (lyrics/LyricScan.h); unset: by
    // the captured text.
    std::function<int32_t()> Position;
    // The "LyricForm" section (not owned, must outlive the window); nullptr: one
    // in-memory place shared by all lyric windows of the process.
    TLyricFormSettings* Settings = nullptr;
    // Shows or closes the stage lyric view (the context menu's "Lyric Stage"
    // entry); unset: no such entry.
    std::function<void()> ToggleStage;
    // The lyric was read again in another encoding (the other views of it follow);
    // unset: nobody is told.
    std::function<void()> LyricChanged;
};

class TShowLyricForm : public QWidget {
    Q_OBJECT

public:
    // Hidden, SyllableTimer off, the view empty. Owner: the main window, whose current width
    // is the default width of the window (without an owner: 536).
    explicit TShowLyricForm(QWidget* Owner = nullptr, TLyricFormLinks Links = {});
    // Saves the place when the window is still visible.
    ~TShowLyricForm() override;

    // The captured texts of Player (not owned), read under its lock.
    static std::function<void(std::string&, std::string&)> PlayerCapture(const TMidiPlayer* Player);
    // The tick of Player (not owned) being heard now: its song time less its sound's
    // fixed delay (TMidiPlayer::HeardPosition); read without blocking its timer step.
    static std::function<int32_t()> PlayerPosition(const TMidiPlayer* Player);

    // --- scans of the current song (reading errors: EAbort after the message). The
    // song is scanned once (lyrics/LyricScan.h: the loaded song when the links give
    // one, else its file), by whichever of these runs first, in the encoding chosen
    // for it by hand if there is one; the others use that scan.
    // 1 lyric events, 2 text events, 99 neither (also when the file cannot be
    // loaded); sets FShowChords.
    uint8_t DetectLyricSource();
    // Fills LyricText with the song's view lines; the chord line shows the first
    // chord and is visible exactly when the song has the chord cue point.
    void LoadLyrics();
    // ChordLabel := "Chord: " + the first chord's name; unchanged without chord events.
    void FindFirstChord();
    // Fills LyricText with the lines of the text file beside the song (source 99),
    // decoded as the song's choice says, else by the file's own bytes. False, with
    // the view empty, when it cannot be read.
    bool LoadTextFile(const std::string& TextFileName);
    // The scan the view shows (empty before any scan).
    const vendrel::TLyricLayout& Layout() const { return FLayout; }
    // The index in Layout().Syllables after the syllable marked last (0: none yet).
    std::size_t NextSyllable() const { return FNextSyllable; }
    // The track whose syllables are marked: the one with most of the shown ones.
    uint16_t VoiceTrack() const { return FVoiceTrack; }

    // --- encoding: the one the view's text is decoded with, and the user's choice
    // for this song (none: detected). Choosing re-reads the song's lyric (or its
    // text file) in that encoding and remembers it in the settings.
    vendrel::TLyricEncoding Encoding() const { return FLayout.Encoding; }
    std::optional<vendrel::TLyricEncoding> ChosenEncoding() const { return FChosenEncoding; }
    void ChooseEncoding(std::optional<vendrel::TLyricEncoding> Encoding);
    // The encoding detection gives this song (or its text file), whatever was chosen.
    vendrel::TLyricEncoding AutomaticEncoding() const;
    // The context menu of the text, opened at GlobalPos: "Lyric Stage" (when the
    // main window offers it), "Automatic (<the detected encoding>)" and every
    // encoding, the one in use checked. Returns when it is closed.
    void ShowContextMenu(QPoint GlobalPos);

    // "Mark the next syllable" (the context menu's tick): kept in the settings link.
    bool MarksNextSyllable() const { return FMarkNext; }
    void SetMarksNextSyllable(bool On);

    // The lyric text's font: name, size in points, colour of the unmarked text.
    void SetLyricFont(const std::string& Name, int PointSize, vendrel::Color24 Color);

    // --- handlers
    void FormShow();       // each time the window becomes visible
    // The song went back to its start while it plays on (a Cycle restart): the text
    // unmarked again, at its top, marked from the first syllable on.
    void StartOver();
    void FormHide();       // each time it is hidden or closed
    // Every 10 ms while SyllableTimer is enabled. With the player's position and the
    // song's scan: the syllable of the main lyric track sung at that tick is
    // marked, the latest one due, from lyric and text events alike (with "Mark the
    // next syllable" ticked: the next one not yet due). Otherwise a change of the
    // captured text is marked (ShowSyllable).
    void FocusTimerTick();
    // Up and Down scroll the text one line; other keys: false (not handled here).
    bool LyricTextKeyDown(int Key);
    // The left or middle button: starts moving the window (the right one opens
    // the context menu).
    void LyricTextMouseDown(QPoint GlobalPos);
    // Marks the captured syllable Text. With the song's scan: the next syllable of
    // the song's main lyric track after the one marked last that the player hands
    // on as Text is marked where it stands. Without one: removes the first
    // LF, the first "@", every "/" and backslash, and marks the rest at its next
    // occurrence in the text.
    void ShowSyllable(const std::string& Text);
    // Marks Text at its next occurrence after the syllable marked last.
    void HighlightSyllable(const std::string& Text);
    // Marks the characters Start..Start+Length-1 of the text as the current
    // syllable: the one marked last turns to the sung colour; scrolling follows.
    // The first mark after the window is shown, and a mark whose line would stand
    // out of view, scroll the view so that its line is the second from the top.
    void MarkSyllable(int Start, int Length);

    // --- controls
    QFrame* ChordPanel = nullptr;
    QLabel* ChordLabel = nullptr;           // the chord line
    TLyricView* LyricText = nullptr;    // the lyric text
    vendrel::WindowTimer* SyllableTimer = nullptr;

    // --- state of the marking
    bool FShowChords = false;   // the song has the "$LYRC" cue point
    int FSearchStart = 0;       // character where the next search begins
    std::string CurrentLyric;   // the player's lyric text at this tick
    std::string ShownLyric;     // the player's lyric text at the last change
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
    void ScanSong();
    // The song's scan; a reading error is shown in a message box and abandons the
    // user's action (EAbort).
    vendrel::TLyricLayout ScanOrShowError(const std::string& song);
    void FindVoiceTrack();
    bool FollowsTheSong() const;
    void MarkSyllableAt(int32_t Tick);
    void FillView();
    // The first character of syllable S in the view's text; -1 when it shows nowhere.
    int ViewPosition(const vendrel::TLyricSyllable& S) const;

    TLyricFormLinks FLinks;
    vendrel::TLyricLayout FLayout;
    bool FScanned = false;                 // FLayout holds the song's scan
    // The reader's running status from one song's scan to the next: a song whose
    // first event has no status byte is read with the one the song before left.
    midiRead::TRunningStatus FRunningStatus;
    std::string FTextFileName;             // the text file the view shows (source 99)
    std::optional<vendrel::TLyricEncoding> FChosenEncoding;
    std::size_t FNextSyllable = 0;         // where the search for the next captured syllable begins
    bool FMarkNext = false;                // the mark one syllable ahead of the singing
    vendrel::TLyricMarkColors FMarkColors; // from the text's colour (SetLyricFont)
    uint16_t FVoiceTrack = 0;              // the track whose syllables are marked
    std::string FChordShown;    // the chord name the chord line shows, as bytes
    bool FPlaceSungLine = false; // the next mark puts the view around its line (shown again)
    bool FDragging = false;     // moving the window by hand where the system offers no move
    QPoint FDragOffset;
};

} // namespace vendrel
