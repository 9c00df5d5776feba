#pragma once
// The parts of a custom API's address that are taken for secrets: the user information
// (user:password@), the value of a query parameter whose name has a word such as key, token,
// secret, sign, password or auth in it, and any query value or path segment that looks like a
// key (24 characters or more of letters, digits and -_.~ with both letters and digits).
#include <string>

namespace botTransfer {

// The address with each secret part replaced by the withheld marker.
std::string WithholdUrlSecrets(const std::string& url);

}  // namespace botTransfer
