// The lyric window: its lines from a song, the marking of captured syllables, the
// scrolling that keeps the sung line in view, the chord line, its place in the
// settings, the keys and the mouse. Driven by a scripted capture instead of a player.

#include "windows/QuorvanShowLyricSoloPlayer.h"

#include "windows/LyricFormSettingsFile.h"

#include "common/Exceptions.h"
#include "support/MessageBoxRecorder.h"
#include "support/MidiBuilder.h"

#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QScrollBar>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

using namespace vendrel;

using namespace testmidi;

namespace {

const QColor Unsung(0, 160, 255);
// The marks the window derives from the text's colour.
const QColor Sung = vendrel::LyricMarkColors(Unsung, Qt::black).Sung;
const QColor Current = vendrel::LyricMarkColors(Unsung, Qt::black).Current;

// Stands in for the player: the texts its iterator has captured.
struct ScriptedCapture {
    std::string Lyric;
    std::string Chord;
};

// A lyric window over a song file written from tracks, with a scripted capture and
// a place kept in memory.
struct LyricWindow {
    // ByPosition: the window also reads the player's position (Tick) and marks by it.
    explicit LyricWindow(const Bytes& song, const char* name = "song.mid", bool byPosition = false) : File(name, song)
    {
        TLyricFormLinks links;
        links.MidiFileName = [this] { return File.Name(); };
        links.ReadCapture = [this](std::string& l, std::string& c) {
            l = Capture.Lyric;
            c = Capture.Chord;
        };
        if (byPosition)
            links.Position = [this] { return Tick; };
        links.Settings = &Place;
        Form = std::make_unique<TShowLyricForm>(nullptr, links);
        Form->SetLyricFont("Arial", 15, vendrel::ToColor24(Unsung));
    }

    // What InitShowLyric does for a song with its own lyric: load, show, start at the top.
    void LoadAndShow()
    {
        Form->LoadLyrics();
        Form->LineChanges = 0;
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }

    // One tick of the lyric timer with Lyric captured.
    void Sing(const std::string& lyric)
    {
        Capture.Lyric = lyric;
        Form->FocusTimerTick();
    }

    QStringList Lines() const
    {
        QStringList out;
        for (int i = 0; i < Form->LyricText->LineCount(); ++i)
            out << Form->LyricText->Line(i);
        return out;
    }

    // The marked range as text.
    QString Marked() const
    {
        const TLyricView* v = Form->LyricText;
        return v->Text().mid(v->SelStart(), v->SelLength());
    }

    TempFile File;
    ScriptedCapture Capture;
    int32_t Tick = 0;
    TMemoryLyricFormSettings Place;
    std::unique_ptr<TShowLyricForm> Form;
};

Bytes LyricSong(const std::vector<std::string>& syllables, const std::vector<Bytes>& metaFirst = {})
{
    Track t;
    for (const Bytes& chord : metaFirst)
        t.Meta(0, 0x7F, chord);
    for (const std::string& s : syllables)
        t.Lyric(48, s);
    t.NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    return Smf(0, 96, {t});
}

// Colour of each character of line Index but the blanks, which show no colour.
QList<QColor> LineColors(const TLyricView& view, int index)
{
    QList<QColor> colors;
    int start = 0;
    for (int i = 0; i < index; ++i)
        start += view.Line(i).size() + 1;
    const QString line = view.Line(index);
    for (int i = 0; i < line.size(); ++i)
        if (line[i] != u' ')
            colors << view.ColorAt(start + i);
    return colors;
}

QList<QColor> Repeat(const QColor& c, int n) { return QList<QColor>(n, c); }

// What the characters From..To of View show in Image (the view's viewport grabbed),
// by the colour most of their inked pixels have.
QString InkOf(const TLyricView& view, const QImage& image, int from, int to)
{
    QTextCursor c(view.document());
    c.setPosition(from);
    const QRect a = view.cursorRect(c);
    c.setPosition(to);
    const QRect r = view.cursorRect(c);
    // Right to left the range's first character stands at its right end.
    const int left = std::min(a.left(), r.left());
    const int right = std::max(a.left(), r.left());
    // Only pixels inked in full count (the edges blend into the black ground).
    const auto near = [](const QColor& k, const QColor& c) {
        return std::abs(k.red() - c.red()) + std::abs(k.green() - c.green()) + std::abs(k.blue() - c.blue()) < 30;
    };
    int sung = 0, current = 0, unsung = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = left + 1; x < right; ++x) {
            const QColor k = image.pixelColor(x, y);
            if (near(k, Current))
                ++current;
            else if (near(k, Sung))
                ++sung;
            else if (near(k, Unsung))
                ++unsung;
        }
    if (current > sung && current > unsung)
        return QString("current");
    if (sung > unsung)
        return QString("sung");
    return unsung > 0 ? QString("unsung") : QString("nothing");
}

} // namespace

