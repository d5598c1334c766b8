#pragma once
// Stands in for the message box of the lyric reader's reading errors: while alive
// it keeps every message instead of showing it, and on destruction gives back the
// hook it replaced.
//
//   MessageBoxRecorder box;
//   EXPECT_THROW(midiRead::ReadFileHeader(), EAbort);
//   EXPECT_EQ(box.Messages(), (std::vector<std::string>{"Reading Error: ..."}));

#include "lyrics/midiRead.h"

#include <string>
#include <vector>

namespace testmidi {

class MessageBoxRecorder {
public:
    MessageBoxRecorder()
        : FPrevious(midiRead::SetMessageBoxHook([this](const std::string& m) { FMessages.push_back(m); }))
    {
    }
    ~MessageBoxRecorder() { midiRead::SetMessageBoxHook(std::move(FPrevious)); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<std::string>& Messages() const { return FMessages; }
    void Clear() { FMessages.clear(); }

private:
    std::vector<std::string> FMessages;
    midiRead::TMessageBoxHook FPrevious;
};

} // namespace testmidi
