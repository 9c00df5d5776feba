// JSON bodies are read into request records through the parser's event interface: no document
// is built, so a body costs little more than its own size.

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/http/binding.hpp"
#include "platform/http/header_text.hpp"

namespace zv::http::detail {
namespace {

using json = nlohmann::json;

// Receives one call per parser event; returning false stops the parse. At depth 1, key() picks the
// field in target_, and the scalar that follows is written to it through Scalar(). Values under
// unknown keys are walked through and dropped, however deeply they nest.
class RecordReader : public nlohmann::json_sax<json> {
  public:
    RecordReader(const std::vector<NamedSlot>& slots, std::string_view typeName)
        : slots_(slots), typeName_(typeName) {}

    const std::string& error() const { return error_; }

    bool null() override {
        // Accepts null for a field of any type and leaves its value unchanged.
        return Scalar([](const FieldSlot&) { return true; });
    }
    bool boolean(bool v) override {
        return Scalar([v](const FieldSlot& s) {
            auto* b = std::get_if<bool*>(&s);
            return b && (**b = v, true);
        });
    }
    // The parser reports negative whole numbers here and the others through number_unsigned().
    // Both may also fill a double field.
    bool number_integer(number_integer_t v) override {
        return Scalar([v](const FieldSlot& s) {
            if (auto* i = std::get_if<int64_t*>(&s)) return **i = v, true;
            if (auto* d = std::get_if<double*>(&s)) return **d = static_cast<double>(v), true;
            return false;
        });
    }
    bool number_unsigned(number_unsigned_t v) override {
        return Scalar([v](const FieldSlot& s) {
            if (auto* i = std::get_if<int64_t*>(&s)) {
                // 9223372036854775808 and above would turn negative in the cast, so they count as
                // a mismatch.
                if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
                return **i = static_cast<int64_t>(v), true;
            }
            if (auto* d = std::get_if<double*>(&s)) return **d = static_cast<double>(v), true;
            return false;
        });
    }
    // A number written with a fraction or exponent arrives here, so 1.0 is refused for an integer
    // field even though it is whole.
    bool number_float(number_float_t v, const string_t&) override {
        return Scalar([v](const FieldSlot& s) {
            auto* d = std::get_if<double*>(&s);
            return d && (**d = v, true);
        });
    }
    bool string(string_t& v) override {
        return Scalar([&v](const FieldSlot& s) {
            auto* str = std::get_if<std::string*>(&s);
            // The parser lets its string be moved from, which saves a copy of a long text.
            return str && (**str = std::move(v), true);
        });
    }
    bool binary(binary_t&) override { return Mismatch(); }

    bool start_object(std::size_t) override { return Open(); }
    bool start_array(std::size_t) override { return depth_ == 0 ? Mismatch() : Open(); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& k) override {
        // Keys of nested objects must not change the target: in {"x":{"id":1}} with no field x,
        // the inner id is skipped although a field id may exist.
        if (depth_ == 1) target_ = Find(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        // Keeps the parser's own message, which ReadJsonBody returns to its caller.
        error_ = e.what();
        return false;
    }

  private:
    // A value at the top level of the record's object goes to the field of the last key.
    template <class Assign>
    bool Scalar(Assign assign) {
        if (depth_ == 0) return true;  // a bare value: only null gets this far (see Open)
        // Covers both values inside a skipped container and values whose key matches no field.
        if (depth_ != 1 || target_ == nullptr) return true;
        if (!assign(*target_)) return Mismatch();
        return true;
    }
    bool Open() {
        // Passing this test means the container is the record's own object or belongs to something
        // being skipped.
        if (depth_ == 1 && target_ != nullptr) return Mismatch();  // no field holds a container
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }
    bool Mismatch() {
        error_ = "json: cannot unmarshal into " + std::string(typeName_);
        return false;
    }
    const FieldSlot* Find(const std::string& k) const {
        // An exact match is sought over all slots before case is ignored, so with fields "id" and
        // "ID" each key reaches its own field.
        for (const auto& s : slots_) {
            if (s.name == k) return &s.slot;
        }
        for (const auto& s : slots_) {
            if (IEquals(s.name, k)) return &s.slot;
        }
        return nullptr;
    }

    // Held by reference, and target_ points into it, so the caller's slots must outlive the reader
    // and stay unchanged during the parse.
    const std::vector<NamedSlot>& slots_;
    std::string_view typeName_;
    // Number of open containers: 0 outside, 1 directly inside the record's object, more inside
    // skipped values.
    int depth_ = 0;
    const FieldSlot* target_ = nullptr;
    std::string error_;
};

bool IsBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

// Returns nullopt on success, otherwise the error text. Fields are written as the parse goes, so
// those read before an error keep their new values, and a repeated key overwrites the earlier one
// unless it is null.
std::optional<std::string> ReadJsonBody(std::string_view body, const std::vector<NamedSlot>& slots,
                                        std::string_view typeName) {
    if (IsBlank(body)) return "EOF";
    // Only an object (or null) can fill a record; anything else is a type mismatch.
    const char first = body[body.find_first_not_of(" \t\r\n")];
    // Looking at the first character is enough: other words starting with n, such as "nope", pass
    // here but then fail in the parser.
    if (first != '{' && first != 'n') return "json: cannot unmarshal into " + std::string(typeName);
    RecordReader reader(slots, typeName);
    // Trailing text after the value is a parse error too. Each callback that returns false sets
    // the error first, so the message is there to return.
    if (!json::sax_parse(body, &reader)) return reader.error();
    return std::nullopt;
}

}  // namespace zv::http::detail
