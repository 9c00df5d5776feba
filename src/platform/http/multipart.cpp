/*
 * Parses a multipart/form-data body from a file without loading it whole. ParseMultipart moves a
 * Cursor forward: it finds the first delimiter, then for each part reads the header lines, seeks
 * the next delimiter and asks AfterDelimiter whether another part follows. Form values are copied
 * into memory within the limits; for an uploaded file only its offset and size in the body are
 * recorded. The Cursor's reading steps return a Result holding a read error or a value, and that
 * value can itself mean "not found" or "end of file", so callers check both.
 */
#include "platform/http/multipart.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace zv::http {
namespace {

constexpr size_t kBlock = 64 * 1024;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Sequential access to the body file with look-ahead: bytes are read in blocks on demand and
// dropped once consumed, so memory stays at a few blocks whatever the body's size.
class Cursor {
  public:
    explicit Cursor(const io::File& file) : file_(file) {}

    uint64_t pos() const { return start_ + pos_; }

    // Makes at least n bytes available after the position; false at the end of the file.
    Result<bool> Need(size_t n) {
        while (buf_.size() - pos_ < n) {
            if (eof_) return false;
            // Waiting for more than a block of consumed bytes avoids moving the buffer on every
            // small step. pos() does not change: start_ 0 and pos_ 70000 become 70000 and 0.
            if (pos_ > kBlock) {  // drop what was consumed
                buf_.erase(0, pos_);
                start_ += pos_;
                pos_ = 0;
            }
            std::array<char, kBlock> chunk;
            // The buffer holds the file from start_ without gaps, so its end is the next offset to
            // read.
            auto got = file_.ReadAt(chunk.data(), chunk.size(), start_ + buf_.size());
            if (!got) return got.error();
            if (got.value() == 0) eof_ = true;
            buf_.append(chunk.data(), got.value());
        }
        return true;
    }

    // The view holds only until the next Need, which may move the buffer.
    std::string_view Ahead() const { return std::string_view(buf_).substr(pos_); }
    void Skip(size_t n) { pos_ += n; }

    // Moves to the next occurrence of pattern (or the end); gives its offset and whether it was
    // found. Bytes passed over are handed to sink when one is given.
    template <class Sink>
    Result<bool> SeekTo(std::string_view pattern, Sink&& sink) {
        // The pattern must not be empty, since its size less one is used below. The sink may be
        // called several times, with successive pieces in file order.
        for (;;) {
            size_t at = Ahead().find(pattern);
            if (at != std::string_view::npos) {
                sink(Ahead().substr(0, at));
                Skip(at);
                return true;
            }
            // Keep a tail that may hold the start of the pattern.
            size_t keep = std::min(Ahead().size(), pattern.size() - 1);
            // With a pattern of 10 bytes and 100 bytes ahead, 91 pass and 9 stay, so a match cut
            // off by the end of the buffer is found after the next read.
            size_t pass = Ahead().size() - keep;
            sink(Ahead().substr(0, pass));
            Skip(pass);
            auto more = Need(Ahead().size() + kBlock);
            if (!more) return more.error();
            // Need can return false and still have added the last bytes. If enough remain for the
            // pattern, the loop searches them once more; otherwise the rest goes to the sink and
            // the search ends.
            if (!more.value() && Ahead().size() < pattern.size()) {
                sink(Ahead());
                Skip(Ahead().size());
                return false;
            }
        }
    }

