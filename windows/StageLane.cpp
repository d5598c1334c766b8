/*
 * Draws the melody as a lane of bars moving past a now line, with syllables, the sung pitch and a
 * score. The setters store an input and call Refit, which works out the key range, the view and
 * the label font. Advance then computes the bars for one moment, and Paint draws what Advance
 * left, so a changed input reaches the bars with the next Advance. The timeline is kept as a
 * pointer and read again later, so it must stay alive until another is set.
 */
#include "windows/StageLane.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

constexpr double LabelRows = 1.1;     // a label's size, in lane rows
constexpr double MinLabelPx = 12;
constexpr double NowLinePx = 3;
constexpr double SideMargin = 0.02;   // of the width, left and right
constexpr double RoomAbove = 1.6;     // rows over the top bar for its label

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QColor WithAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

void TStageLane::SetTimeline(const TLyricTimeline* timeline)
{
    FTimeline = timeline;
    FLabels.clear();
    // Old bars carry note numbers of the old melody, which Paint would use as indexes into the new
    // labels.
    FBars.clear();
    if (timeline) {
        FLabels.reserve(timeline->Melody.size());
        for (const TTimedNote& n : timeline->Melody) {
            QString label;
            if (n.Syllable >= 0 && std::size_t(n.Syllable) < timeline->Syllables.size()) {
                const TTimedSyllable& s = timeline->Syllables[std::size_t(n.Syllable)];
                if (s.Line >= 0 && std::size_t(s.Line) < timeline->Lines.size()) {
                    const std::string& line = timeline->Lines[std::size_t(s.Line)];
                    // Begin and End are byte offsets into the UTF-8 line, End not included: 6 and
                    // 11 in "Hello world" give "world". The test keeps substr from throwing on a
                    // start past the end.
                    if (s.Begin <= s.End && s.End <= line.size())
                        label = Utf8(std::string_view(line).substr(s.Begin, s.End - s.Begin)).trimmed();
                }
            }
            // Pushed even when empty, so that label i always belongs to melody note i.
            FLabels.push_back(label);
        }
    }
    Refit();
}

void TStageLane::SetBox(const QRectF& box)
{
    if (box == FBox)
        return;
    FBox = box;
    Refit();
}

void TStageLane::SetFontFamily(const QString& family)
{
    FFamily = family;
    Refit();
}

void TStageLane::SetTranspose(int semitones)
{
    if (semitones == FTranspose)
        return;
    FTranspose = semitones;
    Refit();
}

void TStageLane::Refit()
{
    // Without a timeline an empty melody goes in, so the view and the font are set all the same.
    FRange = LaneRange(FTimeline ? FTimeline->Melody : std::vector<TTimedNote>{}, FTranspose);
    // Room above the top row for its label; the rows share the rest.
    const double rows = FRange.Rows() + RoomAbove;
    // With 12 rows and a box 136 px high, a row is 136 / 13.6 = 10 px. The view then starts 16 px
    // down and is 120 px high.
    const double row = FBox.height() / rows;
    FView.Left = FBox.left() + FBox.width() * SideMargin;
    FView.Width = FBox.width() * (1 - 2 * SideMargin);
    FView.Top = FBox.top() + row * RoomAbove;
    FView.Height = row * FRange.Rows();
    FFont = QFont(FFamily);
    // A row of 20 px gives a 22 px font; one of 10 px would give 11 and is raised to 12.
    FFont.setPixelSize(std::max(1, int(std::max(MinLabelPx, row * LabelRows))));
}

QString TStageLane::Label(int note) const
{
    return note >= 0 && std::size_t(note) < FLabels.size() ? FLabels[std::size_t(note)] : QString();
}

void TStageLane::Advance(double t)
{
    // Kept for Paint, which places the sung pitch by the same moment as the bars.
    FT = t;
    if (!HasMelody()) {
        FBars.clear();
        return;
    }
    LaneBars(FTimeline->Melody, t, FTranspose, FView, FRange, FBars);
}

