// The lyric window's choices: its right-click menu (the stage, the cue of the next
// syllable, the encodings) and what choosing does, and the settings kept in memory
// when the window has no settings file.
#include "windows/QuorvanShowLyricSoloPlayer.h"

#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"

#include <QActionGroup>
#include <QMenu>

#include <algorithm>

using namespace vendrel;

// ---- the in-memory place --------------------------------------------------------

TLyricFormPlace TMemoryLyricFormSettings::Load(int defaultWidth)
{
    if (FStored)
        return FPlace;
    TLyricFormPlace place;
    place.Width = defaultWidth;
    return place;
}

void TMemoryLyricFormSettings::Save(const TLyricFormPlace& place)
{
    FPlace = place;
    FStored = true;
}

std::string TMemoryLyricFormSettings::SongEncoding(const std::string& song)
{
    for (const auto& [name, encoding] : FEncodings)
        if (name == song)
            return encoding;
    return {};
}

void TMemoryLyricFormSettings::SaveSongEncoding(const std::string& song, const std::string& encoding)
{
    constexpr std::size_t Kept = 200;
    std::erase_if(FEncodings, [&](const auto& e) { return e.first == song; });
    if (!encoding.empty())
        FEncodings.insert(FEncodings.begin(), {song, encoding});
    if (FEncodings.size() > Kept)
        FEncodings.resize(Kept);
}

// ---- the menu and its choices ---------------------------------------------------

void TShowLyricForm::SetMarksNextSyllable(bool on)
{
    if (on == FMarkNext)
        return;
    FMarkNext = on;
    Settings().SaveMarkNextSyllable(on);
}


void TShowLyricForm::ChooseEncoding(std::optional<vendrel::TLyricEncoding> encoding)
{
    const std::string song = SongFileName();
    if (!song.empty())
        Settings().SaveSongEncoding(song, encoding ? vendrel::LyricEncodingName(*encoding) : "");
    FChosenEncoding = encoding;
    const int top = LyricText->TopLine();
    const std::size_t next = FNextSyllable;
    if (!FTextFileName.empty()) {
        LoadTextFile(FTextFileName);
    } else if (FScanned && (FLayout.Source.Source == vendrel::LyricSourceLyrics ||
                            FLayout.Source.Source == vendrel::LyricSourceText)) {
        FLayout = ScanOrShowError(song);
        FindVoiceTrack();
        FillView();
        FNextSyllable = next;
    } else {
        return;
    }
    // The same text again in other letters: the marking starts afresh from the
    // syllable that comes next, and the view stays where it was.
    FSearchStart = 0;
    CurrentLine = PreviousLine = 0;
    FPlaceSungLine = true;
    ShownLyric.clear();
    LyricText->ScrollLines(top - LyricText->TopLine());
    if (FShowChords && !FChordShown.empty())
        SetChordCaption(FChordShown);
    if (FLinks.LyricChanged)
        FLinks.LyricChanged();
}

void TShowLyricForm::ShowContextMenu(QPoint globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("LyricMenu"));
    if (FLinks.ToggleStage) {
        menu.addAction(tr("Lyric Stage\tF11"), this, [this] { FLinks.ToggleStage(); });
        menu.addSeparator();
    }
    QAction* markNext = menu.addAction(tr("Mark the next syllable"));
    markNext->setCheckable(true);
    markNext->setChecked(FMarkNext);
    bool toggleMarkNext = false;
    connect(markNext, &QAction::triggered, &menu, [&toggleMarkNext] { toggleMarkNext = true; });
    menu.addSeparator();
    auto* group = new QActionGroup(&menu);
    QAction* automatic = menu.addAction(
        tr("Automatic: %1").arg(QString::fromStdString(vendrel::LyricEncodingLabel(AutomaticEncoding()))));
    automatic->setCheckable(true);
    automatic->setChecked(!FChosenEncoding);
    group->addAction(automatic);
    std::optional<std::optional<vendrel::TLyricEncoding>> chosen;
    connect(automatic, &QAction::triggered, &menu, [&chosen] { chosen = std::optional<vendrel::TLyricEncoding>(); });
    menu.addSeparator();
    for (vendrel::TLyricEncoding e : vendrel::LyricEncodings()) {
        QAction* a = menu.addAction(QString::fromStdString(vendrel::LyricEncodingLabel(e)));
        a->setCheckable(true);
        a->setChecked(FChosenEncoding == e);
        group->addAction(a);
        connect(a, &QAction::triggered, &menu, [&chosen, e] { chosen = std::optional(e); });
    }
    menu.exec(globalPos);
    // Applied once the menu is gone: choosing rebuilds the view under it.
    if (toggleMarkNext)
        SetMarksNextSyllable(!FMarkNext);
    if (chosen)
        ChooseEncoding(*chosen);
}

vendrel::TLyricEncoding TShowLyricForm::AutomaticEncoding() const
{
    if (!FChosenEncoding)
        return Encoding();
    // Decided again from the same bytes as the scan decides it.
    if (!FTextFileName.empty()) {
        vendrel::TLyricLayout text;
        vendrel::ReadLyricTextFile(FTextFileName, text);
        return text.Encoding;
    }
    std::string all;
    for (const vendrel::TLyricSyllable& s : FLayout.Syllables)
        all += s.Bytes + '\n';
    return vendrel::DetectLyricEncoding(all);
}
