/*
 * Splits a URL reference into its parts, checks them, and writes them back. ParseUrl hands the
 * text to ParseParts, which cuts off one part after another and stops at the first invalid one.
 * The parts keep their spelling, apart from the lower-cased scheme; encoding happens only on
 * writing, in String and RequestForm. Those two and the path escapers share EncodeOutside, which
 * differs per caller in the allowed bytes and in whether an existing escape is kept.
 */
#include "platform/net/url.hpp"

#include <cstdio>

namespace zv::net {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUnreserved(unsigned char c) {
    return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(unsigned char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}
// RFC 3986 pchar without pct-encoded, plus "/" which separates segments.
bool IsPathChar(unsigned char c) {
    return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@' || c == '/';
}
bool IsFragmentChar(unsigned char c) {
    return IsPathChar(c) || c == '?';
}
// Reg-name, port and IP-literal characters; quotes and angle brackets that often wrap a pasted
// link are tolerated.
bool IsHostChar(unsigned char c) {
    return c >= 0x80 || IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '[' || c == ']' ||
           c == '<' || c == '>' || c == '"';
}

// On output, bytes of non-ASCII host names are percent-encoded.
bool IsHostOutputChar(unsigned char c) {
    return c < 0x80 && IsHostChar(c);
}

// Both digits must lie inside the text: in "a%4" the "%" is at 1, and 3 < 3 fails.
bool ValidEscapeAt(std::string_view s, size_t i) {
    return i + 2 < s.size() && IsHex(static_cast<unsigned char>(s[i + 1])) &&
           IsHex(static_cast<unsigned char>(s[i + 2]));
}

// The text of a bad escape: the "%" and at most two following bytes.
std::string EscapeError(std::string_view s, size_t i) {
    // substr stops at the end of the text, so a cut-off escape such as "%4" is quoted as it
    // stands.
    return "invalid URL escape " + Quote(s.substr(i, 3));
}

// Every "%" must start a valid escape.
Status CheckEscapes(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && !ValidEscapeAt(s, i)) return Error(EscapeError(s, i));
    }
    return {};
}

// Whether a "%" that starts a valid escape is kept as one (a URL being written out) or encoded
// like any byte (a plain text made into part of a URL).
enum class Escapes { Keep, Encode };

// A byte outside the allowed set becomes "%" and two upper-case hex digits, high half first: 0xE9
// gives "%E9". With Keep, "%2f" stays as written and a stray "%" becomes "%25"; with Encode, "%2f"
// becomes "%252f". The digits of a kept escape go through the same test as other bytes, so a set
// used with Keep must allow all hex digits, and a set used with Encode must not allow "%".
template <class Allowed>
std::string EncodeOutside(std::string_view s, Allowed allowed, Escapes escapes = Escapes::Keep) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (allowed(c) || (escapes == Escapes::Keep && c == '%' && ValidEscapeAt(s, i))) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// "@" is accepted because ParseParts cuts at the last one, which leaves earlier ones in here. "%"
// passes the loop and is judged by CheckEscapes afterwards. Non-ASCII bytes are refused, since
// String writes the userinfo without encoding it.
Status CheckUserinfo(std::string_view s) {
    for (unsigned char c : s) {
        if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':' && c != '%' && c != '@') {
            return Error("invalid userinfo");
        }
    }
    return CheckEscapes(s);
}

// Judges the form alone, not the range of the number: an empty text, ":" and ":8080" pass, ":80a"
// does not.
bool ValidOptionalPort(std::string_view port) {
    if (port.empty()) return true;
    if (port.front() != ':') return false;
    for (unsigned char c : port.substr(1)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Finds the port first, then checks every byte, the port's included. An IP literal has colons of
// its own, so with a leading "[" the port is what follows the last "]": "[::1]:80" gives ":80",
// and "[::1]x" fails because "x" does not start with a colon. Otherwise the port starts at the
// last colon. An empty host passes.
Status CheckHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        size_t close = host.rfind(']');
        if (close == std::string_view::npos) return Error("missing ']' in host");
        std::string_view port = host.substr(close + 1);
        if (!ValidOptionalPort(port)) return Error("invalid port " + Quote(port) + " after host");
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        std::string_view port = host.substr(colon);
        if (!ValidOptionalPort(port)) return Error("invalid port " + Quote(port) + " after host");
    }
    for (size_t i = 0; i < host.size(); ++i) {
        auto c = static_cast<unsigned char>(host[i]);
        if (c == '%') {
            if (!ValidEscapeAt(host, i)) return Error(EscapeError(host, i));
        } else if (!IsHostChar(c)) {
            return Error("invalid character " + Quote(host.substr(i, 1)) + " in host name");
        }
    }
    return {};
}

