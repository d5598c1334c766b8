#pragma once
// Running a helper program of the desktop to its end, such as the tool that
// rebuilds the MIME database after a new type was put in place:
//
//   RunTool({"update-mime-database", DataHome + "/mime"});   // -1: no such tool
//
// The program is found through PATH; it reads nothing (standard input is
// /dev/null) and says nothing (its output goes to /dev/null), so a tool's chatter
// never reaches the player's terminal. Window thread: the call waits for the tool.

#include <string>
#include <vector>

namespace vendrel {

// The tool's exit status (0 success), or -1 when it could not be started (not
// installed) or did not end normally. Argv[0] is the program; Argv must not be empty.
int RunTool(const std::vector<std::string>& Argv);

} // namespace vendrel
