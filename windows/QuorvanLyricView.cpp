#include "windows/QuorvanLyricView.h"

#include "lyrics/LyricScan.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace vendrel;

namespace {

QTextBlockFormat CentredLine()
{
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignHCenter);
    return f;
}

// Bytes as the view holds them. The characters the text document takes as block or
// frame breaks become U+FFFD, so that one line stays one line and a syllable decodes
// to exactly what its line shows.
QString ViewText(const std::string& bytes, vendrel::TLyricEncoding encoding)
{
    QString s = QString::fromStdString(vendrel::DecodeLyric(bytes, encoding));
    for (QChar& c : s)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c.unicode() == 0xFDD0 ||
            c.unicode() == 0xFDD1)
            c = QChar::ReplacementCharacter;
    return s;
}

// The view lines of one added line: it breaks at every CR, LF or CR LF pair.
std::vector<std::string> SplitAtLineEnds(const std::string& line)
{
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
                ++i;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

} // namespace

TLyricView::TLyricView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);   // nothing is undone here; a whole song's lines would only pile up
    setContextMenuPolicy(Qt::NoContextMenu);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(2);
    viewport()->setCursor(Qt::ArrowCursor);
    SetLyricFont(QStringLiteral("Arial"), 15, QColor(255, 255, 0));
    Clear();
}

void TLyricView::Clear()
{
    document()->clear();
    QTextCursor c(document());
    c.setBlockFormat(CentredLine());
    FHasLines = false;
    FSelStart = 0;
    FSelLength = 0;
    DropMarks();
    verticalScrollBar()->setValue(0);
}

void TLyricView::AddLine(const std::string& bytes)
{
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    bool first = !FHasLines;
    for (const std::string& piece : SplitAtLineEnds(bytes)) {
        if (!first)
            c.insertBlock(CentredLine(), QTextCharFormat());
        first = false;
        c.insertText(ViewText(piece, FEncoding), QTextCharFormat());
    }
    FHasLines = true;
    // Text inserted at the view's own cursor (the first line) carries it along; it
    // goes back to the start, with nothing selected, or the first showing would
    // scroll to it and paint a selection.
    if (textCursor().position() != 0 || textCursor().hasSelection()) {
        QTextCursor own(document());
        setTextCursor(own);
    }
}

void TLyricView::AddLines(const std::vector<std::string>& lines)
{
    FEncoding = vendrel::LyricEncodingOf(lines);
    for (const std::string& line : lines)
        AddLine(line);
}

void TLyricView::SetShownLines(const std::vector<std::string>& lines, vendrel::TLyricEncoding encoding)
{
    FEncoding = encoding;
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // One edit for the whole text: a song's lines are laid out once.
    c.beginEditBlock();
    for (const std::string& line : lines) {
        if (FHasLines)
            c.insertBlock(CentredLine(), QTextCharFormat());
        FHasLines = true;
        c.insertText(ViewText(line, vendrel::TLyricEncoding::Utf8), QTextCharFormat());
    }
    c.endEditBlock();
    if (textCursor().position() != 0 || textCursor().hasSelection())
        setTextCursor(QTextCursor(document()));
}

int TLyricView::LineCount() const
{
    return FHasLines ? document()->blockCount() : 0;
}

QString TLyricView::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return QString();
    return document()->findBlockByNumber(index).text();
}

