/*
 * Paints the lyric stage: lines of text in slots that fill with the sung colour, with title,
 * count-in, break bar, chords and an optional pitch lane. Setters record a change; Advance(t)
 * brings the state to a moment in time and returns the region to repaint, and Paint draws from
 * that state without altering it. Each row is rendered once into two images, plain and sung, so a
 * frame only moves the split between them. The next entry is drawn ahead on a worker thread, and a
 * generation number tells outdated images from current ones.
 */
#include "windows/QuorvanStagePainter.h"

#include "widgets/Colors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace vendrel {

namespace {

constexpr double RefPx = 100;           // the font size text widths are measured at
// At a height of 1000 without the lane, the title has 0 to 120, the dots 120 to 220, the slots 220
// to 950 and the note the rest. With the lane, the first two shares apply to the 640 below it: the
// title has 360 to 436.8 and the dots end at 500.8, while the slots still end at 950.
constexpr double TitleBand = 0.12;      // of the height: the title at the top
constexpr double DotsBand = 0.22;       // the count-in's dots below it, down to here
constexpr double RowsBottom = 0.95;     // the slots end here
constexpr double LineHeight = 1.25;     // one line of text, in font pixels
constexpr double ChordSpace = 0.6;      // room for the chords above a row, in font pixels
constexpr double ChordPx = 0.5;         // a chord's size, of the rows' font size
constexpr double ImageMargin = 0.15;    // room beside the text in its images (overhangs), font pixels
constexpr double OutlineShare = 1.0 / 40;  // the outline's width, of the font size
constexpr double MinFontShare = 1.0 / 22;  // the readable minimum, of the height
constexpr double MinFontPx = 24;
constexpr double MaxFontShare = 0.2;    // the largest size, of the height
constexpr double DotSize = 0.05;        // a count-in dot's diameter, of the height
constexpr double BarWidth = 0.5;        // the break's progress bar, of the width
constexpr double BarHeight = 0.018;     // and of the height
constexpr double LaneShare = 0.36;      // of the height: the pitch lane at the top, when shown
// Marks a width or font size that has not been measured yet, in FPageFont and in a row's Offsets.
// NaN is unequal even to itself, so it has to be tested with std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const QColor OutlineColor(0, 0, 0, 220);

// The length is passed along because the views are often slices of a line and do not end in a null
// byte.
QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Size is in logical pixels and is rounded up in device pixels, so nothing is cut off: 100.5 wide
// at ratio 1.5 gives 151. With the ratio set, painters on the image work in logical pixels. The
// fill is needed because a new QImage holds undefined pixels.
QImage Blank(QSizeF size, qreal ratio)
{
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// Coverage in Color (the alpha of Mask kept).
QImage Tinted(const QImage& mask, QColor color)
{
    QImage image = mask;
    QPainter p(&image);
    // SourceIn scales the new colour by the alpha already there, so only the glyphs take it and
    // the empty pixels stay empty. A translucent colour multiplies in: with alpha 220, a pixel
    // half covered at 128 ends at about 110.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(image.deviceIndependentSize())), color);
    return image;
}

// The row's text in the text colour and in the sung colour, over a thin dark edge
// when Outline is set. The glyphs are drawn once; the edge is their coverage moved
// a little in eight directions.
void DrawRowImages(const QString& text, const QFont& font, QSizeF size, double x, qreal ratio, QColor plain,
                   QColor sung, bool outline, QImage& plainImage, QImage& sungImage)
{
    QImage mask = Blank(size, ratio);
    {
        // The braces end this painter before the mask is read as a source below.
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 0, size.width() - x, size.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    QImage edge;
    if (outline) {
        const QImage dark = Tinted(mask, OutlineColor);
        edge = Blank(size, ratio);
        QPainter p(&edge);
        // The shift is a fortieth of the font size but at least one pixel: 1 at 40 pixels, 3 at
        // 120.
        const double d = std::max(1.0, font.pixelSize() * OutlineShare);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy)
                    p.drawImage(QPointF(dx * d, dy * d), dark);
    }
    // Puts the tinted glyphs on a copy of the edge, so both colours share one edge and the same
    // glyph positions. Without an outline edge stays null and the tinted glyphs are the result.
    const auto over = [&](QColor color) {
        QImage top = Tinted(mask, color);
        if (edge.isNull())
            return top;
        QImage image = edge;
        QPainter p(&image);
        p.drawImage(QPointF(0, 0), top);
        return image;
    };
    plainImage = over(plain);
    sungImage = over(sung);
}

} // namespace

TStagePainter::TStagePainter() = default;

// Waits while all members still exist. The task itself works on a copied TEntrySpec and does not
// use this object.
TStagePainter::~TStagePainter()
{
    if (FNextEntry.valid())
        FNextEntry.wait();
}

// Outdates the images without touching them: Advance redraws a slot whose generation differs, and
// ShowEntry drops a prepared entry from an older one. The layout is not redone by this alone; a
// change that moves or resizes things must clear FLayoutReady as well.
void TStagePainter::Invalidate()
{
    ++FGeneration;
    FAllDirty = true;
}

// Only the pointer is kept, so the timeline has to stay alive while Advance and Paint use it. Null
// is allowed and gives a stage without lines.
void TStagePainter::SetTimeline(const TLyricTimeline* timeline)
{
    FTimeline = timeline;
    FUntimedTop = 0;
    FLayoutReady = false;
    Invalidate();
}

void TStagePainter::SetSettings(const TLyricStageSettings& settings)
{
    const TLyricStageSettings s = Normalised(settings);
    if (s == FSettings)
        return;
    // These values are baked into the row images, so a change means drawing them again. The
    // background is not, and a change of it alone only repaints.
    const bool drawn = s.Text != FSettings.Text || s.Sung != FSettings.Sung || s.SecondSung != FSettings.SecondSung ||
                       s.Outline != FSettings.Outline;
    // Both move the slots: the line count divides the space and the lane takes some of it. The
    // entries and page font sizes then have to be worked out anew.
    if (s.Lines != FSettings.Lines || s.PitchLane != FSettings.PitchLane)
        FLayoutReady = false;
    FSettings = s;
    if (drawn || !FLayoutReady)
        Invalidate();
    FAllDirty = true;
}

void TStagePainter::SetFontFamily(const QString& family)
{
    if (family == FFamily)
        return;
    FFamily = family;
    FLane.SetFontFamily(family);
    FLayoutReady = false;
    Invalidate();
}

void TStagePainter::SetSize(QSize size, qreal ratio)
{
    if (size == FSize && ratio == FRatio)
        return;
    FSize = size;
    // A ratio of zero or less would give empty images, so it counts as 1.
    FRatio = ratio > 0 ? ratio : 1.0;
    FLayoutReady = false;
    Invalidate();
}

// Clamped to the timeline's lines: with 12 lines, 20 becomes 11 and -3 becomes 0. Nothing is
// marked dirty, because the next Advance compares the entries to show with those in the slots.
void TStagePainter::SetUntimedTop(int line)
{
    const int last = FTimeline ? std::max(0, int(FTimeline->Lines.size()) - 1) : 0;
    FUntimedTop = std::clamp(line, 0, last);
}

void TStagePainter::SetNote(const QString& note)
{
    if (note == FNote)
        return;
    FNote = note;
    FAllDirty = true;
}

// Gives the memory back while the stage is not needed. Timeline, settings and size stay, and the
// next Advance builds everything again because FLayoutReady is cleared.
void TStagePainter::Release()
{
    if (FNextEntry.valid())
        FNextEntry.wait();
    FNextEntry = {};
    FNextIndex = -1;
    // Swapping with an empty vector frees the storage, whereas clear() would keep the capacity.
    std::vector<TSlot>().swap(FSlots);
    std::vector<TStageEntry>().swap(FEntries);
    std::vector<TChordPlace>().swap(FChordPlaces);
    std::vector<double>().swap(FPageFont);
    FLayoutReady = false;
    Invalidate();
}

// ---- geometry -------------------------------------------------------------------

QRectF TStagePainter::LaneBox() const
{
    // With the lane off the height is 0, so BodyTop() is 0 and the other boxes need no case of
    // their own. It reads FLaneOn, not the setting, as the lane can be wanted and still be absent
    // for want of a melody.
    return QRectF(0, 0, FSize.width(), FLaneOn ? FSize.height() * LaneShare : 0);
}

double TStagePainter::BodyTop() const
{
    return LaneBox().height();
}

double TStagePainter::BodyHeight() const
{
    return FSize.height() - BodyTop();
}

QRectF TStagePainter::TitleBox() const
{
    return QRectF(0, BodyTop(), FSize.width(), BodyHeight() * TitleBand);
}

QRectF TStagePainter::DotsBox() const
{
    const double h = BodyHeight();
    return QRectF(0, BodyTop() + h * TitleBand, FSize.width(), h * (DotsBand - TitleBand));
}

QRectF TStagePainter::ChordBox() const
{
    // A chord between lines stands by itself at the right of the dots.
    const QRectF dots = DotsBox();
    return QRectF(dots.width() * 0.8, dots.top(), dots.width() * 0.2, dots.height());
}

// Measured on the full height and not on BodyHeight(), so the note does not move when the lane
// comes or goes.
QRectF TStagePainter::NoteBox() const
{
    const double h = FSize.height();
    return QRectF(0, h * RowsBottom, FSize.width(), h * (1 - RowsBottom));
}

QRectF TStagePainter::SlotBand(int slot) const
{
    // The slots end where they always did (the note stays under them).
    const double h = FSize.height();
    // At a height of 1000 with two lines, each band is (950 - 220) / 2 = 365 high; with the lane
    // it is (950 - 500.8) / 2 = 224.6.
    const double top = BodyTop() + BodyHeight() * DotsBand;
    const double height = (h * RowsBottom - top) / std::max(1, FSettings.Lines);
    return QRectF(0, top + slot * height, FSize.width(), height);
}

// Turns two fill positions, counted from the start of the text, into the area between them. For a
// box at 100 and a 40-pixel font the text starts at 106, so a fill going from 50 to 80 gives 155
// to 187, one pixel of slack on each side. The order of the two does not matter, so a jump
// backwards works too.
QRect TStagePainter::StripOf(const TRow& row, double from, double to) const
{
    const double x = row.Box.left() + row.FontPx * ImageMargin;
    const double left = x + std::min(from, to), right = x + std::max(from, to);
    return QRectF(left - 1, row.Box.top(), right - left + 2, row.Box.height()).toAlignedRect();
}

// ---- the entries ----------------------------------------------------------------

void TStagePainter::PrepareLayout()
{
    if (FLayoutReady)
        return;
    FLayoutReady = true;
    // The running task belongs to the old entries, and its index would mean something else in the
    // new ones, so it is finished and dropped before they are rebuilt.
    if (FNextEntry.valid())
        FNextEntry.wait();
    FNextEntry = {};
    FNextIndex = -1;
    FSlots.assign(std::size_t(FSettings.Lines), TSlot());
    FEntries.clear();
    FChordPlaces.clear();
    FChords = false;
    // This has to be settled before LaneBox() is asked below, since the lane's box and with it all
    // the geometry depend on FLaneOn.
    FLaneOn = FSettings.PitchLane && FTimeline && FTimeline->Timed() && !FTimeline->Melody.empty();
    FLane.SetTimeline(FLaneOn ? FTimeline : nullptr);
    FLane.SetBox(LaneBox());
    if (FTimeline) {
        FEntries = StageEntries(*FTimeline, FSettings.Lines);
        FChordPlaces = PlaceChords(*FTimeline, FEntries);
        FChords = !FTimeline->Chords.empty();
    }
    // One size per page, measured on demand by PageFontPx. The count comes from the last entry's
    // page, so it relies on the entries being in page order.
    FPageFont.assign(FEntries.empty() ? 0 : std::size_t(FEntries.back().Page) + 1, NaN);
    // No chord is taken as current, so the next Advance works out the chord in force against the
    // new marks.
    FChordIndex = -1;
    FChord.clear();
    FChordAlone = false;
}

// All entries of a page share one font size, so the text does not change size from slot to slot.
// It is measured once per page and kept until the layout is redone, as each measurement goes
// through the font metrics.
double TStagePainter::PageFontPx(int page)
{
    double& px = FPageFont[std::size_t(page)];
    if (!std::isnan(px))
        return px;
    const double h = FSize.height();
    TStageArea area;
    area.Width = FSize.width();
    area.Height = h * RowsBottom - (BodyTop() + BodyHeight() * DotsBand);
    // At a height of 1000 the limits are 45.5 and 200. At 400 the share gives only 18.2, so the
    // minimum is 24 and the maximum 80; the outer max keeps the limits in order on very low
    // windows.
    area.MinFontPx = std::max(MinFontPx, h * MinFontShare);
    area.MaxFontPx = std::max(area.MinFontPx, h * MaxFontShare);
    area.RowHeight = LineHeight + (FChords ? ChordSpace : 0);
    QFont ref(FFamily);
    ref.setPixelSize(int(RefPx));
    const QFontMetricsF metrics(ref);
    px = StagePageFontPx(FTimeline->Lines, FEntries, page, FSettings.Lines, area,
                         [&](std::string_view s) { return metrics.horizontalAdvance(Utf8(s)); }, RefPx);
    return px;
}

// Copies all that DrawEntry needs, texts and colours included, so that a worker can draw while the
// setters change the members. It runs on the caller's thread, as PageFontPx writes to the shared
// size cache.
TStagePainter::TEntrySpec TStagePainter::SpecOf(int entry, int slot)
{
    TEntrySpec spec;
    spec.Entry = entry;
    spec.Generation = FGeneration;
    spec.Band = SlotBand(slot);
    spec.Ratio = FRatio;
    spec.Family = FFamily;
    spec.Text = ToQColor(FSettings.Text);
    spec.Sung = ToQColor(FSettings.Sung);
    spec.SecondSung = ToQColor(FSettings.SecondSung);
    spec.Outline = FSettings.Outline;
    spec.ChordSpace = FChords;
    const TStageEntry& e = FEntries[std::size_t(entry)];
    spec.FontPx = PageFontPx(e.Page);
    // An entry holds a line and perhaps a partner; a negative index means there is none. Lines,
    // LineIndexes and Voices grow together and stay parallel.
    for (int line : {e.Line, e.Partner}) {
        if (line < 0)
            continue;
        spec.Lines.push_back(FTimeline->Lines[std::size_t(line)]);
        spec.LineIndexes.push_back(line);
        spec.Voices.push_back(FTimeline->LineVoice(line));
    }
    // FChordPlaces is parallel to the timeline's Chords, so c is the chord's number in both. The
    // number goes along so that Advance can find the mark of the chord in force.
    for (std::size_t c = 0; c < FChordPlaces.size(); ++c)
        if (FChordPlaces[c].Entry == entry)
            spec.Chords.push_back({int(c), FTimeline->Chords[c].Name, FChordPlaces[c].Offset});
    return spec;
}

// Reads nothing but the spec, which is what lets it run on the worker thread as well as within a
// frame. It draws on QImage, which Qt allows outside the window thread.
TStagePainter::TSlot TStagePainter::DrawEntry(const TEntrySpec& spec)
{
    TSlot slot;
    slot.Entry = spec.Entry;
    slot.Generation = spec.Generation;
    slot.Font = QFont(spec.Family);
    slot.Font.setPixelSize(std::max(1, int(spec.FontPx)));
    // The whole-number size the font really has, 47 for a wanted 47.8, so that measured widths
    // match the drawn glyphs.
    const double px = slot.Font.pixelSize();
    const QFontMetricsF metrics(slot.Font);
    const auto width = [&](std::string_view s) { return metrics.horizontalAdvance(Utf8(s)); };

    // Each line's rows at the page's size (a line too wide even at the minimum wraps).
    TStageArea area;
    area.Width = spec.Band.width();
    area.Height = std::numeric_limits<double>::max();
    // Equal limits leave the layout no other size to pick, so the page's size holds.
    area.MinFontPx = area.MaxFontPx = px;
    std::vector<TStageRow> rows;
    std::vector<int> voices;
    for (std::size_t i = 0; i < spec.Lines.size(); ++i) {
        const TStageLayout layout = LayoutStage(spec.Lines, {int(i)}, area, width, px);
        for (const TStageRow& r : layout.Rows) {
            rows.push_back(r);
            voices.push_back(spec.Voices[i]);
        }
    }

    // Example for 40 pixels and a band of 365: two rows without chords take 50 each and start
    // 132.5 below the band's top; with chords they take 74 each and start at 108.5, the text
    // another 24 lower. A block higher than its band starts at the band's top.
    const double rowHeight = px * (LineHeight + (spec.ChordSpace ? ChordSpace : 0));
    const double blockTop = spec.Band.top() + std::max(0.0, (spec.Band.height() - rowHeight * rows.size()) / 2);
    const double margin = px * ImageMargin;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TRow row;
        row.Place = rows[i];
        row.FontPx = int(px);
        // Here Place.Line still counts within spec.Lines. The text has to be fetched before the
        // next statement replaces it with the timeline's line number.
        const std::string& line = spec.Lines[std::size_t(row.Place.Line)];
        row.Place.Line = spec.LineIndexes[std::size_t(row.Place.Line)];
        row.Text = Utf8(std::string_view(line).substr(row.Place.Begin, row.Place.End - row.Place.Begin));
        const double w = metrics.horizontalAdvance(row.Text) + 2 * margin;
        const double top = blockTop + i * rowHeight + (spec.ChordSpace ? px * ChordSpace : 0);
        // The box is wider than the text by a margin on each side, for glyphs that reach beyond
        // their advance width. It starts on whole pixels so that the images are not smeared
        // between two.
        row.Box = QRectF(std::round((spec.Band.width() - w) / 2), std::round(top), std::ceil(w),
                         std::ceil(px * LineHeight));
        DrawRowImages(row.Text, slot.Font, row.Box.size(), margin, spec.Ratio, spec.Text,
                      voices[i] ? spec.SecondSung : spec.Sung, spec.Outline, row.Plain, row.Sung);
        // One place for each byte offset of the row plus its end, measured by XAt when first asked
        // for.
        row.Offsets.assign(row.Place.End - row.Place.Begin + 1, NaN);
        row.Offsets[0] = 0;
        slot.Rows.push_back(std::move(row));
    }