class TestShowLyricForm : public QObject {
    Q_OBJECT

private slots:
    void hasTheWindowsLayout();
    void showsTheLinesOfEachSource_data();
    void showsTheLinesOfEachSource();
    void marksSungAndCurrentInTheirColours();
    void theMarkStandsOutFromTheTextWhateverItsColour_data();
    void theMarkStandsOutFromTheTextWhateverItsColour();
    void paintsTheMarksInTheirColours();
    void paintsTheMarksOfRightToLeftLines();
    void findsARepeatedSyllableAtItsNextOccurrence();
    void searchesSyllablesWithoutSlashesAndBackslashes_data();
    void searchesSyllablesWithoutSlashesAndBackslashes();
    void anUnmatchedSyllableChangesNothing();
    void anUnchangedCaptureMarksNothingAgain();
    void aHiddenWindowMarksNothing();
    void decodesWindows1252AndFindsItsSyllables();
    void scrollingKeepsTheSungLineSecondFromTheTop();
    void upAndDownKeysScrollOneLine();
    void chordLineWithTheCuePoint();
    void chordLineHiddenWithoutTheCuePoint();
    void placeFromTheSettings_data();
    void placeFromTheSettings();
    void defaultPlaceTakesTheOwnersWidth_data();
    void defaultPlaceTakesTheOwnersWidth();
    void showingAgainStartsTheSearchFromTheTop();
    void theSungLineStaysSecondFromTheTopOverShowsAndJumps();
    void theContextMenuChoosesTheEncoding();
    void draggingByTheTextMovesTheWindow();
    void textFileLines();
    void aTextFileThatCannotBeReadLeavesTheViewEmpty();
    void aReadingErrorAbandonsTheLoad();
    void longLinesAndManySyllablesStayCorrect();
    void aSecondVoiceHasItsOwnLineAndTheMarkFollowsTheFirst();
    void markingTheNextSyllableIsAMenuTickKeptInTheSettings();
    void noLineIsShownCutInHalf_data();
    void noLineIsShownCutInHalf();
};

void TestShowLyricForm::hasTheWindowsLayout()
{
    LyricWindow w(LyricSong({"la\r"}));
    TShowLyricForm& f = *w.Form;
    QCOMPARE(f.windowTitle(), QString("Lyric"));
    QCOMPARE(f.size(), QSize(536, 249));
    QVERIFY(f.windowFlags() & Qt::Tool);
    QVERIFY(!(f.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!f.isVisible());
    QVERIFY(!f.SyllableTimer->Enabled());
    QCOMPARE(f.SyllableTimer->Interval(), 10);
    QCOMPARE(f.ChordLabel->text(), QString("    "));
    QCOMPARE(f.ChordLabel->height(), 27);
    QCOMPARE(f.ChordLabel->font().pixelSize(), 24);
    QCOMPARE(f.LyricText->lineWrapMode(), QTextEdit::NoWrap);
    QCOMPARE(f.LyricText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.LyricText->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.LyricText->palette().color(QPalette::Base), QColor(Qt::black));
    QVERIFY(f.LyricText->isReadOnly());
}

void TestShowLyricForm::showsTheLinesOfEachSource_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<QStringList>("lines");
    auto bytes = [](const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), b.size()); };

    QTest::newRow("lyric events, CR ends a line, the last line kept")
        << bytes(LyricSong({"Hel", "lo\r", "world"})) << QStringList{"Hello", "world"};
    QTest::newRow("lyric events, LF ends a line")
        << bytes(LyricSong({"Twin", "kle\n", "star\r\n", "\n"})) << QStringList{"Twinkle", "star", ""};
    Track text;
    text.TextEvent(0, "@Title").TextEvent(0, "\\Twin").TextEvent(48, "kle ").TextEvent(48, "/Lit")
        .TextEvent(48, "tle ").TextEvent(48, "\\How ").End();
    QTest::newRow("text events") << bytes(Smf(0, 96, {text}))
                                 << QStringList{"Twinkle ", "Little ", "", "How "};
    Track none;
    none.NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    QTest::newRow("neither") << bytes(Smf(0, 96, {none})) << QStringList{};
}

void TestShowLyricForm::showsTheLinesOfEachSource()
{
    QFETCH(QByteArray, song);
    QFETCH(QStringList, lines);
    LyricWindow w(Bytes(song.begin(), song.end()));
    w.Form->LoadLyrics();
    QCOMPARE(w.Lines(), lines);
}

void TestShowLyricForm::marksSungAndCurrentInTheirColours()
{
    LyricWindow w(LyricSong({"Hel", "lo\r", "world"}));
    w.LoadAndShow();
    TLyricView& v = *w.Form->LyricText;

    w.Sing("Hel");
    QCOMPARE(w.Marked(), QString("Hel"));
    QCOMPARE(LineColors(v, 0), Repeat(Current, 3) + Repeat(Unsung, 2));

    w.Sing("lo");
    QCOMPARE(w.Marked(), QString("lo"));
    QCOMPARE(LineColors(v, 0), Repeat(Sung, 3) + Repeat(Current, 2));
    QCOMPARE(LineColors(v, 1), Repeat(Unsung, 5));

    w.Sing("world");
    QCOMPARE(LineColors(v, 0), Repeat(Sung, 5));
    QCOMPARE(LineColors(v, 1), Repeat(Current, 5));
    QCOMPARE(w.Form->CurrentLine, 1);
    QCOMPARE(w.Form->PreviousLine, 0);
    QVERIFY(w.Form->LyricText->hasFocus() || !QGuiApplication::focusWindow());
}

void TestShowLyricForm::theMarkStandsOutFromTheTextWhateverItsColour_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<double>("least");   // the contrast the mark reaches against the text
    QTest::newRow("the default yellow") << QColor(255, 255, 0) << 3.0;
    QTest::newRow("white") << QColor(255, 255, 255) << 3.0;
    QTest::newRow("green") << QColor(0, 255, 0) << 3.0;
    QTest::newRow("grey") << QColor(128, 128, 128) << 3.0;
    QTest::newRow("dark blue") << QColor(0, 0, 160) << 3.0;
    // A middle brightness leaves no bright mark 3:1 away; the nearest one is taken.
    QTest::newRow("sky blue") << QColor(0, 160, 255) << 2.5;
}

