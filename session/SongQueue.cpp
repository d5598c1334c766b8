/*
 * Keeps the queue as two vectors side by side, FSongs and FSingers, where one index stands for a
 * song and its singer. The constructor fills both from the state file without saving or calling
 * OnChange. After that a change goes one way: unusable paths or indexes are turned away, both
 * vectors are edited together, and Changed writes the whole file anew and then calls OnChange. A
 * call that finds nothing to do returns before Changed.
 */
#include "session/SongQueue.h"

#include "session/StateFile.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <algorithm>

namespace vendrel {

namespace {

// A path with a line break in it would come back as two entries on the next load. Changed writes
// FSongs without checking again, so whatever enters the queue has to pass here first.
bool Keepable(const std::string& Path)
{
    // A line that begins with a tab holds the singer of the song above it.
    return !Path.empty() && Path[0] != '\t' && Path.find_first_of("\r\n") == std::string::npos;
}

std::vector<std::string> Keepables(const std::vector<std::string>& Paths)
{
    std::vector<std::string> Kept;
    for (const std::string& P : Paths)
        if (Keepable(P))
            Kept.push_back(P);
    return Kept;
}

} // namespace

std::string CleanSingerName(const std::string& Name)
{
    // Bytes from 0x80 up are kept, so UTF-8 letters survive. The loop variable must stay unsigned:
    // as negative chars those bytes would fall below 0x20 and be dropped.
    std::string Clean;
    for (unsigned char C : Name)
        if (C >= 0x20 && C != 0x7f)
            Clean += char(C);
    const std::size_t First = Clean.find_first_not_of(' ');
    if (First == std::string::npos)
        return {};
    Clean = Clean.substr(First, Clean.find_last_not_of(' ') - First + 1);
    if (Clean.size() > MaxSingerName) {
        // Clean[Cut] is the first byte to go. If it is a continuation byte (10xxxxxx), the cut
        // moves back to the first byte of that letter: 39 ASCII letters and a two-byte one make 41
        // bytes, Cut goes from 40 to 39 and the last letter is dropped whole.
        std::size_t Cut = MaxSingerName;
        while (Cut > 0 && (static_cast<unsigned char>(Clean[Cut]) & 0xc0) == 0x80)
            --Cut;   // never half a letter
        Clean.resize(Cut);
        // The cut can leave blanks at the end that the trimming above did not see there.
        while (!Clean.empty() && Clean.back() == ' ')
            Clean.pop_back();
    }
    return Clean;
}

SongQueue::SongQueue(std::string File) : FFile(std::move(File))
{
    if (FFile.empty())
        return;
    // A song's line, then its singer's on a line of its own behind a tab.
    StateFileText Read = ReadStateFile(FFile, "song queue");
    FLoadNotice = Read.Notice;
    for (std::string& Line : Read.Lines) {
        if (!Line.empty() && Line[0] == '\t') {
            // A singer's line before the first song is ignored, and so is a second one once the
            // song has a name.
            if (!FSongs.empty() && FSingers.back().empty())
                FSingers.back() = CleanSingerName(Line.substr(1));
        } else if (Keepable(Line)) {
            FSongs.push_back(std::move(Line));
            FSingers.emplace_back();
        }
    }
}

const std::string& SongQueue::Singer(std::size_t Index) const
{
    // Static, so that the reference returned for no singer stays valid. A reference into FSingers
    // holds only until the queue changes.
    static const std::string None;
    return Index < FSingers.size() ? FSingers[Index] : None;
}

std::string SongQueue::StateFolder()
{
    return XdgBaseDir("XDG_STATE_HOME", ".local/state") + "/vendrel";
}

std::string SongQueue::DefaultPath()
{
    return StateFolder() + "/queue";
}

std::vector<std::string> SongQueue::ReadPathList(const std::string& File, const std::string& What,
                                                 std::string* Notice)
{
    StateFileText Read = ReadStateFile(File, What);
    if (Notice)
        *Notice = Read.Notice;
    // Singers' lines fail Keepable, so a queue file read through here gives its songs alone.
    std::vector<std::string> Paths;
    for (std::string& Line : Read.Lines)
        if (Keepable(Line))
            Paths.push_back(std::move(Line));
    return Paths;
}

bool SongQueue::WritePathList(const std::string& File, const std::vector<std::string>& Paths)
{
    // Paths that are not Keepable are left out and the result can still be true; an empty list
    // writes an empty file.
    std::string Text;
    for (const std::string& P : Paths)
        if (Keepable(P))
            Text += P + "\n";
    try {
        // No folder is made for a bare file name or for a file directly under the root.
        const std::size_t Slash = File.rfind('/');
        if (Slash != std::string::npos && Slash > 0)
            MakeFolders(File.substr(0, Slash), 0700);
        ReplaceFile(File, Text);
        return true;
    } catch (const EReplaceFile&) {
        return false;
    }
}

// One index reads both vectors here, so they must have the same length by now. A failed
// replacement of the file does not stop OnChange, and the next change tries to write the whole
// queue again.
void SongQueue::Changed()
{
    if (!FFile.empty()) {
        std::string Text;
        for (std::size_t I = 0; I < FSongs.size(); ++I) {
            Text += FSongs[I] + "\n";
            if (!FSingers[I].empty())
                Text += "\t" + FSingers[I] + "\n";
        }
        try {
            const std::size_t Slash = FFile.rfind('/');
            if (Slash != std::string::npos && Slash > 0)
                MakeFolders(FFile.substr(0, Slash), 0700);
            ReplaceFile(FFile, Text);
        } catch (const EReplaceFile&) {
            // kept in memory only
        }
    }
    if (OnChange)
        OnChange();
}

void SongQueue::Add(const std::vector<std::string>& Songs)
{
    // Keepables returns a copy, so a caller may pass Songs() itself; inserting a vector's own
    // range into it would be undefined.
    const auto Kept = Keepables(Songs);
    if (Kept.empty())
        return;
    FSongs.insert(FSongs.end(), Kept.begin(), Kept.end());
    // The new songs have no singer; growing FSingers with empty names keeps the two vectors in
    // step.
    FSingers.resize(FSongs.size());
    Changed();
}

void SongQueue::AddFront(const std::vector<std::string>& Songs)
{
    const auto Kept = Keepables(Songs);
    if (Kept.empty())
        return;
    FSongs.insert(FSongs.begin(), Kept.begin(), Kept.end());
    FSingers.insert(FSingers.begin(), Kept.size(), std::string());
    Changed();
}

// With A, B, C queued, {C, D, C} gives Front C, D and Rest A, B, so the queue becomes C, D, A, B.
// If C was queued several times, one entry remains and takes the first non-empty singer among
// them.
void SongQueue::PutFront(const std::vector<std::string>& Songs)
{
    std::vector<std::string> Front;
    for (const std::string& Song : Keepables(Songs))
        if (std::find(Front.begin(), Front.end(), Song) == Front.end())
            Front.push_back(Song);
    if (Front.empty())
        return;
    // A song moved to the front keeps the singer it was queued for.
    std::vector<std::string> FrontSingers(Front.size());
    std::vector<std::string> Rest, RestSingers;
    for (std::size_t I = 0; I < FSongs.size(); ++I) {
        const auto At = std::find(Front.begin(), Front.end(), FSongs[I]);
        if (At == Front.end()) {
            Rest.push_back(std::move(FSongs[I]));
            RestSingers.push_back(std::move(FSingers[I]));
        } else if (FrontSingers[std::size_t(At - Front.begin())].empty()) {
            FrontSingers[std::size_t(At - Front.begin())] = std::move(FSingers[I]);
        }
    }
    Rest.insert(Rest.begin(), Front.begin(), Front.end());
    RestSingers.insert(RestSingers.begin(), FrontSingers.begin(), FrontSingers.end());
    FSongs = std::move(Rest);
    FSingers = std::move(RestSingers);
    Changed();
}

std::optional<std::string> SongQueue::TakeFirst()
{
    return TakeAt(0);
}

std::optional<std::string> SongQueue::TakeAt(std::size_t Index)
{
    if (Index >= FSongs.size())
        return std::nullopt;
    // Moved out before the erase, and Changed runs after it, so OnChange already sees the queue
    // without this song.
    std::string Song = std::move(FSongs[Index]);
    FSongs.erase(FSongs.begin() + std::ptrdiff_t(Index));
    FSingers.erase(FSingers.begin() + std::ptrdiff_t(Index));
    Changed();
    return Song;
}

void SongQueue::Remove(std::size_t Index)
{
    TakeAt(Index);
}

void SongQueue::Move(std::size_t From, std::size_t To)
{
    if (From >= FSongs.size() || To >= FSongs.size() || From == To)
        return;
    // To is still a valid place once the song is out: moving 0 to 2 in A, B, C leaves B, C and
    // inserts at 2, the end, which gives B, C, A.
    std::string Song = std::move(FSongs[From]);
    FSongs.erase(FSongs.begin() + std::ptrdiff_t(From));
    FSongs.insert(FSongs.begin() + std::ptrdiff_t(To), std::move(Song));
    std::string Singer = std::move(FSingers[From]);
    FSingers.erase(FSingers.begin() + std::ptrdiff_t(From));
    FSingers.insert(FSingers.begin() + std::ptrdiff_t(To), std::move(Singer));
    Changed();
}

void SongQueue::Clear()
{
    if (FSongs.empty())
        return;
    FSongs.clear();
    FSingers.clear();
    Changed();
}

void SongQueue::AddFor(const std::string& Song, const std::string& Singer)
{
    if (!Keepable(Song))
        return;
    FSongs.push_back(Song);
    FSingers.push_back(CleanSingerName(Singer));
    Changed();
}

void SongQueue::Reorder(const std::vector<std::size_t>& Order)
{
    if (Order.size() != FSongs.size())
        return;
    // Order is checked in full before anything moves. The right length, every index in range and
    // none twice make it a permutation; a repeated index would read a string already moved from.
    // {2, 0, 1} turns A, B, C into C, A, B, and an order that changes nothing returns without a
    // save.
    std::vector<bool> Seen(Order.size());
    bool Same = true;
    for (std::size_t I = 0; I < Order.size(); ++I) {
        if (Order[I] >= Order.size() || Seen[Order[I]])
            return;
        Seen[Order[I]] = true;
        Same = Same && Order[I] == I;
    }
    if (Same)
        return;
    std::vector<std::string> Songs, Singers;
    for (std::size_t I : Order) {
        Songs.push_back(std::move(FSongs[I]));
        Singers.push_back(std::move(FSingers[I]));
    }
    FSongs = std::move(Songs);
    FSingers = std::move(Singers);
    Changed();
}

} // namespace vendrel
