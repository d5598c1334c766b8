#pragma once
// TLyricView: the lyric window's rich text view (LyricText), over Qt's text view.
// It holds lines of lyric text, each shown centred on a line of its own, and offers
// what the lyric window and the main window do with it: add, read, count and delete
// lines, load them from a text file, search a syllable forward, mark a range in a
// colour, and scroll by whole lines.
//
// Texts come in as the song's bytes. The view decodes them once, with one encoding
// for the whole view (lyrics/LyricEncoding.h), and searches decode the syllable the
// same way, so a syllable is found as it stands in its line. Positions and lengths
// are characters of the view's text, in which each line ends with one separator.
//
// The selection is the view's own pair of numbers (the syllable marked last), never
// painted as a selection: the marked syllable shows only by its colour. Colours are
// painted over the text, not stored in it, so marking a syllable costs no new layout
// of its line however long the line is; marks of one colour separated only by blanks
// and line ends are kept as one.
//
// No word wrap, no scroll bars, no editing. Window thread only.

#include "lyrics/LyricEncoding.h"

#include <QTextEdit>

#include <string>
#include <vector>

class QPainter;
namespace vendrel {

class TLyricView : public QTextEdit {
    Q_OBJECT

public:
    // Empty, black, centred lines.
    explicit TLyricView(QWidget* Parent = nullptr);

    // --- lines
    // No lines; the selection at 0.
    void Clear();
    // Adds Bytes as the next line, decoded in Encoding(). A CR, LF or CR LF inside
    // it breaks it into several view lines.
    void AddLine(const std::string& Bytes);
    // Takes the encoding of all Lines together, then adds each.
    void AddLines(const std::vector<std::string>& Lines);
    // Adds Lines, already UTF-8 (a song's view lines), each as one view line, and
    // takes Encoding as the one its syllables are decoded in.
    void SetShownLines(const std::vector<std::string>& Lines, vendrel::TLyricEncoding Encoding);
    int LineCount() const;
    // The text of line Index; "" outside 0..LineCount()-1.
    QString Line(int Index) const;
    // Deletes line Index; nothing outside 0..LineCount()-1.
    void DeleteLine(int Index);
    // Replaces the lines by those of a plain text file (CR LF, LF or CR end a line),
    // decoded by the file's own bytes (a byte-order mark, UTF-16 too, else
    // detection: lyrics/LyricScan.h ReadLyricTextFile). False, with the view empty,
    // when the file cannot be read (missing, a folder, a read error, over 16 MiB).
    bool LoadFromFile(const std::string& FileName);
    // The whole text, lines joined by "\n".
    QString Text() const;

    // How added lines and searched syllables are decoded (Windows-1252 after creation).
    vendrel::TLyricEncoding Encoding() const { return FEncoding; }
    void SetEncoding(vendrel::TLyricEncoding Encoding) { FEncoding = Encoding; }

    // --- search and marking
    struct TFound {
        int Start = -1;   // character position, -1 when not found
        int Length = 0;   // characters
    };
    // Bytes (decoded in Encoding()) searched case-sensitively, not as a whole word,
    // from character From to the end of the text. Crosses no line end. Empty Bytes
    // or From beyond the text: not found.
    TFound FindText(const std::string& Bytes, int From) const;
    int SelStart() const { return FSelStart; }
    int SelLength() const { return FSelLength; }
    // Clamped to the text.
    void SetSelStart(int Start) { SetSelection(Start, 0); }
    void SetSelection(int Start, int Length);
    // Colours the selected characters (until the text is cleared or a line deleted).
    void SetSelectionColor(const QColor& Color);
    // The colour of the character at Position (the text colour when it has none of
    // its own); for tests and checks.
    QColor ColorAt(int Position) const;
    // The line that holds character Position (the last line beyond the text).
    int LineFromChar(int Position) const;
    // The position of character Column of line Index in the whole text; -1 outside
    // the lines, Column clamped to the line.
    int LineStart(int Index, int Column = 0) const;

    // --- scrolling, by whole lines
    // Count lines down (positive) or up (negative), as far as the text goes.
    void ScrollLines(int Count);
    // The first line shown at the top.
    int TopLine() const;
    // Whether line Index is shown in full (top to bottom).
    bool LineVisible(int Index) const;
    // Where line Index stands in the viewport, as laid out in the fonts that show
    // its letters (a Japanese line is taller than a Latin one in the same font).
    // A line the viewport's bottom would cut is not drawn at all: no half letters.
    QRect LineRect(int Index) const;
    // On a line wider than the view: scrolls sideways so that the selected
    // characters are in the middle of the view, unless they are shown already.
    void KeepSelectionInView();
    // Whether the selected characters are shown in full across.
    bool SelectionVisibleAcross() const;

    // --- font: the lyric font's name, size in points and colour (unmarked text)
    void SetLyricFont(const QString& Name, int PointSize, const QColor& Color);

protected:
    // The text as the view draws it, then each colour's marks drawn over it.
    void paintEvent(QPaintEvent* Event) override;

private:
    struct TMark {
        int Start;
        int End;       // one past the last character
        QColor Color;
    };

    // Top of line Index in document coordinates (0 for the first line).
    int LineTop(int Index) const;
    // Whether the characters Start..End-1 are all blanks or line ends.
    bool OnlyBlanks(int Start, int End) const;
    // Draws characters Start..End-1 in Color where they lie within Shown (document
    // coordinates); Painter is translated to document coordinates.
    void PaintRange(QPainter& Painter, int Start, int End, const QColor& Color, const QRectF& Shown) const;
    void DropMarks();
    void PaintMarks(QPaintEvent* Event);
    // Paints the ground over a line that the viewport's bottom cuts.
    void HideCutLine();

    vendrel::TLyricEncoding FEncoding = vendrel::TLyricEncoding::Windows1252;
    bool FHasLines = false;   // the document's one empty block is no line until one is added
    int FSelStart = 0;
    int FSelLength = 0;
    std::vector<TMark> FMarks;   // by position, not overlapping
};

} // namespace vendrel