void TestShowLyricForm::theMarkStandsOutFromTheTextWhateverItsColour()
{
    QFETCH(QColor, text);
    QFETCH(double, least);
    const vendrel::TLyricMarkColors m = vendrel::LyricMarkColors(text, Qt::black);
    QVERIFY2(vendrel::ContrastRatio(m.Current, text) >= least,
             qPrintable(QString("mark %1 on text %2: %3").arg(m.Current.name(), text.name())
                            .arg(vendrel::ContrastRatio(m.Current, text))));
    // Readable on the black view, the sung text as well, and sung text is not
    // mistaken for text to come.
    QVERIFY(vendrel::ContrastRatio(m.Current, Qt::black) >= 3.0);
    QVERIFY(vendrel::ContrastRatio(m.Sung, Qt::black) >= 3.0);
    QVERIFY2(vendrel::ContrastRatio(m.Sung, text) >= 1.5, qPrintable(m.Sung.name()));

    // The window marks in them, taken from its font's colour.
    LyricWindow w(LyricSong({"la ", "li\r"}));
    w.Form->SetLyricFont("Arial", 15, vendrel::ToColor24(text));
    w.LoadAndShow();
    w.Sing("la ");
    w.Sing("li");
    QCOMPARE(w.Form->LyricText->ColorAt(0), m.Sung);
    QCOMPARE(w.Form->LyricText->ColorAt(3), m.Current);
}

void TestShowLyricForm::paintsTheMarksInTheirColours()
{
    // A sung syllable directly followed by the current one, without a blank between.
    LyricWindow w(LyricSong({"shines ", "u-", "pon.\r"}));
    w.LoadAndShow();
    w.Sing("shines ");
    w.Sing("u-");
    w.Sing("pon.");
    TLyricView& v = *w.Form->LyricText;
    const QImage image = v.viewport()->grab().toImage();
    QCOMPARE(InkOf(v, image, 0, 6), QString("sung"));      // "shines"
    QCOMPARE(InkOf(v, image, 7, 9), QString("sung"));      // "u-"
    QCOMPARE(InkOf(v, image, 9, 13), QString("current"));  // "pon."
}

void TestShowLyricForm::paintsTheMarksOfRightToLeftLines()
{
    // Hebrew runs right to left: the marks stand where the characters are drawn.
    LyricWindow w(LyricSong({"\xD7\xA0\xD7\xA6\xD7\xA0\xD7\xA5 ", "\xD7\x9B\xD7\x95\xD7\x9B\xD7\x91 ",
                             "\xD7\xA7\xD7\x98\xD7\x9F\r"}));
    w.LoadAndShow();
    w.Sing("\xD7\xA0\xD7\xA6\xD7\xA0\xD7\xA5 ");
    w.Sing("\xD7\x9B\xD7\x95\xD7\x9B\xD7\x91 ");
    TLyricView& v = *w.Form->LyricText;
    QCOMPARE(v.SelStart(), 5);
    QVERIFY(v.SelectionVisibleAcross());
    const QImage image = v.viewport()->grab().toImage();
    QCOMPARE(InkOf(v, image, 0, 4), QString("sung"));      // the first word, sung
    QCOMPARE(InkOf(v, image, 5, 9), QString("current"));   // the second, being sung
    QCOMPARE(InkOf(v, image, 10, 13), QString("unsung"));  // the third
}

void TestShowLyricForm::findsARepeatedSyllableAtItsNextOccurrence()
{
    LyricWindow w(LyricSong({"la ", "la ", "li ", "la\r"}));
    w.LoadAndShow();
    QCOMPARE(w.Lines().first(), QString("la la li la"));
    const std::vector<std::pair<std::string, int>> steps = {{"la ", 0}, {"la", 3}, {"li ", 6}, {"la", 9}};
    for (const auto& [syllable, at] : steps) {
        w.Sing(syllable);
        QCOMPARE(w.Form->LyricText->SelStart(), at);
    }
    QCOMPARE(LineColors(*w.Form->LyricText, 0), Repeat(Sung, 6) + Repeat(Current, 2));
}

void TestShowLyricForm::searchesSyllablesWithoutSlashesAndBackslashes_data()
{
    QTest::addColumn<QString>("captured");
    QTest::addColumn<QString>("marked");
    QTest::newRow("slash") << "/la" << "la";
    QTest::newRow("backslash") << "\\la" << "la";
    QTest::newRow("at sign and line feed") << "@\nla" << "la";
    QTest::newRow("only slashes") << "///" << "";
    QTest::newRow("leading spaces and tabs") << "  \tla\t " << "la";
    QTest::newRow("carriage return stays: no match") << "l\ra" << "";
}

void TestShowLyricForm::searchesSyllablesWithoutSlashesAndBackslashes()
{
    QFETCH(QString, captured);
    QFETCH(QString, marked);
    // Lines given by hand, not from the song's scan: the captured text is searched.
    LyricWindow w(LyricSong({"Tra ", "la\r"}));
    w.Form->LyricText->AddLine("Tra la");
    w.Form->show();
    w.Sing(captured.toStdString());
    QCOMPARE(w.Marked(), marked);
}

void TestShowLyricForm::anUnmatchedSyllableChangesNothing()
{
    LyricWindow w(LyricSong({"one ", "two ", "three\r"}));
    w.LoadAndShow();
    w.Sing("one ");
    w.Sing("zzz");      // never in the text: marking and selection stay
    QCOMPARE(w.Marked(), QString("one"));
    QCOMPARE(w.Form->FSearchStart, 3);
    w.Sing("two ");
    QCOMPARE(w.Marked(), QString("two"));
    QCOMPARE(w.Form->LyricText->SelStart(), 4);
}

