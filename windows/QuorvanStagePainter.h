#pragma once
// TStagePainter: paints the stage lyric view into any QPainter, so the window, the
// tests and the benchmark share it. One frame is one moment of song time: Advance
// works out what that moment shows (the entry in each slot and the fill of its rows,
// count-in dots or the break's progress, chords, title) and returns the parts of the
// picture that changed since the last frame; Paint draws any part of the picture.
//
//   TStagePainter p;
//   p.SetTimeline(&timeline);  p.SetSettings(settings);  p.SetSize({1920, 1080}, 1.0);
//   QRegion dirty = p.Advance(t);        // every frame
//   widget->update(dirty);               // paintEvent: p.Paint(painter, event->rect())
//
// Lines stand still (lyrics/LyricStageLayout.h): each slot keeps its band of the
// picture, and an entry is drawn once, when it comes, into two images per row (text
// colour and sung colour, the outline under both); a frame then only copies the sung
// image up to each row's fill, so a frame that moves one syllable's fill repaints a
// strip a few pixels wide, and a line change repaints its own slot only. Large text is
// slow to draw, so the entry that comes next is drawn on a worker thread, from copies
// of its lines, and is ready when its moment comes. Window thread only (the worker
// sees nothing of the painter's own state).
//
// With the setting PitchLane and a song that has a melody, the top of the picture is
// the pitch lane (windows/StageLane.h), repainted at every frame, and the title,
// the dots and the lines share the rest.

#include "lyrics/LyricStageLayout.h"
#include "lyrics/LyricStageSettings.h"
#include "lyrics/LyricTimeline.h"
#include "windows/StageLane.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

#include <future>
#include <memory>
#include <vector>

class QPainter;

namespace vendrel {

class TStagePainter {
public:
    TStagePainter();
    // Waits for an entry still being drawn.
    ~TStagePainter();
    TStagePainter(const TStagePainter&) = delete;
    TStagePainter& operator=(const TStagePainter&) = delete;

    // --- what to show (each change repaints everything at the next Advance)
    // The lyric (not owned; nullptr: nothing but the background). It must stay
    // unchanged while it is set.
    void SetTimeline(const vendrel::TLyricTimeline* Timeline);
    void SetSettings(const vendrel::TLyricStageSettings& Settings);
    const vendrel::TLyricStageSettings& Settings() const { return FSettings; }
    // The lyric font's family ("Arial"); the size is the painter's own choice.
    void SetFontFamily(const QString& Family);
    // The picture's size in device-independent pixels and the device's pixel ratio.
    void SetSize(QSize Size, qreal DevicePixelRatio);
    QSize Size() const { return FSize; }
    // For a lyric without times: the first line shown (clamped to the lyric).
    void SetUntimedTop(int Line);
    int UntimedTop() const { return FUntimedTop; }
    // The player's transposition in semitones: the pitch lane shows what sounds.
    void SetTranspose(int Semitones) { FLane.SetTranspose(Semitones); }
    // The singer's pitch trace and score on the lane (windows/StageLane.h).
    void SetTrace(const std::vector<vendrel::TSungPitch>* Trace) { FLane.SetTrace(Trace); }
    void SetScore(int Score) { FLane.SetScore(Score); }
    // A short note at the bottom of the picture ("Offset +120 ms"); "" for none.
    void SetNote(const QString& Note);
    // Gives back every drawn image (the stage is closed); the next Advance draws anew.
    void Release();

    // --- frames
    // The picture at display moment T (song ms); the region that differs from the
    // picture of the last call (everything at the first call and after a change).
    QRegion Advance(double T);
    // Draws the part Clip of the current picture.
    void Paint(QPainter& Painter, const QRect& Clip) const;