    // The chords over the first line's syllables, one after another where they crowd.
    QFont chordFont(spec.Family);
    chordFont.setPixelSize(std::max(1, int(px * ChordPx)));
    chordFont.setBold(true);
    const QFontMetricsF chordMetrics(chordFont);
    double lastRight = -1;
    int lastRow = -1;
    for (const TEntrySpec::TChordAt& c : spec.Chords) {
        if (spec.Lines.empty())
            break;
        // Looks for the last row of the entry's first line that begins at or before the chord. If
        // the line wraps into rows starting at bytes 0 and 18, a chord at 20 belongs to the
        // second.
        int r = -1;
        for (std::size_t i = 0; i < slot.Rows.size(); ++i)
            if (slot.Rows[i].Place.Line == spec.LineIndexes[0] && slot.Rows[i].Place.Begin <= c.Offset)
                r = int(i);
        if (r < 0)
            r = 0;
        const TRow& row = slot.Rows[std::size_t(r)];
        const std::size_t to = std::clamp(c.Offset, row.Place.Begin, row.Place.End);
        double x = row.Box.left() + margin +
                   metrics.horizontalAdvance(Utf8(std::string_view(spec.Lines[0]).substr(row.Place.Begin, to - row.Place.Begin)));
        // Keeps a gap of a fifth of the font size to the previous chord on the same row: at 40
        // pixels, if that one ends at 300, this one starts at 308 or later.
        if (r == lastRow)
            x = std::max(x, lastRight + px * 0.2);
        TChordMark mark;
        mark.Chord = c.Chord;
        mark.Name = Utf8(c.Name);
        mark.Row = r;
        mark.Box = QRectF(x, row.Box.top() - px * ChordSpace, chordMetrics.horizontalAdvance(mark.Name) + 4,
                          px * ChordSpace);
        lastRight = mark.Box.right();
        lastRow = r;
        slot.Chords.push_back(std::move(mark));
    }
    return slot;
}