void TestShowLyricForm::anUnchangedCaptureMarksNothingAgain()
{
    LyricWindow w(LyricSong({"la ", "la\r"}));
    w.LoadAndShow();
    w.Sing("la ");
    w.Sing("la ");   // the same LyricText: the next "la" is not marked
    QCOMPARE(w.Form->LyricText->SelStart(), 0);
}

void TestShowLyricForm::aHiddenWindowMarksNothing()
{
    LyricWindow w(LyricSong({"la\r"}));
    w.Form->LoadLyrics();
    w.Sing("la");
    QCOMPARE(w.Form->LyricText->SelLength(), 0);
    QCOMPARE(w.Form->ShownLyric, std::string());
}

void TestShowLyricForm::decodesWindows1252AndFindsItsSyllables()
{
    LyricWindow w(LyricSong({"Freu", "de, sch\xF6", "ner G\xF6t", "ter\r"}));
    w.LoadAndShow();
    QCOMPARE(w.Lines().first(), QString::fromUtf8("Freude, sch\u00F6ner G\u00F6tter"));
    w.Sing("Freu");
    w.Sing("de, sch\xF6");
    QCOMPARE(w.Marked(), QString::fromUtf8("de, sch\u00F6"));
    w.Sing("ner G\xF6t");
    QCOMPARE(w.Marked(), QString::fromUtf8("ner G\u00F6t"));

    LyricWindow u(LyricSong({"pi\xC3\xB9 ", "R\xC3\xAAve\r"}));
    u.LoadAndShow();
    QCOMPARE(u.Lines().first(), QString::fromUtf8("pi\u00F9 R\u00EAve"));
    u.Sing("R\xC3\xAAve");
    QCOMPARE(u.Marked(), QString::fromUtf8("R\u00EAve"));
}

void TestShowLyricForm::scrollingKeepsTheSungLineSecondFromTheTop()
{
    // Twenty lines of four syllables, each ending with its last syllable.
    std::vector<std::string> syllables;
    for (int line = 0; line < 20; ++line)
        for (int s = 0; s < 4; ++s)
            syllables.push_back("L" + std::to_string(line) + "s" + std::to_string(s) + (s == 3 ? "\r" : " "));
    LyricWindow w(LyricSong(syllables));
    w.LoadAndShow();
    TLyricView& v = *w.Form->LyricText;
    QCOMPARE(v.LineCount(), 20);
    QVERIFY(!v.LineVisible(19));   // the text is longer than the view

    int marked = 0;
    for (const std::string& s : syllables) {
        std::string syllable = s;
        if (syllable.back() == '\r')
            syllable.pop_back();   // the iterator takes the CR off
        w.Sing(syllable);
        QCOMPARE(w.Marked(), QString::fromStdString(syllable).trimmed());
        ++marked;
        const int line = w.Form->CurrentLine;
        QVERIFY2(v.LineVisible(line), qPrintable(QString("line %1 out of view").arg(line)));
        // Once singing has passed the first line, the sung line is the second from
        // the top (until the end of the text keeps the view from going further).
        // The scroll for a new line comes with its second syllable.
        const bool firstOfLine = s.find("s0") != std::string::npos;
        if (line >= 2 && !firstOfLine && v.verticalScrollBar()->value() < v.verticalScrollBar()->maximum())
            QCOMPARE(v.TopLine(), line - 1);
    }
    QCOMPARE(marked, 80);
    QCOMPARE(w.Form->CurrentLine, 19);
}

void TestShowLyricForm::upAndDownKeysScrollOneLine()
{
    std::vector<std::string> syllables;
    for (int line = 0; line < 20; ++line)
        syllables.push_back("line " + std::to_string(line) + "\n");
    LyricWindow w(LyricSong(syllables));
    w.LoadAndShow();
    TLyricView& v = *w.Form->LyricText;
    w.Sing("line 0");
    QCOMPARE(v.TopLine(), 0);
    QTest::keyClick(&v, Qt::Key_Down);
    QCOMPARE(v.TopLine(), 1);
    QTest::keyClick(&v, Qt::Key_Down);
    QCOMPARE(v.TopLine(), 2);
    QTest::keyClick(&v, Qt::Key_Up);
    QCOMPARE(v.TopLine(), 1);
    QTest::keyClick(&v, Qt::Key_Up);
    QTest::keyClick(&v, Qt::Key_Up);   // already at the top
    QCOMPARE(v.TopLine(), 0);
    QCOMPARE(w.Marked(), QString("line 0"));   // the keys leave the marking alone
    w.Sing("line 1");
    QCOMPARE(w.Marked(), QString("line 1"));
}

void TestShowLyricForm::chordLineWithTheCuePoint()
{
    Track t;
    t.Meta(0, 0x07, "$Lyrc:1:270:L1")
        .Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x58, 0x00})   // an empty name first
        .Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x35, 0x13, 0x7F, 0x7F})
        .Lyric(48, "Freu").Lyric(48, "de\r").End();
    LyricWindow w(Smf(0, 96, {t}));
    w.LoadAndShow();
    QVERIFY(w.Form->FShowChords);
    QVERIFY(w.Form->ChordLabel->isVisible());
    QCOMPARE(w.Form->ChordLabel->text(), QString("Chord: G7"));

    w.Capture.Chord = "";   // nothing passed yet: the first chord stays
    w.Sing("Freu");
    QCOMPARE(w.Form->ChordLabel->text(), QString("Chord: G7"));
    w.Capture.Chord = "Amin";
    w.Sing("de");
    QCOMPARE(w.Form->ChordLabel->text(), QString("Chord: Amin"));
}

