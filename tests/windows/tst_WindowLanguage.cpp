// The windows in the desktop's language: under German the strip's labels and
// tooltips, the setup dialog's captions and help, and the library window's title,
// buttons and columns are German; under C and under a language without a
// translation of ours they stay the English of the source, and so does a text the
// translation lacks. The strip's short labels still fit under their buttons.
#include "support/MidiFormRig.h"

#include "session/LibraryDatabase.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/SpinEdit.h"
#include "windows/LibraryModel.h"
#include "windows/LibraryService.h"
#include "windows/LibraryWindow.h"
#include "windows/QuorvanSoloPlayerIO.h"
#include "windows/Translations.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QtTest>
#include <algorithm>

using namespace apptest;
using namespace vendrel;

namespace {

// The strip's labels under its transport buttons, left to right.
std::vector<QLabel*> ButtonLabels(const TMidiForm& Form)
{
    std::vector<QLabel*> Labels;
    QWidget* const Strip = Form.VolumeBox->parentWidget();
    for (QLabel* Label : Strip->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (Label->y() == 39 && Label->x() < Form.VolumeBox->x() && !Label->text().isEmpty())
            Labels.push_back(Label);
    std::sort(Labels.begin(), Labels.end(), [](QLabel* A, QLabel* B) { return A->x() < B->x(); });
    return Labels;
}

QStringList Texts(const std::vector<QLabel*>& Labels)
{
    QStringList Shown;
    for (QLabel* Label : Labels)
        Shown << Label->text();
    return Shown;
}

// Installs the language for the test's scope and gives the source's English back after.
struct Language {
    explicit Language(const char* Name) { Installed = UseLanguage(QLocale(QString::fromLatin1(Name))); }
    ~Language() { UseLanguage(QLocale::c()); }
    bool Installed = false;
};

} // namespace

class TestWindowLanguage : public QObject {
    Q_OBJECT

private slots:
    void windowsSpeakTheDesktopsLanguage_data();
    void windowsSpeakTheDesktopsLanguage();
    void aTextTheTranslationLacksStaysEnglish();
};

void TestWindowLanguage::windowsSpeakTheDesktopsLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("ours");               // a translation of ours is installed
    QTest::addColumn<QStringList>("stripLabels");  // Load .. Mute
    QTest::addColumn<QString>("loadTip");
    QTest::addColumn<QString>("startColor");
    QTest::addColumn<QString>("lyricSetup");
    QTest::addColumn<QString>("helpFirstLine");
    QTest::addColumn<QString>("libraryTitle");
    QTest::addColumn<QString>("libraryPlay");
    QTest::addColumn<QString>("libraryFound");
    QTest::addColumn<QString>("artistColumn");

    const auto English = [](const char* Locale, const char* Name) {
        QTest::newRow(Name) << Locale << false
                            << QStringList{"Load", "Cycle", "Back", "Stop", "Pause", "Start", "Lyric", "Mute"}
                            << "Load a song, F9; right click: the recent songs"
                            << "Start Color"
                            << "Lyric Setup"
                            << "Space : Toggle Start / Pause"
                            << "Song Library"
                            << "Play"
                            << "0 songs"
                            << "Artist";
    };
    const auto German = [](const char* Locale, const char* Name) {
        QTest::newRow(Name) << Locale << true
                            << QStringList{"Laden", "Wdh.", "Zur.", "Stopp", "Pause", "Start", "Text", "Kanal"}
                            << "Ein Lied laden, F9; Rechtsklick: die zuletzt gespielten Lieder"
                            << "Start- farbe"
                            << "Liedtext"
                            << "Leertaste : Start / Pause"
                            << "Liederbibliothek"
                            << "Spielen"
                            << "0 Lieder"
                            << "Interpret";
    };
    English("C", "C");
    German("de_DE", "German");
    German("de_AT", "Austrian German finds the German");
    English("fr_FR", "French: none of ours, English");
}

void TestWindowLanguage::windowsSpeakTheDesktopsLanguage()
{
    QFETCH(QString, locale);
    QFETCH(bool, ours);
    QFETCH(QStringList, stripLabels);
    QFETCH(QString, loadTip);
    QFETCH(QString, startColor);
    QFETCH(QString, lyricSetup);
    QFETCH(QString, helpFirstLine);
    QFETCH(QString, libraryTitle);
    QFETCH(QString, libraryPlay);
    QFETCH(QString, libraryFound);
    QFETCH(QString, artistColumn);

    Language Chosen(locale.toLatin1().constData());
    QCOMPARE(Chosen.Installed, ours);

    // The strip: the labels under the buttons, each clear of what follows on its
    // row (the next label, the volume slider), and a tooltip.
    constexpr int MinGap = 2;   // pixels
    MidiFormRig Rig;
    const std::vector<QLabel*> Labels = ButtonLabels(*Rig.Form);
    QCOMPARE(Texts(Labels), stripLabels);
    for (std::size_t I = 0; I < Labels.size(); ++I) {
        const int Next = I + 1 < Labels.size() ? Labels[I + 1]->x() : Rig.Form->VolumeSlider->x();
        QVERIFY2(Labels[I]->x() + Labels[I]->sizeHint().width() + MinGap <= Next,
                 qPrintable(Labels[I]->text() + " runs into what stands right of it"));
    }
    QCOMPARE(Rig.Form->OpenButton->toolTip(), loadTip);
    QCOMPARE(Rig.Form->windowTitle(), QString("Midi Player"));   // the program's name in every language

    // The setup dialog.
    LyricFontSettings Font;
    TSetupDialog Setup(nullptr, Font);
    QCOMPARE(Setup.StartColorButton->Caption(), startColor);
    QCOMPARE(Setup.LyricSetupLabel->text(), lyricSetup);
    QCOMPARE(Setup.HelpText->toPlainText().section('\n', 0, 0), helpFirstLine);

    // The library window.
    TempDir Home;
    ScopedEnv DataHome("XDG_DATA_HOME", Home.Path());
    TLibraryService Service(TLibraryDatabase::DefaultPath());
    TLibraryForm Library(nullptr, Service);
    QCOMPARE(Library.windowTitle(), libraryTitle);
    QCOMPARE(Library.PlayButton->text(), libraryPlay);
    QCOMPARE(Library.FoundLabel->text(), libraryFound);
    QCOMPARE(Library.List->model()->headerData(TLibraryModel::ColumnArtist, Qt::Horizontal).toString(), artistColumn);
}

void TestWindowLanguage::aTextTheTranslationLacksStaysEnglish()
{
    Language German("de_DE");
    QVERIFY(German.Installed);
    QCOMPARE(TMidiForm::tr("Volume"), QString("Lautst\u00e4rke"));
    // No entry, or an entry of another context: the source's English.
    QCOMPARE(TMidiForm::tr("A text nobody translated"), QString("A text nobody translated"));
    QCOMPARE(QCoreApplication::translate("vendrel::NoSuchWindow", "Volume"), QString("Volume"));
    // The plain text is German, the one the strip's label asks for is its own short word.
    QCOMPARE(TMidiForm::tr("Volume", "strip label"), QString("Lautst."));
}

QTEST_MAIN(TestWindowLanguage)

#include "tst_WindowLanguage.moc"
