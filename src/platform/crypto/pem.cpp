/*
 * Writes and reads PEM text blocks. Decoding looks for a BEGIN marker at the start of a line and
 * lets ReadBlock try to parse from there; a failed try returns nothing and the search goes on.
 * ReadBlock works on a view that NextLine shortens line by line, and hands the collected body to
 * the Base64 decoder.
 */
#include "platform/crypto/pem.hpp"

#include "platform/crypto/base64.hpp"

namespace zv::crypto {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr size_t kLineWidth = 64;

// Splits off the next line (without its line break) and advances the cursor.
std::string_view NextLine(std::string_view& rest) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // The last line may lack a line break; the cursor then becomes empty, which tells ReadBlock
    // that the text is used up.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Tries to read one block from text that starts with "-----BEGIN ".
std::optional<PemBlock> ReadBlock(std::string_view rest) {
    std::string_view first = TrimRight(NextLine(rest));
    // The length test keeps the two runs of dashes from overlapping. In "-----BEGIN RSA KEY-----"
    // 23 characters less 11 and 5 leave 7 for the type "RSA KEY".
    if (first.size() < kBegin.size() + kDashes.size() || !first.ends_with(kDashes)) return {};
    PemBlock block;
    block.type = first.substr(kBegin.size(), first.size() - kBegin.size() - kDashes.size());

    // Optional headers end at a blank line.
    std::string_view probe = rest;
    // Peeks through a copy, so that a first body line stays in rest; a colon cannot occur in
    // Base64.
    std::string_view line = NextLine(probe);
    if (line.find(':') != std::string_view::npos) {
        while (!rest.empty() && !TrimRight(NextLine(rest)).empty()) {
        }
    }

    std::string body;
    const std::string endLine = std::string(kEnd) + block.type + std::string(kDashes);
    while (true) {
        if (rest.empty()) return {};
        std::string_view l = TrimRight(NextLine(rest));
        if (l.starts_with(kEnd)) {
            if (l != endLine) return {};
            break;
        }
        for (char c : l) {
            if (c != ' ' && c != '\t') body += c;
        }
    }
    auto bytes = Base64Decode(body);
    if (!bytes) return {};
    block.bytes = std::move(bytes).value();
    return block;
}

}  // namespace

std::string PemEncode(const PemBlock& block) {
    const std::string b64 = Base64Encode(block.bytes);
    std::string out = std::string(kBegin) + block.type + std::string(kDashes) + "\n";
    // 50 bytes give 68 symbols, hence lines of 64 and 4; empty bytes give no body line.
    for (size_t i = 0; i < b64.size(); i += kLineWidth) {
        out += b64.substr(i, kLineWidth);
        out += '\n';
    }
    out += std::string(kEnd) + block.type + std::string(kDashes) + "\n";
    return out;
}

std::optional<PemBlock> PemDecode(std::string_view text) {
    size_t pos = 0;
    while ((pos = text.find(kBegin, pos)) != std::string_view::npos) {
        // A block starts a line.
        if (pos == 0 || text[pos - 1] == '\n') {
            if (auto block = ReadBlock(text.substr(pos))) return block;
        }
        // Only the marker is skipped, so a valid block that begins inside a malformed one is still
        // found.
        pos += kBegin.size();
    }
    return {};
}

}  // namespace zv::crypto
