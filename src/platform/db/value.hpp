#pragma once
// A value bound to a statement or read from a row. Secret values (password hashes, signing
// secrets, tokens) are bound like any other but shown masked in the statement log.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zv::db {

struct Null {
    bool operator==(const Null&) const = default;
};

class Value {
  public:
    using Data = std::variant<Null, int64_t, double, std::string, bool>;

    Value() = default;
    Value(Null) {}
    // Every integer type binds as a 64-bit integer (unsigned values above the range wrap).
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I v) : data_(static_cast<int64_t>(v)) {}
    Value(double v) : data_(v) {}
    Value(bool v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(const char* v) : data_(std::string(v)) {}

    const Data& data() const { return data_; }
    bool isNull() const { return std::holds_alternative<Null>(data_); }
    bool secret() const { return secret_; }
    Value& markSecret(bool on = true) {
        secret_ = on;
        return *this;
    }

    // Conversions used when a row is read into a record; NULL gives the zero value.
    int64_t asInt() const;
    double asDouble() const;
    bool asBool() const;
    std::string asText() const&;
    std::string asText() &&;  // moves a held text out

    // The value as the statement log shows it: NULL, numbers, true/false, 'quoted text'.
    std::string literal() const;

    bool operator==(const Value& o) const { return data_ == o.data_; }

  private:
    Data data_;
    bool secret_ = false;
};

using Args = std::vector<Value>;

inline Value Secret(Value v) {
    return v.markSecret();
}

// Quotes a text for SQL: single quotes, with quote and backslash escaped. Used for the log and
// for schema constants (comments, defaults) only; statement values are always bound.
std::string QuoteText(std::string_view text);

// Fills each ? outside quotes with the literal of the next value (secrets masked).
std::string InlineValues(std::string_view sql, const Args& args);

}  // namespace zv::db
