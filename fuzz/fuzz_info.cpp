// The `vendrel --info` report of a song file: loading, the position's measures,
// the lyric scan and the JSON text, which must stay one line of valid UTF-8. The
// report is made from a summary of each track; for every song that loads it must
// say what the whole song says, and the lyric read from the loaded song must be
// the lyric reader's scan of the file where that reads it (the lyric window relies
// on both).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "cli/SongReport.h"
#include "engine/cmpMidiIterator.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"
#include "song/GeneralMidi.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

namespace {

bool SameLayout(const vendrel::TLyricLayout& A, const vendrel::TLyricLayout& B)
{
    if (A.Source.Source != B.Source.Source || A.Source.ShowChords != B.Source.ShowChords ||
        A.FirstChord != B.FirstChord || A.Encoding != B.Encoding || A.Lines != B.Lines || A.Voices != B.Voices || A.LineVoices != B.LineVoices ||
        A.Syllables.size() != B.Syllables.size() || A.Headers.Titles != B.Headers.Titles ||
        A.Headers.Language != B.Headers.Language || A.Headers.Information != B.Headers.Information ||
        A.Headers.TrackName != B.Headers.TrackName)
        return false;
    for (std::size_t i = 0; i < A.Syllables.size(); ++i) {
        const vendrel::TLyricSyllable& S = A.Syllables[i];
        const vendrel::TLyricSyllable& T = B.Syllables[i];
        if (S.Tick != T.Tick || S.Track != T.Track || S.Bytes != T.Bytes || S.Line != T.Line || S.Start != T.Start ||
            S.Length != T.Length || S.Voice != T.Voice)
            return false;
    }
    return true;
}

// The summary's facts against the whole song's.
void CheckAgainstTheWholeSong(const std::string& Song, const vendrel::SongInfo& Info)
{
    TMidiData Whole;
    Whole.FileName = Song;
    Whole.SetActive(true);   // it loaded as a summary: the same checks pass
    if (Whole.TrackCount() != int(Info.Events.size()))
        __builtin_trap();
    for (int i = 0; i < Whole.TrackCount(); ++i)
        if (Whole.GetTrack(i)->EventCount != Info.Events[std::size_t(i)] ||
            Whole.GetTrack(i)->Channel != Info.Channels[std::size_t(i)] ||
            Whole.GetTrack(i)->Patch != Info.Patches[std::size_t(i)])
            __builtin_trap();
    TMidiPosition Position;
    Position.SetMidiData(&Whole);
    if (Position.GetSongEnd() != Info.EndTick)
        __builtin_trap();
    Position.GotoEnd();
    if (Position.Time() != Info.LengthMs)
        __builtin_trap();
    Position.SetBarBeatTick(0, 0, 0);
    if (Position.Tempo() != Info.TempoUs)
        __builtin_trap();
    const std::vector<vendrel::TChannelProgram> Programs = vendrel::FirstPrograms(Whole);
    if (Programs.size() != Info.Instruments.size())
        __builtin_trap();
    for (std::size_t i = 0; i < Programs.size(); ++i)
        if (Programs[i].Channel != Info.Instruments[i].Channel || Programs[i].Program != Info.Instruments[i].Program)
            __builtin_trap();
    // The file's lyric as the lyric reader scans it, and as the loaded song holds it.
    // (The reader refuses a RIFF file of another form than RMID, which the loader
    // reads: no lyric to compare then.)
    vendrel::TLyricLayout Scanned;
    try {
        Scanned = vendrel::ScanLyricLayout(Song);
    } catch (const midiRead::EMidiRead&) {
        return;
    }
    if (!SameLayout(Scanned, vendrel::LyricLayoutOf(Whole)))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    // The extension chooses the route, plain or RIFF: named as its content begins.
    const bool Riff = Size >= 4 && std::memcmp(Data, "RIFF", 4) == 0;
    const std::string Song = fuzz::InputFile(Riff ? "song.rmi" : "song.mid", Data, Size);
    const vendrel::SongInfo Info = vendrel::ReadSongInfo(Song);
    const std::string Json = vendrel::SongInfoJson(Info);
    if (Json.empty() || Json.front() != '{' || Json.back() != '}' || Json.find('\n') != std::string::npos ||
        !vendrel::IsValidUtf8(Json))
        __builtin_trap();
    if (Info.Loaded && (Info.EndTick < 0 || Info.Bars < 1))
        __builtin_trap();
    if (Info.Loaded)
        CheckAgainstTheWholeSong(Song, Info);
    return 0;
}
