#pragma once
// TStagePainter: paints the stage lyric view into any QPainter, so the window, the
// tests and the benchmark share it. One frame is one moment of song time: Advance
// works out what that moment shows (page, fill of each row, count-in dots, chord,
// title) and returns the parts of the picture that changed since the last frame;
// Paint draws any part of the picture.
//
//   TStagePainter p;
//   p.SetTimeline(&timeline);  p.SetSettings(settings);  p.SetSize({1920, 1080}, 1.0);
//   QRegion dirty = p.Advance(t);        // every frame
//   widget->update(dirty);               // paintEvent: p.Paint(painter, event->rect())
//
// A page's rows are drawn once into two images (text colour and sung colour); a
// frame then only copies the sung image up to each row's fill, so a frame that moves
// one syllable's fill repaints a strip a few pixels wide. Large text is slow to draw,
// so while a page shows, the next one is drawn on a worker thread, from copies of its
// lines, and is ready when singing reaches it. Window thread only (the worker sees
// nothing of the painter's own state).

#include "lyrics/LyricStageLayout.h"
#include "lyrics/LyricStageSettings.h"
#include "lyrics/LyricTimeline.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

#include <future>
#include <memory>
#include <vector>

class QPainter;

class TStagePainter {
public:
    TStagePainter();
    // Waits for a page still being drawn.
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
    // A short note at the bottom of the picture ("Offset +120 ms"); "" for none.
    void SetNote(const QString& Note);

    // --- frames
    // The picture at display moment T (song ms); the region that differs from the
    // picture of the last call (everything at the first call and after a change).
    QRegion Advance(double T);
    // Draws the part Clip of the current picture.
    void Paint(QPainter& Painter, const QRect& Clip) const;

    // --- what the current picture shows (for tests)
    // The filled width of row Row of the page, pixels; 0 for a row out of range.
    double RowFill(int Row) const;
    int RowCount() const { return static_cast<int>(FPage.Rows.size()); }
    int PageFirstLine() const { return FPage.First; }
    int CountInDots() const { return FDots; }
    bool TitleShown() const { return FTitleShown; }
    QString Chord() const { return FChord; }
    int FontPx() const { return FPage.Font.pixelSize(); }
    // Pages taken ready-made from the worker, and pages drawn in a frame.
    int PagesPrepared() const { return FPagesPrepared; }
    int PagesDrawnInFrame() const { return FPagesDrawnInFrame; }

private:
    struct TRow {
        vendrel::TStageRow Place;
        QString Text;
        QRectF Box;                 // where its text sits
        QImage Plain, Sung;         // the text drawn once in each colour
        std::vector<double> Offsets;   // x of the row's byte offsets met so far
        double Fill = 0;            // filled width, pixels
    };
    // Everything one page needs to be drawn, copied, so a worker can draw it.
    struct TPageSpec {
        int First = -1;
        long Generation = 0;        // the painter's state it was made from
        std::vector<std::string> Lines;   // the page's lines, in order
        std::vector<int> LineIndexes;     // their indexes in the timeline
        bool Chords = false;
        QSize Size;
        qreal Ratio = 1;
        QString Family;
        QColor Text, Sung;
    };
    struct TPage {
        int First = -1;
        long Generation = -1;
        QFont Font;
        std::vector<TRow> Rows;
    };

    TPageSpec SpecOf(int First) const;
    static TPage DrawPage(const TPageSpec& Spec);
    // The page whose first line is First: the prepared one when it matches, else drawn now.
    void ShowPage(int First);
    // Starts drawing the page after the current one on the worker.
    void PrepareNextPage();
    void Invalidate();
    double XAt(TRow& Row, std::size_t ByteOffset) const;
    double FillOf(TRow& Row, const vendrel::TLineFill& Fill) const;
    QRect StripOf(const TRow& Row, double From, double To) const;
    QRectF DotsBox() const;
    QRectF TitleBox() const;
    QRectF ChordBox() const;
    QRectF NoteBox() const;

    const vendrel::TLyricTimeline* FTimeline = nullptr;
    vendrel::TLyricStageSettings FSettings;
    QString FFamily = QStringLiteral("Arial");
    QSize FSize{640, 480};
    qreal FRatio = 1.0;
    int FUntimedTop = 0;
    QString FNote;

    bool FAllDirty = true;
    long FGeneration = 0;          // counts the changes that make drawn pages useless
    TPage FPage;
    std::future<TPage> FNextPage;  // being drawn on the worker
    int FNextFirst = -1;           // its first line
    int FPagesPrepared = 0;
    int FPagesDrawnInFrame = 0;
    int FDots = 0;
    bool FTitleShown = false;
    QString FChord;
};