// A scheme is a letter followed by letters, digits, "+", "-" or "." up to the first ":".
// Returns the length of the scheme, 0 when there is none, or npos for an empty one.
size_t SchemeLength(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            if (i == 0) return 0;
            continue;
        }
        if (c == ':') return i == 0 ? std::string_view::npos : i;
        return 0;
    }
    return 0;
}

// The order of the cuts matters. The fragment goes first, since a "?", ":" or "//" after the "#"
// belongs to it. The query goes before the authority, or a "/" or "@" inside it would be taken for
// the end of the host or of the userinfo. What remains at the end is the path, possibly empty.
Result<Url> ParseParts(std::string_view raw) {
    Url u;
    for (unsigned char c : raw) {
        if (c < 0x20 || c == 0x7f) return Error("invalid control character in URL");
    }
    std::string_view rest = raw;
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        u.hasFragment = true;
        u.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
        if (auto err = CheckEscapes(u.fragment); !err.ok()) return err.error();
    }
    size_t schemeLen = SchemeLength(rest);
    if (schemeLen == std::string_view::npos) return Error("missing protocol scheme");
    if (schemeLen > 0) {
        for (char c : rest.substr(0, schemeLen)) {
            u.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        rest = rest.substr(schemeLen + 1);
    }
    // The query is stored without an escape check, so "a?%zz" parses; RequestForm later writes
    // that "%" as "%25".
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        u.hasQuery = true;
        u.rawQuery = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.starts_with("//")) {
        u.hasAuthority = true;
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last "@" separates: "a@b@h" gives the userinfo "a@b" and the host "h".
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            u.hasUserinfo = true;
            u.userinfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
            if (auto err = CheckUserinfo(u.userinfo); !err.ok()) return err.error();
        }
        if (auto err = CheckHost(authority); !err.ok()) return err.error();
        u.host = std::string(authority);
    } else if (u.scheme.empty()) {
        // Reached by texts in which SchemeLength found no scheme, such as "1a:b". They are refused
        // because the colon would make the first segment look like one; "./1a:b" passes, its first
        // segment being ".".
        std::string_view first = rest.substr(0, rest.find('/'));
        if (first.find(':') != std::string_view::npos) {
            return Error("first path segment in URL cannot contain colon");
        }
    }
    if (auto err = CheckEscapes(rest); !err.ok()) return err.error();
    u.path = std::string(rest);
    return u;
}

}  // namespace

// Bytes from 0x80 up are copied unchanged, so UTF-8 text stays readable in messages.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    // The longest output is four characters, such as \x1b, and the terminating
                    // NUL.
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

Result<Url> ParseUrl(std::string_view raw) {
    auto parsed = ParseParts(raw);
    if (!parsed) return Error("parse " + Quote(raw) + ": " + parsed.error().what());
    return parsed;
}

std::string Url::String() const {
    std::string out;
    if (!scheme.empty()) out += scheme + ":";
    if (hasAuthority) {
        out += "//";
        if (hasUserinfo) out += userinfo + "@";
        out += EncodeOutside(host, IsHostOutputChar);
    }
    out += EncodeOutside(path, IsPathChar);
    if (hasQuery) out += "?" + rawQuery;
    if (hasFragment) out += "#" + EncodeOutside(fragment, IsFragmentChar);
    return out;
}

// Clearing the flag is enough to drop the fragment, as String() looks at it first. "%" is missing
// from the allowed set so that EncodeOutside keeps it only where it starts a valid escape: the
// query "a=%zz b" becomes "a=%25zz%20b".
std::string Url::RequestForm() const {
    Url copy = *this;
    copy.hasFragment = false;
    copy.rawQuery = EncodeOutside(rawQuery, [](unsigned char c) {
        return c > 0x20 && c < 0x7f && c != '%' && c != '"' && c != '<' && c != '>' && c != '\\' &&
               c != '^' && c != '`' && c != '{' && c != '|' && c != '}';
    });
    return copy.String();
}

// A literal "+" is encoded, which keeps it apart from the "+" that stands for a blank: "a b+c"
// gives "a+b%2Bc".
std::string QueryEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The input is plain text, so "%41" becomes "%2541". Pass keepSlash as false for a single segment:
// "a/b" then gives "a%2Fb" and cannot split in two.
std::string PathEscape(std::string_view text, bool keepSlash) {
    return EncodeOutside(
        text, [keepSlash](unsigned char c) { return IsUnreserved(c) || (keepSlash && c == '/'); },
        Escapes::Encode);
}

std::string LinkPathEscape(std::string_view path) {
    // A ":" in the first segment would read as the end of a scheme.
    const std::string_view first = path.substr(0, path.find('/'));
    // "a:b/c" becomes "./a:b/c", while "a/b:c" gets no prefix because its first segment is "a".
    const bool looksLikeScheme = first.find(':') != std::string_view::npos;
    return (looksLikeScheme ? "./" : "") + EncodeOutside(path, IsPathChar, Escapes::Encode);
}

}  // namespace zv::net
