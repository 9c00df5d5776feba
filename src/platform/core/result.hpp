#pragma once
// Expected failures travel as values: an Error carries the text meant for the user or operator.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zv {

class Error {
  public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const std::string& what() const noexcept { return message_; }
    bool operator==(const Error&) const = default;

  private:
    std::string message_;
};

// The outcome of an operation without a result: success, or the failure. Like Result, it tests
// true on success.
class Status {
  public:
    Status() = default;
    Status(std::nullopt_t) {}
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const { return *error_; }
    bool operator==(const Status&) const = default;

  private:
    std::optional<Error> error_;
};

template <class T>
class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const Error& error() const { return std::get<1>(v_); }
    Status status() const { return ok() ? Status{} : Status{error()}; }

  private:
    std::variant<T, Error> v_;
};

}  // namespace zv
