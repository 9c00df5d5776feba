#pragma once
// The setup token: while the deployment is not installed, a wizard step from a client that is not
// on this host must carry it (header X-Setup-Token), so whoever reaches a new deployment first
// cannot point it at a database of their own. Only the operator can read it, in its file.
#include <string_view>

namespace common::installService {

inline constexpr const char* kSetupTokenFile = "storage/app/private/setup-token";

// Makes a new token and keeps it in its file (0600), naming the file, never the token, on the
// console. When the file cannot be written no token is valid: the steps stay local-only.
void IssueSetupToken();
// The installation is complete: the token opens nothing any more and its file is removed.
void RetireSetupToken();
// Whether the text is the current token (compared in constant time); false when there is none.
bool IsSetupToken(std::string_view text);

}  // namespace common::installService