void TestShowLyricForm::chordLineHiddenWithoutTheCuePoint()
{
    LyricWindow w(LyricSong({"Freu", "de\r"}, {Bytes{0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F, 0x7F}}));
    w.LoadAndShow();
    QVERIFY(!w.Form->FShowChords);
    QVERIFY(!w.Form->ChordLabel->isVisible());
    QCOMPARE(w.Form->ChordLabel->text(), QString("Chord: C"));   // named, but hidden
    w.Capture.Chord = "Amin";
    w.Sing("Freu");
    QCOMPARE(w.Form->ChordLabel->text(), QString("Chord: C"));   // and not followed
}

void TestShowLyricForm::placeFromTheSettings_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<QPoint>("placed");
    // The window's size is 400 x 300; a y of -1 stands for "right under the top of
    // the screen with the title bar above" (the window system's frame, or the
    // style's title bar height before there is one).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("as stored") << 120 << 300 << QPoint(300, 120);
    QTest::newRow("negative top: the title bar on the screen") << -40 << 300 << QPoint(300, -1);
    QTest::newRow("top 0: the title bar on the screen") << 0 << 300 << QPoint(300, -1);
    QTest::newRow("negative left gives 0") << 120 << -7 << QPoint(0, 120);
    QTest::newRow("far right: back on the screen")
        << 200 << 5000 << QPoint(screen.right() + 1 - 400, 200);
    QTest::newRow("far below: back on the screen")
        << 5000 << 100 << QPoint(100, screen.bottom() + 1 - 300);
    QTest::newRow("far up and left: back with its title bar")
        << -3000 << -3000 << QPoint(0, -1);
}

void TestShowLyricForm::placeFromTheSettings()
{
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(QPoint, placed);
    LyricWindow w(LyricSong({"la\r"}));
    w.Place.Save({top, left, 300, 400});
    w.Form->show();
    if (placed.y() == -1) {
        const int margin = w.Form->windowHandle()->frameMargins().top();
        placed.setY(QGuiApplication::primaryScreen()->availableGeometry().top() +
                    (margin > 0 ? margin : QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    }
    QCOMPARE(w.Form->geometry().topLeft(), placed);
    QCOMPARE(w.Form->size(), QSize(400, 300));

    w.Form->setGeometry(QRect(placed + QPoint(5, 6), QSize(410, 310)));
    w.Form->hide();
    QCOMPARE(w.Place.Load(0), (TLyricFormPlace{placed.y() + 6, placed.x() + 5, 310, 410}));
    // Shown and hidden again and again, it stays where it is.
    for (int i = 0; i < 3; ++i) {
        w.Form->show();
        w.Form->hide();
    }
    QCOMPARE(w.Place.Load(0), (TLyricFormPlace{placed.y() + 6, placed.x() + 5, 310, 410}));
}

void TestShowLyricForm::defaultPlaceTakesTheOwnersWidth_data()
{
    QTest::addColumn<bool>("atTheBottom");
    QTest::newRow("room below the owner") << false;
    QTest::newRow("owner at the screen's bottom") << true;
}

void TestShowLyricForm::defaultPlaceTakesTheOwnersWidth()
{
    QFETCH(bool, atTheBottom);
    QWidget owner;
    owner.resize(665, 62);
    if (atTheBottom)
        owner.move(30, QGuiApplication::primaryScreen()->availableGeometry().bottom() + 1 - owner.height());
    TMemoryLyricFormSettings place;
    TLyricFormLinks links;
    links.Settings = &place;
    {
        TShowLyricForm form(&owner, links);
        form.show();
        // Nothing saved yet: directly below the owner, or directly above it when the
        // screen has no room below, never over it; its frame too once drawn.
        if (atTheBottom)
            QTRY_COMPARE(form.frameGeometry().bottom() + 1, owner.frameGeometry().top());
        else
            QTRY_COMPARE(form.frameGeometry().top(), owner.frameGeometry().bottom() + 1);
        QCOMPARE(form.geometry().left(), std::max(owner.frameGeometry().left(), 0));
        QCOMPARE(form.size(), QSize(665, 220));
        form.setGeometry(40, 50, 665, 220);
    }   // destroyed while visible: the place is saved as on a close
    QCOMPARE(place.Load(0), (TLyricFormPlace{50, 40, 220, 665}));
}

void TestShowLyricForm::showingAgainStartsTheSearchFromTheTop()
{
    LyricWindow w(LyricSong({"la ", "li ", "la\r"}));
    w.LoadAndShow();
    w.Sing("la ");
    w.Sing("li ");
    QCOMPARE(LineColors(*w.Form->LyricText, 0), Repeat(Sung, 2) + Repeat(Current, 2) + Repeat(Unsung, 2));
    w.Form->hide();
    w.Form->show();
    QCOMPARE(w.Form->FSearchStart, 0);
    QCOMPARE(w.Form->LyricText->SelLength(), 0);
    // No white syllable is left over from before: only the next one turns white.
    QCOMPARE(LineColors(*w.Form->LyricText, 0), Repeat(Sung, 4) + Repeat(Unsung, 2));
    w.Sing("la");
    QCOMPARE(w.Form->LyricText->SelStart(), 6);   // the song goes on where it was
    QCOMPARE(LineColors(*w.Form->LyricText, 0), Repeat(Sung, 4) + Repeat(Current, 2));

    // Lines given by hand are searched from the top again.
    LyricWindow h(LyricSong({"x\r"}));
    h.Form->LyricText->AddLine("la li la");
    h.Form->show();
    h.Sing("la ");
    h.Sing("li ");
    h.Form->hide();
    h.Form->show();
    h.Sing("la");
    QCOMPARE(h.Form->LyricText->SelStart(), 0);
}

void TestShowLyricForm::theSungLineStaysSecondFromTheTopOverShowsAndJumps()
{
    // Twenty lines of four syllables, 48 ticks apart; line 9 ends a verse (an empty
    // line follows it).
    std::vector<std::string> syllables;
    for (int line = 0; line < 20; ++line)
        for (int s = 0; s < 4; ++s)
            syllables.push_back("L" + std::to_string(line) + "s" + std::to_string(s) +
                                (s < 3 ? " " : line == 9 ? "\r\r" : "\r"));
    LyricWindow w(LyricSong(syllables), "song.mid", true);
    w.LoadAndShow();
    TLyricView& v = *w.Form->LyricText;
    QCOMPARE(v.LineCount(), 21);
    // Syllable I is due at tick 48 (I + 1): once the song has passed it, it is sung.
    const auto singUpTo = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            w.Tick = 48 * (i + 1) + 1;
            w.Form->FocusTimerTick();
            QCOMPARE(w.Marked(), QString::fromStdString(syllables[std::size_t(i)]).trimmed());
            const int line = w.Form->CurrentLine;
            QVERIFY2(v.LineVisible(line), qPrintable(QString("line %1 out of view after syllable %2").arg(line).arg(i)));
        }
    };
    const auto sungLineIsSecond = [&] { QCOMPARE(v.TopLine(), std::max(w.Form->CurrentLine - 1, 0)); };

    singUpTo(0, 13);   // into line 3
    // Hidden for a while and shown again on line 8: the view follows at once.
    w.Form->hide();
    w.Form->show();
    singUpTo(33, 33);
    sungLineIsSecond();
    // Across the end of the verse (the empty line costs a line more) after a show.
    w.Form->hide();
    w.Form->show();
    singUpTo(36, 44);
    sungLineIsSecond();
    // The song loops back to line 2 and goes on from there.
    singUpTo(8, 8);
    sungLineIsSecond();
    singUpTo(9, 20);
    // A seek far ahead.
    singUpTo(70, 70);
    QVERIFY(v.LineVisible(w.Form->CurrentLine));

    // A window too low for two lines of its font: the sung line stands at the top.
    w.Form->SetLyricFont("Arial", 40, vendrel::ToColor24(Unsung));
    w.Form->resize(w.Form->width(), 0);
    QTest::qWait(0);
    QVERIFY(v.viewport()->height() < 2 * v.fontMetrics().lineSpacing());
    singUpTo(20, 40);
}

