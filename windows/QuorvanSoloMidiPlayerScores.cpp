// The player window and the singers' scores: the stage's score at a song's end goes
// into the song library as the best of the singer the queue named for the song (or
// of nobody, for one singing alone), and the stage's "next" line says the next
// singer's best of their song. The library (session/LibraryDatabase.h) keeps them.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "session/LibraryDatabase.h"
#include "session/SongQueue.h"
#include "windows/LibraryModel.h"
#include "windows/LibraryService.h"
#include "windows/LibraryWindow.h"
#include "windows/QuorvanLyricStage.h"

#include <QDateTime>

#include <filesystem>

using namespace vendrel;

namespace {

std::string LibraryPathOf(const TLibraryService* Service)
{
    return Service ? Service->Path() : TLibraryDatabase::DefaultPath();
}

} // namespace

void TMidiForm::KeepScore(int Score)
{
    // The song the stage was showing: at a queue's move to the next song its score
    // comes as the next one's lyric replaces it.
    const std::string Path = FStageSong;
    const std::string Singer = FStageSinger;
    if (Path.empty() || Score < 0)
        return;
    bool Best = false;
    try {
        // A connection of its own for the moment of the write: once a song, and the
        // library window's reader is not disturbed.
        TLibraryDatabase Db(LibraryPathOf(FLibrary.get()));
        Best = Db.KeepScore(Singer, Path, Score, QDateTime::currentMSecsSinceEpoch());
    } catch (const Exception& E) {
        if (LyricStageForm)
            LyricStageForm->ShowNoteText(QString::fromUtf8(E.what()));
        return;
    }
    FBestSeen.clear();
    if (LibraryForm)
        LibraryForm->Model()->ScoresChanged();
    RefreshStageBoard();
    if (Best && LyricStageForm) {
        const QString Name = QString::fromStdString(CleanSingerName(Singer));
        LyricStageForm->ShowNoteText(Name.isEmpty() ? tr("New best: %1").arg(Score)
                                                    : tr("New best for %1: %2").arg(Name).arg(Score));
    }
}

std::optional<int> TMidiForm::SingerBest(const std::string& Singer, const std::string& Path) const
{
    const std::string Key = Singer + '\n' + Path;
    if (const auto Seen = FBestSeen.find(Key); Seen != FBestSeen.end())
        return Seen->second;
    std::optional<int> Best;
    const std::string Library = LibraryPathOf(FLibrary.get());
    std::error_code Ec;
    // Asked every second while the board shows: a lookup never makes the library.
    if (std::filesystem::exists(Library, Ec)) {
        try {
            TLibraryDatabase Db(Library);
            if (const std::optional<TSingerScore> S = Db.SingerScore(Singer, Path))
                Best = S->Best;
        } catch (const Exception&) {
            // no best to show
        }
    }
    FBestSeen.emplace(Key, Best);
    return Best;
}