void TLyricView::DeleteLine(int index)
{
    const int count = LineCount();
    if (index < 0 || index >= count)
        return;
    if (count == 1) {
        Clear();
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor c(document());
    if (index < count - 1) {   // the line and the break after it
        c.setPosition(block.position());
        c.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else {                   // the break before the last line, and the line
        c.setPosition(block.position() - 1);
        c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    DropMarks();
    SetSelection(FSelStart, FSelLength);
}

bool TLyricView::LoadFromFile(const std::string& fileName)
{
    Clear();
    vendrel::TLyricLayout text;
    if (!vendrel::ReadLyricTextFile(fileName, text))
        return false;
    SetShownLines(text.Lines, text.Encoding);
    return true;
}

QString TLyricView::Text() const
{
    return document()->toPlainText();
}

TLyricView::TFound TLyricView::FindText(const std::string& bytes, int from) const
{
    const QString needle = ViewText(bytes, FEncoding);
    from = std::max(from, 0);
    if (needle.isEmpty() || from >= document()->characterCount())
        return {};
    const QTextCursor found = document()->find(needle, from, QTextDocument::FindCaseSensitively);
    if (found.isNull())
        return {};
    return {found.selectionStart(), int(needle.size())};
}

void TLyricView::SetSelection(int start, int length)
{
    const int end = document()->characterCount() - 1;   // the last block's separator is no text
    FSelStart = std::clamp(start, 0, std::max(end, 0));
    FSelLength = std::clamp(length, 0, std::max(end - FSelStart, 0));
}

void TLyricView::SetSelectionColor(const QColor& color)
{
    if (FSelLength <= 0)
        return;
    const int start = FSelStart;
    const int end = FSelStart + FSelLength;

    // Marks wholly inside the range go; marks reaching into it are cut back.
    std::vector<TMark> marks;
    marks.reserve(FMarks.size() + 2);
    for (const TMark& m : FMarks) {
        if (m.End <= start || m.Start >= end) {
            marks.push_back(m);
            continue;
        }
        if (m.Start < start)
            marks.push_back({m.Start, start, m.Color});
        if (m.End > end)
            marks.push_back({end, m.End, m.Color});
    }
    auto at = std::lower_bound(marks.begin(), marks.end(), start,
                               [](const TMark& m, int pos) { return m.Start < pos; });
    at = marks.insert(at, {start, end, color});

    // One mark for a run of one colour broken only by blanks.
    if (at + 1 != marks.end() && (at + 1)->Color == color && OnlyBlanks(at->End, (at + 1)->Start)) {
        at->End = (at + 1)->End;
        marks.erase(at + 1);
    }
    if (at != marks.begin() && (at - 1)->Color == color && OnlyBlanks((at - 1)->End, at->Start)) {
        (at - 1)->End = at->End;
        marks.erase(at);
    }
    FMarks = std::move(marks);
    viewport()->update();
}

bool TLyricView::OnlyBlanks(int start, int end) const
{
    for (int i = start; i < end; ++i) {
        const QChar c = document()->characterAt(i);
        if (c != u' ' && c != u'\t' && c != QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

void TLyricView::DropMarks()
{
    FMarks.clear();
    viewport()->update();
}

void TLyricView::PaintRange(QPainter& painter, int start, int end, const QColor& color, const QRectF& shown) const
{
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        const QTextLayout* layout = b.layout();
        const QPointF origin = layout->position();
        if (origin.y() > shown.bottom())
            break;
        if (origin.y() + layout->boundingRect().height() < shown.top())
            continue;
        const int from = std::max(start - b.position(), 0);
        const int to = std::min(end - b.position(), b.length() - 1);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineEnd = line.textStart() + line.textLength();
            // Only the characters shown across: a long line costs no more than a short one.
            // (Right to left, as Hebrew and Arabic run, the left edge holds the later ones.)
            const int atLeft = line.xToCursor(shown.left() - origin.x());
            const int atRight = line.xToCursor(shown.right() - origin.x());
            const int firstShown = std::min(atLeft, atRight);
            const int lastShown = std::max(atLeft, atRight);
            const int a = std::max({from, line.textStart(), firstShown - 1});
            const int z = std::min({to, lineEnd, lastShown + 1});
            if (a >= z)
                continue;
            const qreal x1 = line.cursorToX(a);
            const qreal x2 = line.cursorToX(z);
            const QRectF area(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height());
            // The glyphs again in the mark's colour on a clean background; their
            // neighbours are drawn too, for the parts that reach into the area.
            painter.save();
            painter.setClipRect(area);
            painter.fillRect(area, palette().color(QPalette::Base));
            painter.setPen(color);
            const int runFrom = std::max(a - 1, line.textStart());
            const int runTo = std::min(z + 1, lineEnd);
            for (const QGlyphRun& run : line.glyphRuns(runFrom, runTo - runFrom))
                painter.drawGlyphRun(origin, run);
            painter.restore();
        }
    }
}

void TLyricView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    PaintMarks(event);
    HideCutLine();
}

void TLyricView::PaintMarks(QPaintEvent* event)
{
    if (FMarks.empty() || LineCount() == 0)
        return;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF shown = QRectF(event->rect()).translated(offset);
    // A mark that begins above the view is painted from its first line shown on.
    const int firstShown = document()->findBlockByNumber(TopLine()).position();
    QPainter painter(viewport());
    painter.translate(-offset);
    for (const TMark& m : FMarks)
        if (m.End > firstShown)
            PaintRange(painter, std::max(m.Start, firstShown), m.End, m.Color, shown);
}

void TLyricView::HideCutLine()
{
    // The first line below the top that does not fit: the view's ground over it.
    const int height = viewport()->height();
    for (int i = TopLine(); i < LineCount(); ++i) {
        const QRect r = LineRect(i);
        if (r.top() >= height)
            return;
        // The top line stays, cut or not: a window lower than a line shows what it can.
        if (r.bottom() >= height && i > TopLine()) {
            QPainter painter(viewport());
            painter.fillRect(QRect(0, r.top(), viewport()->width(), height - r.top()), palette().color(QPalette::Base));
            return;
        }
    }
}

QRect TLyricView::LineRect(int index) const
{
    if (index < 0 || index >= LineCount())
        return {};
    const QRectF r = document()->documentLayout()->blockBoundingRect(document()->findBlockByNumber(index));
    return r.toAlignedRect().translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QColor TLyricView::ColorAt(int position) const
{
    auto after = std::upper_bound(FMarks.begin(), FMarks.end(), position,
                                  [](int pos, const TMark& m) { return pos < m.Start; });
    if (after != FMarks.begin() && position < (after - 1)->End)
        return (after - 1)->Color;
    return palette().color(QPalette::Text);
}

int TLyricView::LineFromChar(int position) const
{
    const QTextBlock block = document()->findBlock(std::max(position, 0));
    return block.isValid() ? block.blockNumber() : document()->blockCount() - 1;
}

int TLyricView::LineStart(int index, int column) const
{
    if (index < 0 || index >= LineCount())
        return -1;
    const QTextBlock block = document()->findBlockByNumber(index);
    return block.position() + std::clamp(column, 0, block.length() - 1);
}

int TLyricView::LineTop(int index) const
{
    if (index <= 0)
        return 0;
    const QTextBlock block = document()->findBlockByNumber(index);
    return int(document()->documentLayout()->blockBoundingRect(block).top());
}

int TLyricView::TopLine() const
{
    // The last line whose top is at or above the view's top.
    const int value = verticalScrollBar()->value();
    int low = 0;
    int high = std::max(LineCount() - 1, 0);
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (LineTop(mid) <= value)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

void TLyricView::ScrollLines(int count)
{
    if (count == 0 || LineCount() == 0)
        return;
    // The text is laid out piece by piece while the window is idle; lay it out to
    // its end now, so that the scroll range reaches the last line.
    const int height = document()->documentLayout()->documentSize().toSize().height();
    const int maximum = std::max(0, height - viewport()->height());
    if (verticalScrollBar()->maximum() < maximum)
        verticalScrollBar()->setRange(0, maximum);
    const int target = std::clamp(TopLine() + count, 0, LineCount() - 1);
    verticalScrollBar()->setValue(LineTop(target));
}

bool TLyricView::LineVisible(int index) const
{
    if (index < 0 || index >= LineCount())
        return false;
    const QRectF r = document()->documentLayout()->blockBoundingRect(document()->findBlockByNumber(index));
    const int top = verticalScrollBar()->value();
    return r.top() >= top - 0.5 && r.bottom() <= top + viewport()->height() + 0.5;
}

void TLyricView::KeepSelectionInView()
{
    if (SelectionVisibleAcross())
        return;
    QTextCursor c(document());
    c.setPosition(FSelStart);
    const int start = cursorRect(c).left();
    c.setPosition(FSelStart + FSelLength);
    const int end = cursorRect(c).right();
    const int left = std::min(start, end);
    const int right = std::max(start, end);
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + (left + right) / 2 - viewport()->width() / 2);
}

bool TLyricView::SelectionVisibleAcross() const
{
    QTextCursor c(document());
    c.setPosition(FSelStart);
    const int start = cursorRect(c).left();
    c.setPosition(FSelStart + FSelLength);
    const int end = cursorRect(c).right();
    // Right to left the syllable's start is its right edge.
    return std::min(start, end) >= 0 && std::max(start, end) <= viewport()->width();
}

void TLyricView::SetLyricFont(const QString& name, int pointSize, const QColor& color)
{
    QFont f(name);
    if (pointSize > 0)
        f.setPointSize(pointSize);
    setFont(f);
    document()->setDefaultFont(f);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}
