#pragma once
// The folders the program finds itself and its user's files in: the program file,
// the home folder, the XDG base folders, the runtime folder and the current folder.
// Plain lookups of the environment, the password database and the process;
// nothing is created here.

#include <string>

namespace vendrel {

// The running program file (/proc/self/exe); empty when the system does not say.
std::string ProgramFilePath();

// $HOME when it is an absolute path, else the password database's entry of the
// effective user, else "/".
std::string HomeDir();

// The XDG base folder named by Variable ("XDG_CONFIG_HOME") when it holds an
// absolute path, else HomeDir() + "/" + UnderHome (".config"). No trailing '/'
// is added or removed.
std::string XdgBaseDir(const char* Variable, const char* UnderHome);

// A per-user folder for the runtime files (sockets, locks) of Name:
// $XDG_RUNTIME_DIR/Name when that variable names an existing folder of the
// effective user by an absolute path, else /tmp/Name-<effective uid>.
std::string RuntimeFolder(const std::string& Name);

// The process's current folder; empty when the system does not say (removed,
// longer than PATH_MAX).
std::string CurrentFolder();

// Folder with a '/' at its end (also for an empty Folder: "/").
std::string WithTrailingSlash(std::string Folder);

} // namespace vendrel
