// Entering the chunks of RIFF files.

#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "song/cmpRiffStream.h"

using namespace vendrel;

using namespace testmidi;
using songtest::ErrorOf;

namespace {

// Checks how a RIFF stream enters nested chunks, moves through its file and reports failures. Each
// test writes its bytes to a temporary file and opens a stream on it by name. The outer form is
// entered first and the "data" chunk second, since the second search starts inside the form.
// Failures are compared as exception texts, captured through ErrorOf.
constexpr uint16_t ReadDenyWrite = fmOpenRead | fmShareDenyWrite;

TEST(RiffChunkInfo, IdsOfFourCharactersOrNone)
{
    // Three and five characters sit on either side of the only accepted non-empty length.
    EXPECT_EQ(ErrorOf([] { TRiffChunkInfo("dat"); }), "RIFF Chunk ID must be four characters long");
    EXPECT_EQ(ErrorOf([] { TRiffChunkInfo("datas"); }), "RIFF Chunk ID must be four characters long");

    TRiffChunkInfo none("");
    EXPECT_EQ(none.ChunkInfo.ckid, 0u);
    EXPECT_EQ(none.ChunkInfo.cksize, 0u);
    EXPECT_EQ(none.ChunkInfo.fccType, 0u);
    EXPECT_EQ(none.ChunkInfo.dwDataOffset, 0u);
    EXPECT_EQ(none.ChunkInfo.dwFlags, 0u);

    TRiffChunkInfo data("data");
    EXPECT_EQ(data.ChunkInfo.ckid, 0x61746164u);   // first character in the lowest byte
    EXPECT_EQ(data.ChunkInfo.fccType, 0u);
    TRiffChunkInfo list("LIST");
    // "LIST" is stored as a form type and leaves ckid at zero, unlike "data", which fills ckid and
    // leaves fccType at zero.
    EXPECT_EQ(list.ChunkInfo.ckid, 0u);
    EXPECT_EQ(list.ChunkInfo.fccType, StringToFourCC("LIST"));
}

struct DescendCase {
    const char* Name;
    Bytes File;
    std::string Error;          // "" when both steps succeed
    int64_t DataStart;          // then: the position after entering "data"
};
// GoogleTest prints a case by its name, not by its bytes (which hold pointers
// and so would change the listed test names' notes from build to build).
void PrintTo(const DescendCase& c, std::ostream* os) { *os << c.Name; }

class RiffDescend : public ::testing::TestWithParam<DescendCase> {};

TEST_P(RiffDescend, RmidThenData)
{
    const DescendCase& c = GetParam();
    TempFile file("song.rmi", c.File);
    TRiffStream riff(file.Name(), ReadDenyWrite);
    const std::string error = ErrorOf([&] {
        // The results 0 and 1 match the positions of the entered chunks in Chunks(). If this step
        // raises, the lambda ends and the second is never tried, so the error text tells which
        // step failed.
        EXPECT_EQ(riff.Descend("RMID", MMIO_FINDRIFF), 0);
        EXPECT_EQ(riff.Descend("data", MMIO_FINDCHUNK), 1);
    });
    EXPECT_EQ(error, c.Error);
    if (c.Error.empty()) {
        EXPECT_EQ(riff.Position(), c.DataStart);
        // Must be an ASSERT, because the lines below index element 1.
        ASSERT_EQ(riff.Chunks().size(), 2u);
        EXPECT_EQ(riff.Chunks()[1]->ChunkInfo.ckid, StringToFourCC("data"));
        EXPECT_EQ(riff.Chunks()[1]->ChunkInfo.dwDataOffset, uint32_t(c.DataStart));
    }
}

const Bytes Song = Text("MThd-song");

// Offsets add up the headers: 12 bytes for the form and 8 for each chunk. In ListSkippedWhole the
// LIST body is 4 + 8 + 2 = 14 bytes, so the outer data starts at 12 + 8 + 14 + 8 = 42, and the
// "data" nested in the list is not found. In the odd case, three bytes plus one fill byte give 32.
// A WAVE form passes the RMID step, so the form type is not enforced there.
INSTANTIATE_TEST_SUITE_P(Files, RiffDescend, ::testing::Values(
    DescendCase{"DataFirst", Rmid(Song), "", 20},
    DescendCase{"ListSkippedWhole", RiffForm("RMID", {RiffChunk("LIST", Cat({Text("INFO"), RiffChunk("data", Text("no"))})),
                                                      RiffChunk("data", Song)}),
                "", 12 + 8 + 4 + 8 + 2 + 8},
    DescendCase{"OddChunkSkippedWithFillByte", RiffForm("RMID", {RiffChunk("odd ", Text("abc")), RiffChunk("data", Song)}),
                "", 12 + 8 + 4 + 8},
    DescendCase{"OtherFormWithData", RiffForm("WAVE", {RiffChunk("fmt ", Bytes(16, 0)), RiffChunk("data", Song)}),
                "", 12 + 24 + 8},
    DescendCase{"OtherFormWithoutData", RiffForm("WAVE", {RiffChunk("fmt ", Bytes(16, 0))}), "Unable to descend into data", 0},
    DescendCase{"NotRiff", Smf(1, 96, {}), "Unable to descend into RMID", 0},
    DescendCase{"Empty", {}, "Unable to descend into RMID", 0},
    DescendCase{"TruncatedRiffHeader", Cat({Text("RIFF"), {0x10, 0x00, 0x00}}), "Unable to descend into RMID", 0},
    DescendCase{"TruncatedChunkHeader", Cat({RiffForm("RMID", {}), Text("dat")}), "Unable to descend into data", 0},
    DescendCase{"ChunkSizeBeyondFile", Cat({RiffForm("RMID", {}), Text("junk"), Le32(0xFFFFFFF0)}), "Unable to descend into data", 0},
    DescendCase{"DataIdCaseMatters", RiffForm("RMID", {RiffChunk("DATA", Song)}), "Unable to descend into data", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RiffStream, ReadsOnPastTheChunkAndSeeks)
{
    TempFile file("song.rmi", Cat({Rmid(Text("ab")), Text("tail")}));
    TRiffStream riff(file.Name(), ReadDenyWrite);
    riff.Descend("RMID", MMIO_FINDRIFF);
    riff.Descend("data", MMIO_FINDCHUNK);
    char buffer[16] = {};
    // Data starts at 20 and the file has 26 bytes, so 6 arrive: two from the chunk and four behind
    // it. The chunk's size does not limit Read.
    EXPECT_EQ(riff.Read(buffer, 16), 6);
    EXPECT_EQ(std::string(buffer, 6), "abtail");
    EXPECT_EQ(riff.Read(buffer, 16), 0);
    EXPECT_EQ(riff.Size(), 26);
    EXPECT_EQ(riff.Seek(4, 7), 4);   // unknown origins count from the start
    // Origin 1 counts from the current position, 4 + 2 = 6; origin 2 below counts from the end, 26
    // - 4 = 22, where "tail" begins.
    EXPECT_EQ(riff.Seek(2, 1), 6);
    EXPECT_EQ(riff.Seek(-4, 2), 22);
    EXPECT_EQ(riff.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
}

TEST(RiffStream, OpenFailuresNameTheFile)
{
    TempFile file("here.rmi", Rmid(Song));
    const std::string missing = (file.Folder() / "missing.rmi").string();
    EXPECT_EQ(ErrorOf([&] { TRiffStream(missing, ReadDenyWrite); }), "Unable to open " + missing);
    const std::string folder = file.Folder().string();
    EXPECT_EQ(ErrorOf([&] { TRiffStream(folder, ReadDenyWrite); }), "Unable to open " + folder);
    // The mode selects the wording: the same folder fails as "create" here and as "open" above.
    EXPECT_EQ(ErrorOf([&] { TRiffStream(folder, fmCreate); }), "Unable to create " + folder);
}

TEST(RiffStream, CreateThenWrite)
{
    TempFile file("new.rmi", {});
    {
        // The inner scope destroys the writing stream before the file is opened again for reading.
        TRiffStream riff(file.Name(), fmCreate);
        const Bytes bytes = Rmid(Song);
        EXPECT_EQ(riff.Write(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    }
    TRiffStream again(file.Name(), ReadDenyWrite);
    EXPECT_EQ(again.Descend("RMID", MMIO_FINDRIFF), 0);
    EXPECT_EQ(again.Descend("data", MMIO_FINDCHUNK), 1);
}

} // namespace