// Fills a slot from the prepared entry when it is the right one, otherwise by drawing it within
// the frame; two counters record which way was taken. An empty slot also gets the current
// generation, so that Advance does not treat it as outdated again in the next frame.
void TStagePainter::ShowEntry(int slot, int entry)
{
    TSlot& s = FSlots[std::size_t(slot)];
    if (entry < 0) {
        s = TSlot();
        s.Generation = FGeneration;
        return;
    }
    if (FNextEntry.valid() && FNextIndex == entry) {
        // get() waits if the worker is still drawing, and leaves the future invalid, which tells
        // Advance that the next entry can be prepared.
        TSlot next = FNextEntry.get();
        FNextIndex = -1;
        // Drawn before a change of size, font or colours, the result no longer fits and is
        // dropped; the entry is then drawn anew below.
        if (next.Generation == FGeneration) {
            s = std::move(next);
            ++FPagesPrepared;
            return;
        }
    }
    s = DrawEntry(SpecOf(entry, slot));
    ++FPagesDrawnInFrame;
}

// Does nothing when this very entry is already prepared or in work for the current generation.
// Otherwise an older task is waited for and replaced, so at most one runs at a time.
void TStagePainter::PrepareEntry(int entry, int slot)
{
    if (entry < 0 || std::size_t(entry) >= FEntries.size() ||
        (FNextEntry.valid() && FNextIndex == entry && FNextGeneration == FGeneration))
        return;
    if (FNextEntry.valid())
        FNextEntry.wait();
    FNextIndex = entry;
    FNextGeneration = FGeneration;
    // The capture calls SpecOf here, on the calling thread, before the task starts; the worker
    // sees only its own copy.
    FNextEntry = std::async(std::launch::async, [spec = SpecOf(entry, slot)] { return DrawEntry(spec); });
}

