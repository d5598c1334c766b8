// The stream classes under the song data: memory and file streams, their
// read/seek/size behaviour and their errors.

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include "common/Streams.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

using testmidi::Bytes;
using testmidi::TempFile;

namespace {

const std::string OpenFailure(const std::string& path)
{
    return "Cannot open file " + path;
}

// Runs fn and returns the message of the E it throws, so a caller checks type and text in one
// comparison. An exception of an unrelated type is not caught here and fails the test.
template <typename E, typename F>
std::string MessageOf(F&& fn)
{
    try {
        fn();
    } catch (const E& e) {
        return e.Message();
    }
    // Differs from the expected messages, so a call that throws nothing fails the comparison.
    return "(nothing raised)";
}

TEST(MemoryStream, ReadsSeeksAndGrows)
{
    TMemoryStream s;
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Write("hello", 5), 5);
    EXPECT_EQ(s.Position(), 5);
    // Seeking past the end is allowed. The one-byte write at 8 makes the size 9 and leaves bytes 5
    // to 7 as the gap.
    s.SetPosition(8);
    EXPECT_EQ(s.Write("!", 1), 1);   // the gap reads as zero
    EXPECT_EQ(s.Size(), 9);
    s.SetPosition(0);
    char out[16] = {};
    EXPECT_EQ(s.Read(out, 16), 9);
    // Both lengths are given because the zeros in the gap would end a C string early.
    EXPECT_EQ(std::string(out, 9), std::string("hello\0\0\0!", 9));
    EXPECT_EQ(s.Read(out, 1), 0);
    // Offsets from the end are negative: 9 - 4 = 5, and the next seek goes on from there to 7.
    EXPECT_EQ(s.Seek(-4, soFromEnd), 5);
    EXPECT_EQ(s.Seek(2, soFromCurrent), 7);
    EXPECT_EQ(s.Seek(100, soFromBeginning), 100);
    EXPECT_EQ(s.Read(out, 1), 0);   // past the end
    // The position was 100; shrinking the stream pulls it back to the new end.
    s.SetSize(3);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 3);
}

TEST(MemoryStream, ReadBufferDemandsTheWholeCount)
{
    TMemoryStream s(Bytes{1, 2, 3});
    uint8_t out[4];
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadBuffer(out, 4); }), "Stream read error");
    // Rewinds so that the next read does not depend on where the failed one left the position.
    s.SetPosition(0);
    s.ReadBuffer(out, 3);
    EXPECT_EQ(out[2], 3);
    s.ReadBuffer(out, 0);   // nothing asked, nothing missing
}

TEST(FileStream, ReadsAFile)
{
    TempFile file("data.bin", Bytes{10, 20, 30, 40, 50});
    TFileStream s(file.Name(), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(s.FileName(), file.Name());
    EXPECT_EQ(s.Size(), 5);
    uint8_t out[8];
    EXPECT_EQ(s.Read(out, 2), 2);
    // Asking for the size in mid-read must not move the position, which the next line confirms is
    // still 2.
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Read(out, 8), 3);
    EXPECT_EQ(out[2], 50);
    EXPECT_EQ(s.Read(out, 8), 0);
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadBuffer(out, 1); }), "Stream read error");

    TMemoryStream copy;
    // The first stream is still open, so its share mode must let a second reader in.
    copy.LoadFromFile(file.Name());
    EXPECT_EQ(copy.Size(), 5);
    EXPECT_EQ(copy.Memory()[4], 50);
}

TEST(FileStream, PositionsStayExactAroundTheReadAhead)
{
    // Reads, seeks and a write, mixed, against the same operations on the bytes in
    // memory; the file is larger than the read-ahead buffer.
    Bytes content(200000);
    // i * 7 alone repeats every 256 bytes as a uint8_t; i / 251 breaks that, so data from an
    // offset wrong by 256 does not match.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7 + i / 251);
    TempFile file("data.bin", content);
    TFileStream s(file.Name(), fmOpenReadWrite);
    Bytes model = content;
    int64_t pos = 0;
    // A fixed seed gives the same operations on every run, so a failing step can be repeated.
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) { seed = seed * 1103515245u + 12345u; return (seed >> 8) % range; };
    std::vector<uint8_t> out(100000);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (next(6)) {
        case 0:
        case 1: {
            const int32_t count = int32_t(next(step % 7 == 0 ? 90000 : 300));
            // Earlier seeks can leave pos past the end: at 200009 the difference is -9, which the
            // clamp turns into an expected read of 0 bytes.
            const int32_t expected = int32_t(std::clamp<int64_t>(int64_t(model.size()) - pos, 0, count));
            ASSERT_EQ(s.Read(out.data(), count), expected);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + expected, model.begin() + pos));
            pos += expected;
            break;
        }
        case 2:
            pos = next(uint32_t(model.size()) + 10);
            ASSERT_EQ(s.Seek(pos, soFromBeginning), pos);
            break;
        case 3: {
            const int64_t delta = int64_t(next(2000)) - 1000;
            // A target before the start is not tried; the break leaves only the switch, so the
            // checks below still run.
            if (pos + delta < 0)
                break;
            pos += delta;
            ASSERT_EQ(s.Seek(delta, soFromCurrent), pos);
            break;
        }
        case 4:
            pos = int64_t(model.size()) - int64_t(next(5000));
            ASSERT_EQ(s.Seek(pos - int64_t(model.size()), soFromEnd), pos);
            break;
        case 5:
            // Writes stay inside the file, so its size never changes and the model needs no
            // resizing.
            if (step % 5 == 0 && pos + 3 <= int64_t(model.size())) {
                const uint8_t bytes[3] = {0xAB, 0xCD, uint8_t(step)};
                ASSERT_EQ(s.Write(bytes, 3), 3);
                // The model takes the same bytes, so a later read here that returns stale buffered
                // data is caught.
                std::copy(bytes, bytes + 3, model.begin() + pos);
                pos += 3;
            }
            break;
        }
        ASSERT_EQ(s.Position(), pos);
        ASSERT_EQ(s.Size(), int64_t(model.size()));
    }
}

TEST(FileStream, WhatCannotBeOpened)
{
    TempFile file("song.mid", Bytes{1});
    const std::string folder = file.Folder().string();
    const std::string missing = (file.Folder() / "missing.mid").string();
    const std::string pipe = (file.Folder() / "pipe").string();
    // Opening a named pipe for reading normally blocks until a writer appears, so a stream that
    // simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, missing, pipe, std::string("/dev/null")}) {
        EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream(path, fmOpenRead | fmShareDenyWrite); }), OpenFailure(path));
    }
    TMemoryStream s;
    EXPECT_EQ(MessageOf<EFOpenError>([&] { s.LoadFromFile(missing); }), OpenFailure(missing));
}

TEST(FileStream, CreateWritesANewFile)
{
    TempFile file("old.bin", Bytes{1, 2, 3, 4});
    {
        // The inner scope destroys the stream, so the file is read back only after its writer is
        // gone.
        TFileStream s(file.Name(), fmCreate);
        EXPECT_EQ(s.Size(), 0);   // an existing file starts over
        s.WriteBuffer("ab", 2);
    }
    TMemoryStream copy;
    copy.LoadFromFile(file.Name());
    EXPECT_EQ(copy.Size(), 2);
    const std::string nowhere = (file.Folder() / "no-such-folder" / "x.bin").string();
    // Creating a file does not create its missing parent folder, and the failure has its own
    // exception type.
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream(nowhere, fmCreate); }),
              "Cannot create file " + nowhere);
}

} // namespace