void TestShowLyricForm::theContextMenuChoosesTheEncoding()
{
    // "Мерцай, мерцай" in Windows-1251, many syllables so the detector is sure.
    std::vector<std::string> syllables;
    for (int i = 0; i < 6; ++i) {
        syllables.push_back("\xCC\xE5\xF0");
        syllables.push_back("\xF6\xE0\xE9, \xEC\xE5\xF0\xF6\xE0\xE9 \xE7\xE2\xB8\xE7\xE4\xEE\xF7\xEA\xE0\r");
    }
    LyricWindow w(LyricSong(syllables));
    w.LoadAndShow();
    QCOMPARE(w.Form->Encoding(), vendrel::TLyricEncoding::Windows1251);
    QVERIFY(w.Lines().first().startsWith(QString::fromUtf8("\u041C\u0435\u0440")));
    w.Sing("\xCC\xE5\xF0");
    QCOMPARE(w.Marked(), QString::fromUtf8("\u041C\u0435\u0440"));

    // The context menu offers the encodings; choosing Windows-1252 re-reads the song.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text() == "windows-1252 (Western)")
                a->trigger();
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), w.Form->LyricText->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w.Form->LyricText->viewport(), &menuEvent);
    QCOMPARE(w.Form->Encoding(), vendrel::TLyricEncoding::Windows1252);
    QCOMPARE(w.Form->ChosenEncoding(), std::optional(vendrel::TLyricEncoding::Windows1252));
    QVERIFY(w.Lines().first().startsWith(QString::fromUtf8("\u00CC\u00E5\u00F0")));
    QCOMPARE(w.Place.SongEncoding(w.File.Name()), std::string("windows-1252"));
    // "Automatic" still names what detection gives.
    QString automatic;
    QTimer::singleShot(0, [&automatic] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text().startsWith("Automatic"))
                automatic = a->text();
        menu->close();
    });
    QApplication::sendEvent(w.Form->LyricText->viewport(), &menuEvent);
    QCOMPARE(automatic, QString("Automatic: windows-1251 (Cyrillic)"));
    // The marking goes on with the next syllable, in the new letters.
    w.Sing("\xF6\xE0\xE9, \xEC\xE5\xF0\xF6\xE0\xE9 \xE7\xE2\xB8\xE7\xE4\xEE\xF7\xEA\xE0");
    QCOMPARE(w.Form->LyricText->LineFromChar(w.Form->LyricText->SelStart()), 0);
    QVERIFY(w.Marked().startsWith(QString::fromUtf8("\u00F6\u00E0\u00E9")));

    // The next window for the same song reads it as chosen; "Automatic" forgets.
    LyricWindow again(LyricSong(syllables));
    again.Place.SaveSongEncoding(again.File.Name(), "windows-1252");
    again.LoadAndShow();
    QCOMPARE(again.Form->Encoding(), vendrel::TLyricEncoding::Windows1252);
    again.Form->ChooseEncoding(std::nullopt);
    QCOMPARE(again.Form->Encoding(), vendrel::TLyricEncoding::Windows1251);
    QCOMPARE(again.Place.SongEncoding(again.File.Name()), std::string());
}