// Gives the text's width up to a byte offset of the line, held within the row. For a row of bytes
// 10 to 25, offset 18 is measured over 8 bytes, 5 gives 0 and 40 the whole row. The whole prefix
// is measured, not letters added up, so kerning and joined letters count as drawn.
double TStagePainter::XAt(const TSlot& slot, TRow& row, std::size_t offset) const
{
    offset = std::clamp(offset, row.Place.Begin, row.Place.End) - row.Place.Begin;
    double& x = row.Offsets[offset];
    if (std::isnan(x)) {
        const std::string& line = FTimeline->Lines[std::size_t(row.Place.Line)];
        x = QFontMetricsF(slot.Font).horizontalAdvance(Utf8(std::string_view(line).substr(row.Place.Begin, offset)));
    }
    return x;
}

// Says how far a row is sung, in pixels from its text's start. A wrapped line's rows share one
// fill: XAt holds it within each row, so rows already passed are full and later ones still at 0.
double TStagePainter::FillOf(const TSlot& slot, TRow& row, const TLineFill& fill) const
{
    const std::size_t begin = row.Place.Begin, end = row.Place.End;
    if (fill.FilledEnd >= end)
        return XAt(slot, row, end);
    double x = XAt(slot, row, fill.FilledEnd);
    if (fill.PartEnd > fill.PartBegin && fill.PartBegin >= begin && fill.PartBegin < end) {
        const double from = XAt(slot, row, fill.PartBegin);
        // Within the syllable being sung the edge moves evenly: from 100 to 160 at a fraction of
        // 0.25 gives 115.
        x = from + fill.Fraction * (XAt(slot, row, fill.PartEnd) - from);
    }
    return x;
}

