#pragma once
// The phones' request page: one HTML page, its script and its style, served as
// they are (web/RequestApi.h). The script builds every text it shows with
// textContent, never as markup, so a singer's name or a song's title cannot
// become part of the page. No Qt; any thread.
//
//   Answer.Body = vendrel::RequestPageHtml();

#include <string>

namespace vendrel {

const std::string& RequestPageHtml();
const std::string& RequestPageScript();
const std::string& RequestPageStyle();

} // namespace vendrel
