#pragma once
// The folders the program finds itself and its user's files in: the program file,
// the home folder and the XDG base folders. Plain lookups of the environment and
// the password database; nothing is created here.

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

// Folder with a '/' at its end (also for an empty Folder: "/").
std::string WithTrailingSlash(std::string Folder);

} // namespace vendrel