// ---- frames ---------------------------------------------------------------------

QRegion TStagePainter::Advance(double t)
{
    // The order below counts: the layout comes first, then the slots are brought up to date, and
    // only then the chord marks and fills, which read the slots.
    PrepareLayout();
    const QRect all(QPoint(0, 0), FSize);
    const bool timed = FTimeline && FTimeline->Timed();
    const int slotCount = int(FSlots.size());
    std::vector<int> shown(std::size_t(slotCount), -1);
    if (timed) {
        shown = ShownEntries(FEntries, slotCount, t);
    } else if (FTimeline && !FEntries.empty()) {
        // Without times the entry to start with is the first whose line is at or after
        // FUntimedTop. The search stops at the last entry, so something is shown even when none
        // is.
        int first = 0;
        while (first + 1 < int(FEntries.size()) && FEntries[std::size_t(first)].Line < FUntimedTop)
            ++first;
        for (int s = 0; s < slotCount && first + s < int(FEntries.size()); ++s)
            shown[std::size_t(s)] = first + s;
    }

    QRegion dirty;
    if (FLaneOn) {
        // The lane scrolls: all of it changes at every frame.
        FLane.Advance(t);
        // Collects the whole lane, not just a strip, into the region.
        dirty += LaneBox().toAlignedRect();
    }
    bool changed = false;
    for (int s = 0; s < slotCount; ++s) {
        const TSlot& slot = FSlots[std::size_t(s)];
        if (slot.Entry == shown[std::size_t(s)] && slot.Generation == FGeneration)
            continue;
        ShowEntry(s, shown[std::size_t(s)]);
        dirty += SlotBand(s).toAlignedRect();
        changed = true;
    }
    // Runs after a change of slots, or when no entry is waiting. With nothing shown the maximum is
    // -1, so next is 0 and nothing is prepared.
    if (timed && (changed || !FNextEntry.valid())) {
        // The entry that comes next: the one after the latest shown.
        const int next = *std::max_element(shown.begin(), shown.end()) + 1;
        if (next > 0 && next < int(FEntries.size()))
            PrepareEntry(next, FEntries[std::size_t(next)].Slot);
    }

    // With times the title stays until the first syllable starts, which needs a timed timeline to
    // have a syllable; without times it shows while the text is scrolled to its top.
    const bool title = FTimeline && (timed ? t < FTimeline->Syllables.front().StartMs : FUntimedTop == 0);
    if (title != FTitleShown) {
        FTitleShown = title;
        dirty += TitleBox().toAlignedRect();
    }

    const int dots = timed ? vendrel::CountInDots(*FTimeline, t) : 0;
    const TBreakProgress progress = timed ? BreakProgress(*FTimeline, t) : TBreakProgress{};
    // The bar is compared in whole pixels to spare repaints. On a width of 1000 it is 500 long, so
    // going from 0.5 to 0.5005 stays at pixel 250 and adds nothing to the region.
    const double barPixels = FSize.width() * BarWidth;
    if (dots != FDots || progress.Shown != FBreak.Shown ||
        std::lround(progress.Fraction * barPixels) != std::lround(FBreak.Fraction * barPixels)) {
        FDots = dots;
        dirty += DotsBox().toAlignedRect();
    }
    FBreak = progress;

    // The chord in force: drawn over its line in the sung colour, or by itself.
    int chord = -1;
    if (FTimeline) {
        const auto& c = FTimeline->Chords;
        // Finds the last chord starting at or before t, which needs the chords sorted by time. For
        // starts at 0, 2000 and 4000, t = 2500 gives 1; before the first chord the result is -1.
        chord = int(std::upper_bound(c.begin(), c.end(), t,
                                     [](double v, const TTimedChord& x) { return v < x.StartMs; }) -
                    c.begin()) - 1;
    }
    // A chord stands alone only if no slot shown has a mark for it, so the check has to follow the
    // slots' update.
    bool alone = chord >= 0;
    if (chord >= 0)
        for (const TSlot& slot : FSlots)
            for (const TChordMark& m : slot.Chords)
                alone = alone && m.Chord != chord;
    if (chord != FChordIndex || alone != FChordAlone) {
        // FChordIndex still holds the previous chord here, so both the mark losing the highlight
        // and the one gaining it are repainted. It may only be replaced after this loop.
        for (const TSlot& slot : FSlots)
            for (const TChordMark& m : slot.Chords)
                if (m.Chord == chord || m.Chord == FChordIndex)
                    dirty += m.Box.toAlignedRect();
        dirty += ChordBox().toAlignedRect();
        FChordIndex = chord;
        FChordAlone = alone;
        FChord = chord >= 0 ? Utf8(FTimeline->Chords[std::size_t(chord)].Name) : QString();
    }

    for (TSlot& slot : FSlots) {
        int lastLine = -1;
        TLineFill fill;
        for (TRow& row : slot.Rows) {
            if (!timed)
                break;
            // The rows of a wrapped line follow each other, so the line's fill is worked out once
            // and used for all of them.
            if (row.Place.Line != lastLine) {
                lastLine = row.Place.Line;
                fill = LineFill(*FTimeline, lastLine, t);
            }
            const double x = FillOf(slot, row, fill);
            // Only the strip between the old and the new edge is repainted, in whichever direction
            // the time moved.
            if (x != row.Fill) {
                dirty += StripOf(row, row.Fill, x);
                row.Fill = x;
            }
        }
    }

    // Checked last, so that slots, chord and fills are up to date even when the whole stage is
    // repainted. The flag is cleared here, so the caller has to paint the returned region or the
    // change stays unseen.
    if (FAllDirty) {
        FAllDirty = false;
        return all;
    }
    return dirty;
}

