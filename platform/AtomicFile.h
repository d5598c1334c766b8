#pragma once
// Whole-file reading and replacing for the small text files the program keeps
// (the settings file, the desktop association files), and the few looks at the
// file system that go with it.
//
//   std::string text;
//   if (ReadSmallFile(path, text)) ...          // false: missing, not a file, too big
//   ReplaceFile(path, text);                    // throws EReplaceFile
//
// ReplaceFile writes the new text beside the old file, flushes it to the disk and
// renames it over the old one, so a crash or a full disk leaves either the old or
// the new file, never a part of one. A symbolic link is followed when it is this
// user's own and what it names is this user's too (the file, or for a link to a
// file not there yet, the folder it would be made in): that file is replaced and the
// link stays. Another user's link (one planted in /tmp) and a link to another user's
// file are refused, so no one can have the program write into files not meant.
// An existing file keeps its permission bits; a new one gets 0666 less the umask.

#include "common/Exceptions.h"

#include <cstddef>
#include <string>

namespace vendrel {

// The file could not be written; the message names the file and the reason.
class EReplaceFile : public Exception {
public:
    using Exception::Exception;
};

// Reads the regular file Path into Text. False (Text empty) when it is missing,
// unreadable, not a regular file (a folder, a pipe: never blocks), or longer than
// MaxBytes.
bool ReadSmallFile(const std::string& Path, std::string& Text, std::size_t MaxBytes = 4u << 20);
// The same, with why the file could not be read as an errno value: 0 when it was
// read, ENOENT or ENOTDIR when nothing is there, EACCES without the right to read,
// EISDIR for a folder, EINVAL for another kind of file, EFBIG when it is too long.
int ReadSmallFileReason(const std::string& Path, std::string& Text, std::size_t MaxBytes = 4u << 20);

// Replaces the file Path by Text as a whole (see above). The folder must exist.
// Throws EReplaceFile "Unable to write to <path>: <reason>"; the old file is then
// untouched. For a link to another user's file the reason is "it links to <target>,
// which belongs to another user".
void ReplaceFile(const std::string& Path, const std::string& Text);

// The file a write to Path may replace under the rule above: Path itself, or the
// target of the symbolic link Path is. "" when the link may not be followed, with
// the reason in Refusal ("it is a symbolic link that belongs to another user in a
// shared folder, which is not followed", "it links to <target>, which belongs to
// another user").
std::string FileToReplace(const std::string& Path, std::string& Refusal);

// Creates the folder Path and its missing parents with Mode (less the umask).
// Throws EReplaceFile when one cannot be made or a part of the path is no folder.
void MakeFolders(const std::string& Path, unsigned Mode = 0755);

// Whether this process (its effective user) may create and replace files in
// Folder: an existing folder it may write to and enter. False for "".
bool CanReplaceFilesIn(const std::string& Folder);

// 0 when Path names something (a symbolic link is followed), else the reason the
// look-up failed as an errno value (ENOENT: nothing there).
int PathLookUpError(const std::string& Path);

// 0 when Path opens for reading as a file, else the reason as an errno value
// (EISDIR for a folder). Never waits on a FIFO.
int OpenForReadingError(const std::string& Path);

// Removes the file (or symbolic link) Path. 0 when it is gone, also when it was not
// there; else the reason as an errno value. Never removes a folder.
int RemoveFile(const std::string& Path);

// The folder part of Path with a trailing '/': "/a/b.ini" gives "/a/", "b.ini" gives "".
std::string FolderOfFile(const std::string& Path);

// The text of errno value Code ("No such file or directory").
std::string SystemErrorText(int Code);

} // namespace vendrel