void TStageLane::Paint(QPainter& painter, const QRect& clip, const TColours& colours) const
{
    if (!HasMelody() || !FBox.intersects(clip))
        return;
    painter.save();
    painter.setClipRect(FBox.toAlignedRect().intersected(clip));
    painter.setRenderHint(QPainter::Antialiasing);

    // A faint line at every C, so the eye finds the octaves.
    const double row = LaneRowHeight(FView, FRange);
    painter.setPen(QPen(WithAlpha(colours.Text, 40), 1));
    for (int key = FRange.Low; key <= FRange.High; ++key)
        if (key % 12 == 0) {
            const double y = LaneY(FView, FRange, key);
            painter.drawLine(QPointF(FBox.left(), y), QPointF(FBox.right(), y));
        }

    const double now = FView.NowX();
    const double radius = std::min(row / 3, 6.0);
    painter.setFont(FFont);
    for (const TLaneBar& b : FBars) {
        // A tenth of the row stays free above and below, and a very short note is still 1 px wide.
        const QRectF bar(b.Left, b.Top + row * 0.1, std::max(1.0, b.Right - b.Left), row * 0.8);
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        painter.fillPath(path, WithAlpha(colours.Text, 150));
        if (b.Left < now) {
            // What is sung already, up to the now line.
            painter.save();
            // Clipping the same path keeps the bar's rounded ends, which a narrower bar would
            // lose. IntersectClip holds the drawing inside the lane's own clip, and the restore
            // below brings that back.
            painter.setClipRect(QRectF(bar.left(), bar.top(), now - bar.left(), bar.height()), Qt::IntersectClip);
            painter.fillPath(path, colours.Sung);
            painter.restore();
        }
        const QString& label = FLabels[std::size_t(b.Note)];
        if (!label.isEmpty()) {
            // The right end does not count, so where one bar ends and the next begins only the
            // next label is lit.
            painter.setPen(b.Left <= now && now < b.Right ? colours.Sung : colours.Text);
            // As wide as the view, not the bar, so a long syllable over a short note is not cut
            // off.
            painter.drawText(QRectF(b.Left, bar.top() - FFont.pixelSize() * 1.2, FView.Width, FFont.pixelSize() * 1.2),
                             Qt::AlignLeft | Qt::AlignBottom, label);
        }
    }

    if (FTrace && !FTrace->empty()) {
        // The sung pitch as short strokes between voiced hops next to each other.
        const double from = FT - FView.BehindMs(), to = FT;
        // The binary search needs the trace in rising order of Ms. It skips what has already left
        // the lane on the left.
        const auto first = std::lower_bound(FTrace->begin(), FTrace->end(), from,
                                            [](const TSungPitch& p, double ms) { return p.Ms < ms; });
        painter.setPen(QPen(colours.Trace, std::max(2.0, row / 4), Qt::SolidLine, Qt::RoundCap));
        const TSungPitch* last = nullptr;
        QPointF lastAt;
        for (auto i = first; i != FTrace->end() && i->Ms <= to; ++i) {
            // A gap in the voice also breaks the stroke, so the next voiced hop starts afresh.
            if (!i->Voiced) {
                last = nullptr;
                continue;
            }
            double key = i->Key;
            // Moves the voice by octaves into the lane, so someone singing an octave lower is
            // still seen on the melody: with a range of 60..72, key 50 is drawn at 62 and key 73
            // at 61.
            while (key < FRange.Low - 0.5)
                key += 12;
            while (key > FRange.High + 0.5)
                key -= 12;
            const QPointF at(LaneX(FView, FT, i->Ms), LaneY(FView, FRange, key));
            // Joined only when less than 60 ms and three rows apart. A voice rising from 72.4 to
            // 72.6 in that range folds to 60.6, and a line between the two would cross the whole
            // lane; a dot is drawn instead.
            if (last && i->Ms - last->Ms < 60 && std::abs(at.y() - lastAt.y()) < row * 3)
                painter.drawLine(lastAt, at);
            else
                painter.drawPoint(at);
            last = &*i;
            lastAt = at;
        }
    }

    // Drawn after the bars and the trace, so it stays visible across them.
    painter.setPen(QPen(colours.Sung, NowLinePx));
    painter.drawLine(QPointF(now, FBox.top()), QPointF(now, FBox.bottom()));

    // A negative score means none to show; 0 is shown.
    if (FScore >= 0) {
        QFont f(FFamily);
        f.setPixelSize(std::max(1, int(FBox.height() * 0.3)));
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(colours.Sung);
        painter.drawText(FBox.adjusted(0, 0, -FBox.width() * SideMargin, 0), Qt::AlignRight | Qt::AlignVCenter,
                         QCoreApplication::translate("vendrel::TStageLane", "Score %1").arg(FScore));
    }
    painter.restore();
}

} // namespace vendrel