// Draws what the last Advance left, skipping parts outside the clip. The saved painter state gives
// the caller back its own clip, font, pen and render hints.
void TStagePainter::Paint(QPainter& painter, const QRect& clip) const
{
    painter.save();
    painter.setClipRect(clip);
    painter.fillRect(clip, ToQColor(FSettings.Background));
    const QColor text = ToQColor(FSettings.Text), sung = ToQColor(FSettings.Sung);
    if (FLaneOn)
        FLane.Paint(painter, clip, {text, sung, ToQColor(FSettings.Background), ToQColor(FSettings.SecondSung)});
    // Text drawn directly gets a single dark copy down and to the right, a twentieth of the font
    // size but at least one pixel away, instead of the eight copies of the row images.
    const auto outlinedText = [&](const QRectF& box, int flags, const QString& s, QColor color, double px) {
        if (FSettings.Outline) {
            const double d = std::max(1.0, px * OutlineShare * 2);
            painter.setPen(OutlineColor);
            painter.drawText(box.translated(d, d), flags, s);
        }
        painter.setPen(color);
        painter.drawText(box, flags, s);
    };

    if (FTitleShown && FTimeline && TitleBox().intersects(clip)) {
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(BodyHeight() * TitleBand * 0.45)));
        painter.setFont(f);
        const QRectF box = TitleBox();
        outlinedText(box, Qt::AlignCenter,
                     QFontMetricsF(f).elidedText(Utf8(FTimeline->Title), Qt::ElideMiddle, box.width() * 0.9), text,
                     f.pixelSize());
    }

    if (DotsBox().intersects(clip)) {
        const QRectF box = DotsBox();
        painter.setRenderHint(QPainter::Antialiasing);
        if (FDots > 0) {
            // Centres the group: at 1600 by 1000, three dots of 50 with a step of 80 start at 695
            // and end at 905, the same distance from both sides.
            const double d = FSize.height() * DotSize, step = d * 1.6;
            double x = (box.width() - (FDots - 1) * step - d) / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(sung);
            for (int i = 0; i < FDots; ++i, x += step)
                painter.drawEllipse(QRectF(x, box.center().y() - d / 2, d, d));
        } else if (FBreak.Shown) {
            // The break so far, and how many seconds are still to wait.
            const double w = box.width() * BarWidth, h = FSize.height() * BarHeight;
            const QRectF bar((box.width() - w) / 2, box.center().y() - h / 2, w, h);
            painter.setPen(QPen(text, std::max(1.0, h / 6)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bar);
            painter.fillRect(QRectF(bar.left(), bar.top(), std::round(w * FBreak.Fraction), h), sung);
            QFont f(FFamily);
            f.setPixelSize(std::max(1, int(h * 2)));
            painter.setFont(f);
            // The seconds are rounded up, so 2300 ms left reads 3 and the count does not show 0
            // before the wait is over.
            outlinedText(QRectF(bar.right() + h, box.top(), box.width() - bar.right() - h, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(std::ceil(FBreak.RemainingMs / 1000)),
                         text, f.pixelSize());
        }
    }

    if (FChordAlone && !FChord.isEmpty() && ChordBox().intersects(clip)) {
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(DotsBox().height() * 0.6)));
        f.setBold(true);
        painter.setFont(f);
        outlinedText(ChordBox(), Qt::AlignCenter, FChord, sung, f.pixelSize());
    }

    for (const TSlot& slot : FSlots) {
        const double px = slot.Font.pixelSize();
        for (const TRow& row : slot.Rows) {
            if (!row.Box.intersects(clip))
                continue;
            // An unsung row, as each row of an untimed text is, needs one image and no split.
            if (row.Fill <= 0) {
                painter.drawImage(row.Box.topLeft(), row.Plain);
                continue;
            }
            // Sung up to the fill, plain after it.
            const double split = std::min(row.Box.width(), std::round(px * ImageMargin + row.Fill));
            const double w = row.Box.width(), h = row.Box.height();
            // Target rectangles are in logical pixels, source rectangles in the image's device
            // pixels, hence FRatio. With a 40-pixel font and a fill of 74, the split is 6 + 74 =
            // 80 and the source is cut at 160 for a ratio of 2.
            painter.drawImage(QRectF(row.Box.left(), row.Box.top(), split, h), row.Sung,
                              QRectF(0, 0, split * FRatio, h * FRatio));
            painter.drawImage(QRectF(row.Box.left() + split, row.Box.top(), w - split, h), row.Plain,
                              QRectF(split * FRatio, 0, (w - split) * FRatio, h * FRatio));
        }
        if (slot.Chords.empty())
            continue;
        // The same family, size and weight as DrawEntry measured the marks with; a difference
        // would make the names miss their boxes.
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(px * ChordPx)));
        f.setBold(true);
        painter.setFont(f);
        for (const TChordMark& m : slot.Chords)
            if (m.Box.intersects(clip))
                outlinedText(m.Box, Qt::AlignLeft | Qt::AlignVCenter, m.Name, m.Chord == FChordIndex ? sung : text,
                             f.pixelSize());
    }

    if (!FNote.isEmpty() && NoteBox().intersects(clip)) {
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(FSize.height() * (1 - RowsBottom) * 0.6)));
        painter.setFont(f);
        painter.setPen(text);
        painter.drawText(NoteBox().adjusted(0, 0, -FSize.width() * 0.02, 0), Qt::AlignRight | Qt::AlignVCenter, FNote);
    }
    painter.restore();
}

