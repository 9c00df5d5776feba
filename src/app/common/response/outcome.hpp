#pragma once
// What an operation can give besides its plain result: another envelope code or message on
// success, or a refusal answered outside the envelope (as the rate limiter answers).
#include <string>
#include <utility>
#include <variant>

#include "platform/core/result.hpp"

namespace response {

template <class T>
struct Reply {
    Reply(T d, int c = 200, std::string m = {})
        : data(std::move(d)), code(c), message(std::move(m)) {}

    T data;
    int code = 200;
    std::string message;  // empty: the route's success message
};

struct Refusal {
    int status = 429;
    std::string text;  // plain text
};

// A result, a failure meant for the user (40000), or a refusal.
template <class T>
using Outcome = std::variant<T, zv::Error, Refusal>;

}  // namespace response
