#pragma once
// The host password of the request page: kept only as a salted PBKDF2-SHA256 hash
// (the settings' [Requests] HostPassword), checked against what the page sends.
//
//   const std::string Kept = HostPasswordHash("letmein");   // "pbkdf2-sha256$100000$salt$hash"
//   if (HostPasswordMatches(Kept, Typed)) ...
//
// An empty password makes "" (none set). Any thread.

#include <string>

namespace vendrel {

std::string HostPasswordHash(const std::string& Password);
// False for an empty or foreign Kept, whatever Typed is.
bool HostPasswordMatches(const std::string& Kept, const std::string& Typed);

} // namespace vendrel
