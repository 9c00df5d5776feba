#pragma once
// What a request carries from the middleware that learns it to the operations that use it: the
// start time, and behind the token guard the token and the administrator's id. An operation
// asks for one by taking a parameter of its type; the endpoint reads it from the request.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/http/context.hpp"
#include "platform/jwt/token.hpp"

namespace contextValues {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

inline constexpr const char* kStartTimeKey = "startTime";  // TimePoint
inline constexpr const char* kTokenStrKey = "tokenStr";    // std::string, the token text
inline constexpr const char* kTokenKey = "token";          // zv::jwt::Token
inline constexpr const char* kIdKey = "id";                // std::string, the administrator id

std::optional<TimePoint> StartTime(const zv::http::Context& c);

// The id the guard stored, as a decimal text; empty outside the guard.
std::string AdminIdText(const zv::http::Context& c);

// The administrator behind the token guard; 0 outside it.
struct AdminID {
    int64_t value = 0;
    static AdminID From(const zv::http::Context& c);
};

// The token the guard accepted (null outside the guard).
struct CurrentToken {
    const zv::jwt::Token* token = nullptr;
    static CurrentToken From(const zv::http::Context& c);
};

// The client's address as the server determined it.
struct ClientAddress {
    std::string value;
    static ClientAddress From(const zv::http::Context& c);
};

}  // namespace contextValues