    // One line ending in LF (CR LF or LF); nullopt when the file ends first or the line is
    // longer than limit.
    Result<std::optional<std::string>> Line(size_t limit) {
        for (;;) {
            size_t lf = Ahead().find('\n');
            if (lf != std::string_view::npos) {
                // The limit counts a trailing CR but not the LF. Nothing is consumed when nullopt
                // is returned, so a caller can tell the cases apart: more than limit bytes ahead
                // means the line was too long, otherwise the file ended.
                if (lf > limit) return std::optional<std::string>{};
                std::string line(Ahead().substr(0, lf));
                Skip(lf + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return std::optional<std::string>{std::move(line)};
            }
            if (Ahead().size() > limit) return std::optional<std::string>{};
            auto more = Need(Ahead().size() + 1);
            if (!more) return more.error();
            if (!more.value()) return std::optional<std::string>{};
        }
    }

  private:
    const io::File& file_;
    std::string buf_;
    size_t pos_ = 0;
    uint64_t start_ = 0;  // file offset of buf_[0]
    bool eof_ = false;
};

// The value of a parameter in a header such as Content-Disposition, unquoted; RFC 2231
// "name*=charset''percent-encoded" is preferred when present.
std::optional<std::string> Param(std::string_view header, std::string_view name) {
    std::optional<std::string> plain, extended;
    size_t i = header.find(';');
    while (i != std::string_view::npos && i < header.size()) {
        ++i;
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
        size_t eq = header.find('=', i);
        if (eq == std::string_view::npos) break;
        // Keys are lowered here, so name must be given in lower case.
        std::string key = Lower(TrimSpace(header.substr(i, eq - i)));
        size_t v = eq + 1;
        std::string value;
        size_t next;
        if (v < header.size() && header[v] == '"') {
            size_t j = v + 1;
            for (; j < header.size() && header[j] != '"'; ++j) {
                // A backslash makes the next character literal: "a\"b" gives a"b. A semicolon
                // inside the quotes does not end the value, because the search for the next one
                // starts at the closing quote.
                if (header[j] == '\\' && j + 1 < header.size()) ++j;
                value += header[j];
            }
            next = header.find(';', j);
        } else {
            next = header.find(';', v);
            value = std::string(
                TrimSpace(header.substr(v, next == std::string_view::npos ? next : next - v)));
        }
        if (key == name) plain = value;
        if (key == std::string(name) + "*") {
            size_t q = value.find("''");
            // "UTF-8''na%20me" gives "na me". The charset name is dropped and the decoded bytes
            // are not converted.
            std::string encoded = q == std::string::npos ? value : value.substr(q + 2);
            std::string decoded;
            for (size_t k = 0; k < encoded.size(); ++k) {
                // A percent sign without two hex digits after it is kept as it stands, so stoi
                // only sees valid digits.
                if (encoded[k] == '%' && k + 2 < encoded.size() &&
                    std::isxdigit(static_cast<unsigned char>(encoded[k + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(encoded[k + 2]))) {
                    decoded += static_cast<char>(std::stoi(encoded.substr(k + 1, 2), nullptr, 16));
                    k += 2;
                } else {
                    decoded += encoded[k];
                }
            }
            extended = decoded;
        }
        i = next;
    }
    // Decided after the whole header is read, so the order of the two forms does not matter.
    return extended ? extended : plain;
}

std::string BaseName(std::string name) {
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    // "up/photo.png/" gives "photo.png"; a lone "/" is returned unchanged.
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    return name;
}

// After a delimiter: "--" ends the body; otherwise blanks and a line break start a part.
// Gives true for the end.
Result<bool> AfterDelimiter(Cursor& cur) {
    auto have = cur.Need(2);
    if (!have) return have.error();
    // Nothing after the closing "--" is read, so trailing text is ignored.
    if (cur.Ahead().substr(0, 2) == "--") return true;
    auto line = cur.Line(256);
    if (!line) return line.error();
    // With no line and at most 256 bytes ahead, the file has ended. With more ahead the line was
    // too long, which is reported below as malformed.
    if (!line.value() && cur.Ahead().size() <= 256)
        return Error("multipart: unexpected end of body");
    if (!line.value() || !TrimSpace(*line.value()).empty()) {
        return Error("multipart: malformed boundary line");
    }
    return false;
}

}  // namespace

const std::string* MultipartForm::Value(std::string_view name) const {
    for (const auto& [k, v] : values) {
        // The first of several fields with the same name wins. The pointer refers into the form
        // and holds while values is not changed.
        if (k == name) return &v;
    }
    return nullptr;
}

const MultipartFile* MultipartForm::File(std::string_view name) const {
    for (const auto& f : files) {
        if (f.field == name) return &f;
    }
    return nullptr;
}

std::string MultipartBoundary(std::string_view contentType) {
    size_t semi = contentType.find(';');
    if (Lower(TrimSpace(contentType.substr(0, semi))) != "multipart/form-data") return {};
    auto boundary = Param(contentType, "boundary");
    // An empty result stands for a wrong type as well as a missing, empty or overlong boundary;
    // ParseMultipart refuses an empty one.
    if (!boundary || boundary->empty() || boundary->size() > 200) return {};
    return *boundary;
}

Result<MultipartForm> ParseMultipart(const io::File& body, std::string_view boundary,
                                     const MultipartLimits& limits) {
    if (boundary.empty()) return Error("multipart: missing boundary");
    const std::string first = "--" + std::string(boundary);
    // The line break before the dashes belongs to the delimiter, so it is not counted as part of
    // the content it ends.
    const std::string delimiter = "\r\n" + first;
    Cursor cur(body);
    MultipartForm form;

    // Preamble, then the first delimiter (which may open the body without a line break).
    auto have = cur.Need(first.size());
    if (!have) return have.error();
    if (cur.Ahead().substr(0, first.size()) == first) {
        cur.Skip(first.size());
    } else {
        auto found = cur.SeekTo(delimiter, [](std::string_view) {});
        if (!found) return found.error();
        if (!found.value()) return Error("multipart: no boundary in the body");
        cur.Skip(delimiter.size());
    }
    auto end = AfterDelimiter(cur);
    if (!end) return end.error();

    size_t valueBytes = 0;
    size_t parts = 0;
    while (!end.value()) {
        // Exactly maxParts parts are accepted. Parts without a name count too.
        if (++parts > limits.maxParts) return Error("multipart: too many parts");
        // Header block: "Name: value" lines up to an empty line.
        std::vector<std::pair<std::string, std::string>> headers;
        size_t headerBytes = 0;
        for (;;) {
            auto line = cur.Line(limits.maxHeaderBytes);
            if (!line) return line.error();
            if (!line.value()) {
                return Error(cur.Ahead().size() > limits.maxHeaderBytes
                                 ? "multipart: part headers too large"
                                 : "multipart: unexpected end of body");
            }
            const std::string& text = *line.value();
            // Adds 2 for the line break. The sum is needed because many short lines can exceed the
            // limit although each passes in Line.
            headerBytes += text.size() + 2;
            if (headerBytes > limits.maxHeaderBytes)
                return Error("multipart: part headers too large");
            if (text.empty()) break;
            // A line that starts with a blank continues the header before it and is joined to it
            // with one space.
            if ((text[0] == ' ' || text[0] == '\t') && !headers.empty()) {
                headers.back().second += " " + std::string(TrimSpace(text));
                continue;
            }
            size_t colon = text.find(':');
            if (colon == std::string::npos || colon == 0) {
                return Error("multipart: malformed part header");
            }
            headers.emplace_back(Lower(TrimSpace(text.substr(0, colon))),
                                 std::string(TrimSpace(text.substr(colon + 1))));
        }
        if (headers.empty()) return Error("multipart: part without headers");
        std::string disposition, contentType;
        for (const auto& [k, v] : headers) {
            if (k == "content-disposition" && disposition.empty()) disposition = v;
            if (k == "content-type" && contentType.empty()) contentType = v;
        }
        if (Lower(TrimSpace(disposition.substr(0, disposition.find(';')))) != "form-data") {
            return Error("multipart: part without form-data disposition");
        }
        const std::string name = Param(disposition, "name").value_or("");
        const std::string fileName = Param(disposition, "filename").value_or("");

        // Content up to the next delimiter.
        const uint64_t start = cur.pos();
        std::string value;
        bool tooLarge = false;
        // A part with an empty file name, filename="", is handled as a form value.
        const bool isFile = !fileName.empty();
        auto found = cur.SeekTo(delimiter, [&](std::string_view bytes) {
            if (isFile || tooLarge) return;
            // The limit covers all named values together: with a limit of 100, 60 bytes from
            // earlier values, 30 in this one and 20 arriving make 110, which is too much.
            if (valueBytes + value.size() + bytes.size() > limits.maxValueBytes) {
                // The sink cannot stop SeekTo, so it sets a flag, ignores the remaining bytes and
                // leaves the error to be reported after the search.
                tooLarge = true;
                return;
            }
            value.append(bytes);
        });
        if (!found) return found.error();
        if (!found.value()) return Error("multipart: unexpected end of body");
        if (tooLarge) return Error("multipart: form values too large");
        // Taken before the delimiter is skipped: with start 150 and the delimiter at 1174, the
        // content has 1024 bytes.
        const uint64_t size = cur.pos() - start;
        cur.Skip(delimiter.size());
        // A part without a name is read and checked like the others, then dropped.
        if (!name.empty()) {
            if (isFile) {
                form.files.push_back({name, BaseName(fileName), contentType, start, size});
            } else {
                valueBytes += value.size();
                form.values.emplace_back(name, std::move(value));
            }
        }
        end = AfterDelimiter(cur);
        if (!end) return end.error();
    }
    return form;
}

}  // namespace zv::http
