/*
 * Rewrites an address piece by piece, putting the withheld marker in place of what is taken for a
 * secret and copying the rest through. WithholdUrlSecrets cuts the text into scheme, authority,
 * path, query and fragment, then hands path and query to a pass of their own. Both passes judge a
 * value by its shape; the query pass also judges by the parameter's name. Separators are copied
 * too, so the result keeps the address's structure.
 */
#include "app/services/common/botTransfer/url_secrets.hpp"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "app/services/common/botTransfer/document_format.hpp"

namespace botTransfer {
namespace {

// Compared with whole words from WordsOf, so an entry must be lower case letters and digits only;
// "key" matches api_key but not monkey.
constexpr std::array<std::string_view, 24> kSecretWords = {
    "key",        "apikey",  "appkey",    "accesskey", "secretkey", "privatekey",
    "token",      "secret",  "appsecret", "sign",      "signature", "sig",
    "password",   "passwd",  "pass",      "pwd",       "auth",      "authorization",
    "credential", "session", "sessionid", "sid",       "ticket",    "clientsecret"};

// The cast matters in these three helpers: the ctype functions are undefined for a negative char,
// which a UTF-8 byte can be.
bool IsLower(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
bool IsUpper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The words of a parameter name: split at anything but letters and digits and where a lower
// case letter meets an upper case one (api_key, apiKey, API-KEY), lower-cased.
std::vector<std::string> WordsOf(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!IsAlnum(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            continue;
        }
        // apiKey gives api, key and, joined below, apikey; APIKey has no lower-to-upper step and
        // stays the one word apikey.
        if (IsUpper(c) && i > 0 && IsLower(name[i - 1]) && !word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!word.empty()) words.push_back(std::move(word));
    if (words.size() > 1) {
        std::string joined;
        for (const auto& w : words) joined += w;
        words.push_back(std::move(joined));  // access_key as accesskey too
    }
    return words;
}

bool NameIsSecret(std::string_view name) {
    for (const auto& word : WordsOf(name)) {
        for (auto secret : kSecretWords) {
            if (word == secret) return true;
        }
    }
    return false;
}

// One character outside the set rules the whole value out, as does having only letters or only
// digits.
bool LooksLikeKey(std::string_view value) {
    if (value.size() < 24) return false;
    bool letter = false, digit = false;
    for (char c : value) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            letter = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (c != '-' && c != '_' && c != '.' && c != '~') {
            return false;
        }
    }
    return letter && digit;
}

std::string WithholdPath(std::string_view path) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        // On the last segment slash is npos; the huge length is then cut by substr to what
        // remains. An empty segment, as before a leading slash, passes unchanged.
        const std::string_view segment = path.substr(start, slash - start);
        out += LooksLikeKey(segment) ? kWithheld : segment;
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string WithholdQuery(std::string_view query) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t amp = query.find('&', start);
        const std::string_view pair = query.substr(start, amp - start);
        const size_t eq = pair.find('=');
        // Split at the first equals sign, so the value of sign=ab== is ab== and goes whole. A bare
        // token or an empty token= has nothing to withhold.
        if (eq != std::string_view::npos && eq + 1 < pair.size() &&
            (NameIsSecret(pair.substr(0, eq)) || LooksLikeKey(pair.substr(eq + 1)))) {
            out += pair.substr(0, eq + 1);
            out += kWithheld;
        } else {
            out += pair;
        }
        if (amp == std::string_view::npos) break;
        out += '&';
        start = amp + 1;
    }
    return out;
}

}  // namespace

std::string WithholdUrlSecrets(const std::string& url) {
    const std::string_view u = url;
    // Cut off first, because a slash or question mark after the # belongs to the fragment and must
    // not start a path or query.
    const size_t fragmentAt = u.find('#');
    const std::string_view fragment =
        fragmentAt == std::string_view::npos ? "" : u.substr(fragmentAt);
    const std::string_view rest = u.substr(0, fragmentAt);
    const size_t schemeEnd = rest.find("://");
    size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    std::string out(rest.substr(0, authorityStart));
    size_t authorityEnd = rest.find_first_of("/?", authorityStart);
    if (authorityEnd == std::string_view::npos) authorityEnd = rest.size();
    if (schemeEnd != std::string_view::npos) {
        std::string_view authority = rest.substr(authorityStart, authorityEnd - authorityStart);
        // The last @ ends the user information, so user:p@ss@host becomes the marker followed by
        // @host.
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            out += kWithheld;
            authority.remove_prefix(at);
        }
        out += authority;
    } else {
        // Without a scheme no authority is recognised: everything before the question mark is
        // treated as path, host included.
        authorityEnd = authorityStart;
    }
    const size_t queryAt = rest.find('?', authorityEnd);
    out += WithholdPath(rest.substr(authorityEnd, queryAt - authorityEnd));
    if (queryAt != std::string_view::npos) {
        out += '?';
        out += WithholdQuery(rest.substr(queryAt + 1));
    }
    out += fragment;
    return out;
}

}  // namespace botTransfer