// ---- what it shows --------------------------------------------------------------

const TStagePainter::TRow* TStagePainter::RowAt(int row, const TSlot** slotOf) const
{
    if (row < 0)
        return nullptr;
    // Rows are numbered through all slots from top to bottom. With slots of 2, 1 and 2 rows, row 3
    // becomes 1 after the first slot and 0 after the second, so it is the first row of the third.
    // A number past the end gives null.
    for (const TSlot& slot : FSlots) {
        if (row < int(slot.Rows.size())) {
            if (slotOf)
                *slotOf = &slot;
            return &slot.Rows[std::size_t(row)];
        }
        row -= int(slot.Rows.size());
    }
    return nullptr;
}

int TStagePainter::RowCount() const
{
    int n = 0;
    for (const TSlot& slot : FSlots)
        n += int(slot.Rows.size());
    return n;
}

double TStagePainter::RowFill(int row) const
{
    const TRow* r = RowAt(row);
    return r ? r->Fill : 0;
}

QRectF TStagePainter::RowBox(int row) const
{
    const TRow* r = RowAt(row);
    return r ? r->Box : QRectF();
}

int TStagePainter::RowLine(int row) const
{
    const TRow* r = RowAt(row);
    return r ? r->Place.Line : -1;
}

int TStagePainter::RowFontPx(int row) const
{
    const TRow* r = RowAt(row);
    return r ? r->FontPx : 0;
}