void TestShowLyricForm::draggingByTheTextMovesTheWindow()
{
    LyricWindow w(LyricSong({"la\r"}));
    w.LoadAndShow();
    w.Form->move(100, 100);
    QWidget* viewport = w.Form->LyricText->viewport();
    const QPoint start = w.Form->pos();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent moveEvent(QEvent::MouseMove, QPointF(60, 40), viewport->mapToGlobal(QPointF(60, 40)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveEvent);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(60, 40));
    // Where the window system moves the window itself nothing moves here.
    if (w.Form->pos() != start)
        QCOMPARE(w.Form->pos(), start + QPoint(50, 30));

    // The right button opens the context menu and moves nothing. (A move begun by
    // a real window system, which would keep the menu from opening, shows only
    // there.)
    const QPoint before = w.Form->pos();
    bool menuOpened = false;
    QTimer::singleShot(0, [&menuOpened] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuOpened = true;
            menu->close();
        }
    });
    // Through the window, as the window system delivers it: the press then brings
    // the context menu event.
    QWindow* window = w.Form->windowHandle();
    const QPoint at = viewport->mapTo(w.Form.get(), QPoint(10, 10));
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseMove(window, at + QPoint(50, 30));
    QTest::mouseRelease(window, Qt::RightButton, {}, at + QPoint(50, 30));
    QVERIFY(menuOpened);
    QCOMPARE(w.Form->pos(), before);
}

void TestShowLyricForm::textFileLines()
{
    TempFile text("song.txt", Text("Erste Zeile\r\nzweite \xE4\xF6\xFC\nDritte\rvierte\r\n"));
    TLyricView view;
    QVERIFY(view.LoadFromFile(text.Name()));
    QCOMPARE(view.LineCount(), 4);
    QCOMPARE(view.Line(1), QString::fromUtf8("zweite \u00E4\u00F6\u00FC"));
    QCOMPARE(view.Line(3), QString("vierte"));
    view.DeleteLine(0);
    QCOMPARE(view.Line(0), QString::fromUtf8("zweite \u00E4\u00F6\u00FC"));
    QCOMPARE(view.LineCount(), 3);
    view.DeleteLine(2);
    QCOMPARE(view.LineCount(), 2);
    QCOMPARE(view.Line(1), QString("Dritte"));
}

void TestShowLyricForm::aTextFileThatCannotBeReadLeavesTheViewEmpty()
{
    LyricWindow w(LyricSong({"la\r"}));
    w.LoadAndShow();
    QCOMPARE(w.Form->LyricText->LineCount(), 1);
    // A folder of that name, and a file nobody may read: the view is empty.
    QVERIFY(!w.Form->LyricText->LoadFromFile(w.File.Folder().string()));
    QCOMPARE(w.Form->LyricText->LineCount(), 0);
    QVERIFY(!w.Form->LyricText->LoadFromFile(w.File.Folder().string() + "/none.txt"));
    QCOMPARE(w.Form->LyricText->LineCount(), 0);
    // The window stays usable.
    w.Form->LyricText->AddLine("la la");
    w.Sing("la");
    QCOMPARE(w.Marked(), QString("la"));
}

void TestShowLyricForm::aReadingErrorAbandonsTheLoad()
{
    Track t;
    t.Lyric(0, "la\r").End();
    LyricWindow w(Cat({Header(1, 2, 96), t.Chunk()}), "song.kar");   // the second track is missing
    MessageBoxRecorder box;
    bool aborted = false;
    try {
        w.Form->LoadLyrics();
    } catch (const EAbort&) {
        aborted = true;
    }
    QVERIFY(aborted);
    std::string expected = "Reading Error: missing MIDI track header (track 2 of 2, byte ";
    expected += std::to_string(14 + t.Chunk().size());
    expected += ")";
    QCOMPARE(box.Messages(), std::vector<std::string>{expected});
    QCOMPARE(w.Form->LyricText->LineCount(), 0);
}

void TestShowLyricForm::longLinesAndManySyllablesStayCorrect()
{
    // A line of several kilobytes (broken into lines a singer can read), then many
    // short lines; a syllable that never matches in between changes nothing.
    std::vector<std::string> syllables;
    for (int i = 0; i < 1500; ++i)
        syllables.push_back("w" + std::to_string(i) + " ");
    syllables.back() += "\r";
    for (int i = 0; i < 2000; ++i)
        syllables.push_back("s" + std::to_string(i) + "\r");
    LyricWindow w(LyricSong(syllables));
    w.LoadAndShow();
    const int longLines = int(w.Form->Layout().Lines.size()) - 2000;
    QVERIFY(longLines > 5000 / vendrel::MaxLyricLineChars);
    for (const QString& line : w.Lines())
        QVERIFY2(line.trimmed().size() <= vendrel::MaxLyricLineChars, qPrintable(line));
    w.Sing("w0 ");
    w.Sing("never there");
    w.Sing("w1 ");
    QCOMPARE(w.Form->LyricText->SelStart(), 3);
    for (int i = 2; i < 1500; ++i) {
        w.Sing("w" + std::to_string(i) + " ");
        QCOMPARE(w.Marked(), QString("w%1").arg(i));
        QVERIFY2(w.Form->LyricText->SelectionVisibleAcross(), qPrintable(QString("w%1").arg(i)));
    }
    for (int i = 0; i < 2000; ++i) {
        w.Sing("s" + std::to_string(i));
        QCOMPARE(w.Marked(), QString("s%1").arg(i));
    }
    QCOMPARE(w.Form->CurrentLine, longLines + 1999);
    QVERIFY(w.Form->LyricText->LineVisible(w.Form->CurrentLine));
}

