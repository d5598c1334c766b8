#pragma once
// Stands in for the windows' message box (vendrel::ShowMessage): while alive it
// keeps every message instead of showing it, and on destruction gives back the
// hook it replaced. For tests and benchmarks of the windows.
//
//   MessageBoxRecorder box;
//   EXPECT_THROW(form.LoadLyrics(), EAbort);
//   EXPECT_EQ(box.Messages(), (std::vector<std::string>{"Reading Error: ..."}));

#include "windows/WindowSupport.h"

#include <string>
#include <vector>

namespace testmidi {

class MessageBoxRecorder {
public:
    MessageBoxRecorder()
        : FPrevious(vendrel::SetShowMessageHook([this](const std::string& m) { FMessages.push_back(m); }))
    {
    }
    ~MessageBoxRecorder() { vendrel::SetShowMessageHook(std::move(FPrevious)); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<std::string>& Messages() const { return FMessages; }
    void Clear() { FMessages.clear(); }

private:
    std::vector<std::string> FMessages;
    vendrel::TShowMessageHook FPrevious;
};

} // namespace testmidi
