#pragma once
// What every window of the player shares: the message box and the Yes/No question
// (both replaceable, so that tests run without anyone to click), the two kinds of
// waiting the playback sequences use, and the conversion of the system's byte
// texts for the screen. Window thread only.
//
//   vendrel::ShowMessage("Unable to open port");
//   if (vendrel::AskYesNo(" Program is running. Start again?", "")) ...
//   vendrel::SleepMs(50);        // blocks the window thread
//   vendrel::PumpMessages(100);  // keeps handling events for 100 ms

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace vendrel {

// --- boxes
// A message box with an OK button; returns when it is closed (or at once through
// the hook when one is installed).
void ShowMessage(const std::string& Text);
// A question with Yes and No: Text, then a line break and Text2 when Text2 is not
// empty. True for Yes.
bool AskYesNo(const std::string& Text, const std::string& Text2);

// A box with Text and one button per entry of Buttons (the first is the default,
// the last also answers Escape). The index of the button pressed.
int AskChoice(const std::string& Text, const std::vector<std::string>& Buttons);

// Hooks standing in for the boxes (tests). An empty hook restores the real box.
// Each setter returns the hook it replaces.
using TShowMessageHook = std::function<void(const std::string& Text)>;
using TAskYesNoHook = std::function<bool(const std::string& Message)>;
using TAskChoiceHook = std::function<int(const std::string& Text, const std::vector<std::string>& Buttons)>;
TShowMessageHook SetShowMessageHook(TShowMessageHook Hook);
TAskYesNoHook SetAskYesNoHook(TAskYesNoHook Hook);
TAskChoiceHook SetAskChoiceHook(TAskChoiceHook Hook);

// --- waiting
// Handles the pending events, then those that come, for Ms milliseconds of the
// monotonic clock, waiting idle in between.
void PumpMessages(int Ms);
// Handles every event pending now, then returns.
void ProcessPendingMessages();
// Blocks the window thread for Ms milliseconds; no event is handled meanwhile.
void SleepMs(int Ms);

// --- texts
// Bytes of the system (messages, lyric and title texts) for the screen: UTF-8 when
// they are valid UTF-8, else Windows-1252.
QString ScreenText(const std::string& Bytes);
// A file path's bytes as the file system holds them, and back.
QString PathText(const std::string& Path);
std::string PathBytes(const QString& Path);
// The file name of Path without its folder (the part after the last '/').
std::string FileNameOnly(const std::string& Path);
// The folder of Path with a trailing '/', or "" when Path has no folder.
std::string FolderOf(const std::string& Path);

} // namespace vendrel
