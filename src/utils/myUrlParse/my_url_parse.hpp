#pragma once
// Picks the web links out of a user's message.
#include <string>
#include <vector>

namespace myUrlParse {

// Every "https?://\S+" match that parses as a URL, in canonical form and in order; a match
// that does not parse is skipped with a warning line on standard output.
std::vector<std::string> ExtractURLs(const std::string& input);

}  // namespace myUrlParse