void TestShowLyricForm::aSecondVoiceHasItsOwnLineAndTheMarkFollowsTheFirst()
{
    // A duet in one track: the second voice's syllable right after the first's.
    Track t;
    t.Lyric(48, "take ").Lyric(0, "lock ").Lyric(48, "some ").Lyric(0, "your ").Lyric(48, "cash\r")
        .Lyric(0, "door\r").NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    LyricWindow w(Smf(0, 96, {t}), "duet.mid", true);
    w.LoadAndShow();
    QCOMPARE(w.Lines(), (QStringList{"take some cash", "lock your door "}));
    const struct {
        int32_t Tick;
        const char* Marked;
    } steps[] = {{49, "take"}, {97, "some"}, {145, "cash"}};
    for (const auto& step : steps) {
        w.Tick = step.Tick;
        w.Form->FocusTimerTick();
        QCOMPARE(w.Marked(), QString(step.Marked));
        QCOMPARE(w.Form->LyricText->LineFromChar(w.Form->LyricText->SelStart()), 0);
    }
}

void TestShowLyricForm::markingTheNextSyllableIsAMenuTickKeptInTheSettings()
{
    Track t;
    t.Lyric(48, "one ").Lyric(48, "two ").Lyric(48, "three\r").NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    LyricWindow w(Smf(0, 96, {t}), "cue.mid", true);
    w.LoadAndShow();
    const auto markedAt = [&w](int32_t tick) {
        w.Tick = tick;
        w.Form->FocusTimerTick();
        return w.Marked();
    };
    QCOMPARE(markedAt(60), QString("one"));   // "one" due at 48, "two" at 96
    // Ticked in the context menu: the next syllable, one ahead of the singing.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text() == "Mark the next syllable") {
                QVERIFY(!a->isChecked());
                a->trigger();
            }
        menu->close();
    });
    w.Form->ShowContextMenu(w.Form->LyricText->viewport()->mapToGlobal(QPoint(10, 10)));
    QVERIFY(w.Form->MarksNextSyllable());
    QVERIFY(w.Place.MarkNextSyllable());
    QCOMPARE(markedAt(61), QString("two"));
    QCOMPARE(markedAt(100), QString("three"));
    // The next window of the process starts with the tick as it was left.
    LyricWindow again(Smf(0, 96, {t}), "cue.mid", true);
    again.Place.SaveMarkNextSyllable(true);
    TLyricFormLinks links;
    links.Settings = &again.Place;
    TShowLyricForm next(nullptr, links);
    QVERIFY(next.MarksNextSyllable());

    // In the settings file: "MarkNext" of the window's section, off when absent.
    QTemporaryDir dir;
    TLyricFormSettingsFile file(dir.filePath("v.ini").toStdString());
    QVERIFY(!file.MarkNextSyllable());
    file.SaveMarkNextSyllable(true);
    file.Save({10, 20, 220, 500});   // the place written later keeps it
    QVERIFY(TLyricFormSettingsFile(file.Path()).MarkNextSyllable());
    file.SaveMarkNextSyllable(false);
    QVERIFY(!TLyricFormSettingsFile(file.Path()).MarkNextSyllable());
}

void TestShowLyricForm::noLineIsShownCutInHalf_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Latin") << QString("Twinkle twinkle little star");
    // Laid out in a fallback font for its letters, taller than the Latin font's lines.
    QTest::newRow("Japanese") << QString::fromUtf8("\u304D\u3089\u304D\u3089\u3072\u304B\u308B\u304A\u305D\u3089\u306E\u307B\u3057");
}

void TestShowLyricForm::noLineIsShownCutInHalf()
{
    QFETCH(QString, line);
    std::vector<std::string> syllables;
    for (int i = 0; i < 20; ++i)
        syllables.push_back(line.toStdString() + "\r");
    LyricWindow w(LyricSong(syllables));
    w.LoadAndShow();
    TLyricView& v = *w.Form->LyricText;
    QVERIFY(v.LineCount() >= 20);
    // Every window height: the lines drawn are whole; below the last one that fits
    // the view is bare, where the next one would stand cut.
    for (int height = 120; height <= 320; height += 9) {
        w.Form->resize(w.Form->width(), height);
        QApplication::processEvents();
        const QImage shown = v.viewport()->grab().toImage();
        int last = v.TopLine();
        while (last + 1 < v.LineCount() && v.LineVisible(last + 1))
            ++last;
        const QRect whole = v.LineRect(last);
        QVERIFY(whole.bottom() < shown.height());
        int inked = 0;
        for (int y = whole.bottom() + 1; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) != QColor(Qt::black))
                    ++inked;
        QVERIFY2(inked == 0, qPrintable(QString("height %1: %2 pixels of a cut line").arg(height).arg(inked)));
        // The lines that fit are drawn.
        int above = 0;
        for (int y = whole.top(); y <= whole.bottom(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y) != QColor(Qt::black))
                    ++above;
        QVERIFY(above > 0);
    }
}

QTEST_MAIN(TestShowLyricForm)
#include "tst_ShowLyricForm.moc"