    // --- what the current picture shows (for tests), rows from the top slot down
    int RowCount() const;
    // The filled width of row Row, pixels; 0 for a row out of range.
    double RowFill(int Row) const;
    // Where row Row's text stands, its line and its font size; empty, -1, 0 out of range.
    QRectF RowBox(int Row) const;
    int RowLine(int Row) const;
    int RowFontPx(int Row) const;
    // The first-voice line of the entry shown in each slot (-1: an empty slot).
    std::vector<int> SlotLines() const;
    // The lowest line shown (-1: none).
    int PageFirstLine() const;
    int CountInDots() const { return FDots; }
    // The pitch lane is shown, and what it shows.
    bool LaneShown() const { return FLaneOn; }
    const TStageLane& Lane() const { return FLane; }
    // A break's progress bar is shown, and how far (0..1).
    bool BreakShown() const { return FBreak.Shown; }
    double BreakFraction() const { return FBreak.Fraction; }
    bool TitleShown() const { return FTitleShown; }
    // The chord in force ("" none), and the chords drawn over the shown lines, as
    // (name, left edge: where its syllable starts, row) in slot order.
    QString Chord() const { return FChord; }
    struct TChordShown {
        QString Name;
        double X = 0;
        int Row = 0;
    };
    std::vector<TChordShown> ChordsShown() const;
    // The font size of the first row (0 without rows).
    int FontPx() const { return RowFontPx(0); }
    // Entries taken ready-made from the worker, and entries drawn in a frame.
    int PagesPrepared() const { return FPagesPrepared; }
    int PagesDrawnInFrame() const { return FPagesDrawnInFrame; }
    // Bytes the drawn images hold now.
    std::size_t ImageBytes() const;

private:
    struct TRow {
        vendrel::TStageRow Place;
        QString Text;
        QRectF Box;                 // where its text sits
        QImage Plain, Sung;         // the text drawn once in each colour
        std::vector<double> Offsets;   // x of the row's byte offsets met so far
        double Fill = 0;            // filled width, pixels
        int FontPx = 0;
    };
    struct TChordMark {
        int Chord = 0;              // index into the timeline's chords
        QString Name;
        QRectF Box;                 // where its name is drawn
        int Row = 0;                // of the slot's rows
    };
    // One slot's entry, drawn.
    struct TSlot {
        int Entry = -1;
        long Generation = -1;
        QFont Font;
        std::vector<TRow> Rows;
        std::vector<TChordMark> Chords;
    };
    // Everything one entry needs to be drawn, copied, so a worker can draw it.
    struct TEntrySpec {
        int Entry = -1;
        long Generation = 0;
        QRectF Band;                // the slot's part of the picture
        std::vector<std::string> Lines;   // its first-voice line, then the second voice's
        std::vector<int> LineIndexes;
        std::vector<int> Voices;
        struct TChordAt {
            int Chord;
            std::string Name;
            std::size_t Offset;     // in the first line
        };
        std::vector<TChordAt> Chords;
        bool ChordSpace = false;
        double FontPx = 0;
        qreal Ratio = 1;
        QString Family;
        QColor Text, Sung, SecondSung;
        bool Outline = true;
    };

    void PrepareLayout();
    QRectF SlotBand(int Slot) const;
    double PageFontPx(int Page);
    TEntrySpec SpecOf(int Entry, int Slot);
    static TSlot DrawEntry(const TEntrySpec& Spec);
    // Slot Slot shows entry Entry: the prepared one when it matches, else drawn now.
    void ShowEntry(int Slot, int Entry);
    // Starts drawing entry Entry (in slot Slot) on the worker.
    void PrepareEntry(int Entry, int Slot);
    void Invalidate();
    double XAt(const TSlot& Slot, TRow& Row, std::size_t ByteOffset) const;
    double FillOf(const TSlot& Slot, TRow& Row, const vendrel::TLineFill& Fill) const;
    QRect StripOf(const TRow& Row, double From, double To) const;
    QRectF DotsBox() const;
    QRectF TitleBox() const;
    QRectF ChordBox() const;
    QRectF NoteBox() const;
    QRectF LaneBox() const;
    // The part of the height below the lane: title, dots and slots share it.
    double BodyTop() const;
    double BodyHeight() const;
    const TRow* RowAt(int Row, const TSlot** Slot = nullptr) const;

    const vendrel::TLyricTimeline* FTimeline = nullptr;
    vendrel::TLyricStageSettings FSettings;
    QString FFamily = QStringLiteral("Arial");
    QSize FSize{640, 480};
    qreal FRatio = 1.0;
    int FUntimedTop = 0;
    QString FNote;

    bool FAllDirty = true;
    long FGeneration = 0;          // counts the changes that make drawn entries useless
    bool FLayoutReady = false;     // FEntries and the rest belong to the timeline and settings
    std::vector<vendrel::TStageEntry> FEntries;
    std::vector<vendrel::TChordPlace> FChordPlaces;
    std::vector<double> FPageFont; // per page, NaN until needed
    bool FChords = false;          // the lyric has chords: rows leave room above
    std::vector<TSlot> FSlots;
    std::future<TSlot> FNextEntry; // being drawn on the worker
    int FNextIndex = -1;           // its entry
    long FNextGeneration = -1;     // and the state it is drawn from
    int FPagesPrepared = 0;
    int FPagesDrawnInFrame = 0;
    int FDots = 0;
    vendrel::TBreakProgress FBreak;
    bool FTitleShown = false;
    int FChordIndex = -1;          // the chord in force
    QString FChord;                // its name, shown by itself when it stands over no shown line
    bool FChordAlone = false;
    TStageLane FLane;
    bool FLaneOn = false;          // the lane is part of the layout
};

} // namespace vendrel
