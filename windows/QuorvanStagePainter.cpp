#include "windows/QuorvanStagePainter.h"

#include "widgets/Colors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

using namespace vendrel;

namespace {

constexpr double RefPx = 100;           // the font size text widths are measured at
constexpr double TitleBand = 0.12;      // of the height: the title at the top
constexpr double DotsBand = 0.22;       // the count-in's dots below it, down to here
constexpr double RowsBottom = 0.95;     // the rows' block ends here
constexpr double LineHeight = 1.25;     // one line of text, in font pixels
constexpr double ChordSpace = 0.6;      // room for the chord above a row, in font pixels
constexpr double ChordPx = 0.5;         // the chord's size, of the rows' font size
constexpr double ImageMargin = 0.15;    // room beside the text in its images (overhangs), font pixels
constexpr double MinFontShare = 1.0 / 22;  // the readable minimum, of the height
constexpr double MinFontPx = 24;
constexpr double MaxFontShare = 0.2;    // the largest size, of the height
constexpr double DotSize = 0.05;        // a count-in dot's diameter, of the height
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QImage TextImage(const QString& text, const QFont& font, QColor color, QSizeF size, double x, qreal ratio)
{
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(x, 0, size.width() - x, size.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

} // namespace

TStagePainter::TStagePainter()
{
    FPage.Font = QFont(FFamily);
    FPage.Font.setPixelSize(int(MinFontPx));
}

TStagePainter::~TStagePainter()
{
    if (FNextPage.valid())
        FNextPage.wait();
}

void TStagePainter::Invalidate()
{
    ++FGeneration;
    FPage.First = -1;
    FAllDirty = true;
}

void TStagePainter::SetTimeline(const TLyricTimeline* timeline)
{
    FTimeline = timeline;
    FUntimedTop = 0;
    Invalidate();
}

void TStagePainter::SetSettings(const TLyricStageSettings& settings)
{
    const TLyricStageSettings s = Normalised(settings);
    if (s == FSettings)
        return;
    const bool pageChanges = s.Lines != FSettings.Lines || s.Text != FSettings.Text || s.Sung != FSettings.Sung;
    FSettings = s;
    if (pageChanges)
        Invalidate();
    FAllDirty = true;
}

void TStagePainter::SetFontFamily(const QString& family)
{
    if (family == FFamily)
        return;
    FFamily = family;
    Invalidate();
}

void TStagePainter::SetSize(QSize size, qreal ratio)
{
    if (size == FSize && ratio == FRatio)
        return;
    FSize = size;
    FRatio = ratio > 0 ? ratio : 1.0;
    Invalidate();
}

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

// ---- geometry -------------------------------------------------------------------

QRectF TStagePainter::TitleBox() const
{
    return QRectF(0, 0, FSize.width(), FSize.height() * TitleBand);
}

QRectF TStagePainter::DotsBox() const
{
    const double h = FSize.height();
    return QRectF(0, h * TitleBand, FSize.width(), h * (DotsBand - TitleBand));
}

QRectF TStagePainter::ChordBox() const
{
    if (FPage.Rows.empty())
        return {};
    const double px = FPage.Font.pixelSize();
    return QRectF(0, FPage.Rows.front().Box.top() - px * ChordSpace, FSize.width(), px * ChordSpace);
}

QRectF TStagePainter::NoteBox() const
{
    const double h = FSize.height();
    return QRectF(0, h * RowsBottom, FSize.width(), h * (1 - RowsBottom));
}

QRect TStagePainter::StripOf(const TRow& row, double from, double to) const
{
    const double x = row.Box.left() + FPage.Font.pixelSize() * ImageMargin;
    const double left = x + std::min(from, to), right = x + std::max(from, to);
    return QRectF(left - 1, row.Box.top(), right - left + 2, row.Box.height()).toAlignedRect();
}

// ---- the page -------------------------------------------------------------------

TStagePainter::TPageSpec TStagePainter::SpecOf(int first) const
{
    TPageSpec spec;
    spec.First = first;
    spec.Generation = FGeneration;
    spec.Size = FSize;
    spec.Ratio = FRatio;
    spec.Family = FFamily;
    spec.Text = ToQColor(FSettings.Text);
    spec.Sung = ToQColor(FSettings.Sung);
    if (!FTimeline)
        return spec;
    spec.Chords = FTimeline->ShowChords && !FTimeline->Chords.empty();
    spec.LineIndexes = PageLines(*FTimeline, first, FSettings.Lines);
    for (int line : spec.LineIndexes)
        spec.Lines.push_back(FTimeline->Lines[line]);
    return spec;
}

TStagePainter::TPage TStagePainter::DrawPage(const TPageSpec& spec)
{
    TPage page;
    page.First = spec.First;
    page.Generation = spec.Generation;
    const double h = spec.Size.height();

    TStageArea area;
    area.Width = spec.Size.width();
    area.Height = h * (RowsBottom - DotsBand);
    area.MinFontPx = std::max(MinFontPx, h * MinFontShare);
    area.MaxFontPx = std::max(area.MinFontPx, h * MaxFontShare);
    area.RowHeight = LineHeight + (spec.Chords ? ChordSpace : 0);
    QFont ref(spec.Family);
    ref.setPixelSize(int(RefPx));
    const QFontMetricsF refMetrics(ref);
    std::vector<int> shown(spec.Lines.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i] = int(i);
    const TStageLayout layout = LayoutStage(
        spec.Lines, shown, area, [&](std::string_view s) { return refMetrics.horizontalAdvance(Utf8(s)); }, RefPx);

    page.Font = QFont(spec.Family);
    page.Font.setPixelSize(std::max(1, int(layout.FontPx)));
    const double px = page.Font.pixelSize();
    const QFontMetricsF metrics(page.Font);
    const double rowHeight = px * area.RowHeight;
    const double rowsTop = h * DotsBand + std::max(0.0, (area.Height - rowHeight * layout.Rows.size()) / 2);
    const double margin = px * ImageMargin;

    for (std::size_t i = 0; i < layout.Rows.size(); ++i) {
        TRow row;
        row.Place = layout.Rows[i];
        const std::string& line = spec.Lines[row.Place.Line];
        row.Place.Line = spec.LineIndexes[row.Place.Line];
        row.Text = Utf8(std::string_view(line).substr(row.Place.Begin, row.Place.End - row.Place.Begin));
        const double width = metrics.horizontalAdvance(row.Text) + 2 * margin;
        const double top = rowsTop + i * rowHeight + (spec.Chords ? px * ChordSpace : 0);
        row.Box = QRectF(std::round((spec.Size.width() - width) / 2), std::round(top), std::ceil(width),
                         std::ceil(px * LineHeight));
        row.Plain = TextImage(row.Text, page.Font, spec.Text, row.Box.size(), margin, spec.Ratio);
        // The same coverage in the sung colour: no second pass over the glyphs.
        row.Sung = row.Plain;
        {
            QPainter p(&row.Sung);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(QPointF(0, 0), row.Box.size()), spec.Sung);
        }
        row.Offsets.assign(row.Place.End - row.Place.Begin + 1, NaN);
        row.Offsets[0] = 0;
        page.Rows.push_back(std::move(row));
    }
    return page;
}

void TStagePainter::ShowPage(int first)
{
    if (FNextPage.valid() && FNextFirst == first) {
        TPage next = FNextPage.get();
        if (next.Generation == FGeneration) {
            FPage = std::move(next);
            ++FPagesPrepared;
            return;
        }
    }
    FPage = DrawPage(SpecOf(first));
    ++FPagesDrawnInFrame;
}

void TStagePainter::PrepareNextPage()
{
    if (!FTimeline || !FTimeline->Timed() || FPage.First < 0)
        return;
    // The page after this one starts at the line of the first syllable after this
    // page's first line.
    int next = -1;
    for (const TTimedSyllable& s : FTimeline->Syllables)
        if (s.Line > FPage.First) {
            next = s.Line;
            break;
        }
    if (next < 0 || (FNextPage.valid() && FNextFirst == next))
        return;
    if (FNextPage.valid())
        FNextPage.wait();
    FNextFirst = next;
    FNextPage = std::async(std::launch::async, [spec = SpecOf(next)] { return DrawPage(spec); });
}

double TStagePainter::XAt(TRow& row, std::size_t offset) const
{
    offset = std::clamp(offset, row.Place.Begin, row.Place.End) - row.Place.Begin;
    double& x = row.Offsets[offset];
    if (std::isnan(x)) {
        const std::string& line = FTimeline->Lines[row.Place.Line];
        x = QFontMetricsF(FPage.Font).horizontalAdvance(Utf8(std::string_view(line).substr(row.Place.Begin, offset)));
    }
    return x;
}

double TStagePainter::FillOf(TRow& row, const TLineFill& fill) const
{
    const std::size_t begin = row.Place.Begin, end = row.Place.End;
    if (fill.FilledEnd >= end)
        return XAt(row, end);
    double x = XAt(row, fill.FilledEnd);
    if (fill.PartEnd > fill.PartBegin && fill.PartBegin >= begin && fill.PartBegin < end) {
        const double from = XAt(row, fill.PartBegin);
        x = from + fill.Fraction * (XAt(row, fill.PartEnd) - from);
    }
    return x;
}

// ---- frames ---------------------------------------------------------------------

QRegion TStagePainter::Advance(double t)
{
    const QRect all(QPoint(0, 0), FSize);
    const bool timed = FTimeline && FTimeline->Timed();
    const int first = !FTimeline ? -1 : timed ? PageLine(*FTimeline, t) : FUntimedTop;
    QRegion dirty;
    if (first != FPage.First || FPage.Generation != FGeneration) {
        ShowPage(first);
        FAllDirty = true;
        PrepareNextPage();
    }

    const bool title = FTimeline && (timed ? t < FTimeline->Syllables.front().StartMs : FUntimedTop == 0);
    if (title != FTitleShown) {
        FTitleShown = title;
        dirty += TitleBox().toAlignedRect();
    }

    const int dots = timed ? vendrel::CountInDots(*FTimeline, t) : 0;
    if (dots != FDots) {
        FDots = dots;
        dirty += DotsBox().toAlignedRect();
    }

    const TTimedChord* chord = FTimeline ? ChordAt(*FTimeline, t) : nullptr;
    const QString chordName = chord ? Utf8(chord->Name) : QString();
    if (chordName != FChord) {
        FChord = chordName;
        dirty += ChordBox().toAlignedRect();
    }

    int lastLine = -1;
    TLineFill fill;
    for (TRow& row : FPage.Rows) {
        if (!timed)
            break;
        if (row.Place.Line != lastLine) {
            lastLine = row.Place.Line;
            fill = LineFill(*FTimeline, lastLine, t);
        }
        const double x = FillOf(row, fill);
        if (x != row.Fill) {
            dirty += StripOf(row, row.Fill, x);
            row.Fill = x;
        }
    }

    if (FAllDirty) {
        FAllDirty = false;
        return all;
    }
    return dirty;
}

void TStagePainter::Paint(QPainter& painter, const QRect& clip) const
{
    painter.save();
    painter.setClipRect(clip);
    painter.fillRect(clip, ToQColor(FSettings.Background));
    const QColor text = ToQColor(FSettings.Text), sung = ToQColor(FSettings.Sung);
    const double px = FPage.Font.pixelSize();

    if (FTitleShown && FTimeline && TitleBox().intersects(clip)) {
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(FSize.height() * TitleBand * 0.45)));
        painter.setFont(f);
        painter.setPen(text);
        const QRectF box = TitleBox();
        painter.drawText(box, Qt::AlignCenter,
                         QFontMetricsF(f).elidedText(Utf8(FTimeline->Title), Qt::ElideMiddle, box.width() * 0.9));
    }

    if (FDots > 0 && DotsBox().intersects(clip)) {
        const QRectF box = DotsBox();
        const double d = FSize.height() * DotSize, step = d * 1.6;
        double x = (box.width() - (FDots - 1) * step - d) / 2;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(sung);
        for (int i = 0; i < FDots; ++i, x += step)
            painter.drawEllipse(QRectF(x, box.center().y() - d / 2, d, d));
    }

    if (!FChord.isEmpty() && ChordBox().intersects(clip)) {
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(px * ChordPx)));
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(sung);
        painter.drawText(ChordBox(), Qt::AlignCenter, FChord);
    }

    for (const TRow& row : FPage.Rows) {
        if (!row.Box.intersects(clip))
            continue;
        if (row.Fill <= 0) {
            painter.drawImage(row.Box.topLeft(), row.Plain);
            continue;
        }
        // Sung up to the fill, plain after it.
        const double split = std::min(row.Box.width(), std::round(px * ImageMargin + row.Fill));
        const double w = row.Box.width(), h = row.Box.height();
        painter.drawImage(QRectF(row.Box.left(), row.Box.top(), split, h), row.Sung,
                          QRectF(0, 0, split * FRatio, h * FRatio));
        painter.drawImage(QRectF(row.Box.left() + split, row.Box.top(), w - split, h), row.Plain,
                          QRectF(split * FRatio, 0, (w - split) * FRatio, h * FRatio));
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

double TStagePainter::RowFill(int row) const
{
    return row >= 0 && row < RowCount() ? FPage.Rows[row].Fill : 0;
}