// One value per slot, -1 for an empty one, so the position in the result is the slot's number. A
// partner line is not reported.
std::vector<int> TStagePainter::SlotLines() const
{
    std::vector<int> lines;
    for (const TSlot& slot : FSlots)
        lines.push_back(slot.Entry >= 0 && std::size_t(slot.Entry) < FEntries.size()
                            ? FEntries[std::size_t(slot.Entry)].Line
                            : -1);
    return lines;
}

// The lowest line number among the slots, not the top slot's, as a later entry can stand above an
// earlier one. It is -1 when nothing is shown.
int TStagePainter::PageFirstLine() const
{
    int first = -1;
    for (int line : SlotLines())
        if (line >= 0 && (first < 0 || line < first))
            first = line;
    return first;
}

std::vector<TStagePainter::TChordShown> TStagePainter::ChordsShown() const
{
    std::vector<TChordShown> shown;
    // Adding up the rows of the slots before turns a mark's row within its slot into the numbering
    // that RowAt uses.
    int base = 0;
    for (const TSlot& slot : FSlots) {
        for (const TChordMark& m : slot.Chords)
            shown.push_back({m.Name, m.Box.left(), base + m.Row});
        base += int(slot.Rows.size());
    }
    return shown;
}

// Counts the images in the slots only; an entry still waiting in FNextEntry is not included.
std::size_t TStagePainter::ImageBytes() const
{
    std::size_t bytes = 0;
    for (const TSlot& slot : FSlots)
        for (const TRow& row : slot.Rows)
            bytes += std::size_t(row.Plain.sizeInBytes() + row.Sung.sizeInBytes());
    return bytes;
}

} // namespace vendrel
