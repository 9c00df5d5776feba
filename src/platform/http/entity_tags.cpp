/*
 * Builds the entity tag of a file and compares tags taken from request fields. Both comparisons
 * parse with TakeTag, so a malformed tag gives no match. NoneMatchHolds reads a list through
 * TagList and ignores weakness, while StrongMatch takes exactly one tag on each side and needs
 * both strong.
 */
#include "platform/http/entity_tags.hpp"

#include <cstdio>
#include <optional>
#include <vector>

namespace zv::http {
namespace {

struct Tag {
    bool weak = false;
    std::string_view opaque;  // with its quotes
};

bool Ows(char c) {
    return c == ' ' || c == '\t';
}

// One entity tag at the start of s, which is advanced past it.
std::optional<Tag> TakeTag(std::string_view& s) {
    Tag tag;
    if (s.starts_with("W/")) {
        tag.weak = true;
        s.remove_prefix(2);
    }
    if (s.empty() || s.front() != '"') return std::nullopt;
    auto close = s.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    for (size_t i = 1; i < close; ++i) {
        // Unsigned, so bytes from 0x80 up pass instead of turning negative and looking like
        // control characters.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    }
    tag.opaque = s.substr(0, close + 1);
    s.remove_prefix(close + 1);
    return tag;
}

// The tags of a list (empty elements allowed, as in every list field); nullopt when malformed.
std::optional<std::vector<Tag>> TagList(std::string_view s) {
    std::vector<Tag> tags;
    for (;;) {
        while (!s.empty() && (Ows(s.front()) || s.front() == ',')) s.remove_prefix(1);
        if (s.empty()) return tags;
        auto tag = TakeTag(s);
        if (!tag) return std::nullopt;
        tags.push_back(*tag);
        while (!s.empty() && Ows(s.front())) s.remove_prefix(1);
        // Two tags need a comma between them: "a" "b" is malformed, while "a",,"b" gives two tags.
        if (!s.empty() && s.front() != ',') return std::nullopt;
    }
}

std::optional<Tag> OneTag(std::string_view s) {
    auto tag = TakeTag(s);
    if (!tag || !s.empty()) return std::nullopt;
    return tag;
}

}  // namespace

std::string FileEntityTag(int64_t size, int64_t mtimeNs) {
    char text[64];
    // Size 16 and mtimeNs 255 give W/"ff-10". The longest result has 37 characters, two numbers of
    // 16 digits and five others, so it fits.
    std::snprintf(text, sizeof text, "W/\"%llx-%llx\"", static_cast<unsigned long long>(mtimeNs),
                  static_cast<unsigned long long>(size));
    return text;
}

bool NoneMatchHolds(std::string_view field, std::string_view etag) {
    while (!field.empty() && Ows(field.front())) field.remove_prefix(1);
    while (!field.empty() && Ows(field.back())) field.remove_suffix(1);
    // Decided before etag is parsed, so "*" holds whatever etag contains.
    if (field == "*") return true;
    auto ours = OneTag(etag);
    auto tags = TagList(field);
    if (!ours || !tags) return false;
    for (const Tag& tag : *tags) {
        if (tag.opaque == ours->opaque) return true;
    }
    return false;
}

bool IsEntityTag(std::string_view value) {
    return value.starts_with("\"") || value.starts_with("W/");
}

bool StrongMatch(std::string_view a, std::string_view b) {
    auto x = OneTag(a), y = OneTag(b);
    // Tags from FileEntityTag are weak and so never match here.
    return x && y && !x->weak && !y->weak && x->opaque == y->opaque;
}

}  // namespace zv::http
