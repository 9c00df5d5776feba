/*
 * Reads request values out of the context in typed form. An absent value comes back as an empty
 * optional, an empty string or a null pointer, so callers test for that instead of handling an
 * error.
 */
#include "app/common/contextValues/context_values.hpp"

#include "utils/typeConversion/type_conversion.hpp"

namespace contextValues {

std::optional<TimePoint> StartTime(const zv::http::Context& c) {
    const auto* start = c.GetAs<TimePoint>(kStartTimeKey);
    if (start == nullptr) return std::nullopt;
    return *start;
}

std::string AdminIdText(const zv::http::Context& c) {
    const auto* id = c.GetAs<std::string>(kIdKey);
    return id ? *id : std::string();
}

AdminID AdminID::From(const zv::http::Context& c) {
    return {typeConversion::GetInterfaceToInt(AdminIdText(c))};
}

// Hands on the pointer from the context without copying the token.
CurrentToken CurrentToken::From(const zv::http::Context& c) {
    return {c.GetAs<zv::jwt::Token>(kTokenKey)};
}

ClientAddress ClientAddress::From(const zv::http::Context& c) {
    return {c.ClientIP()};
}

}  // namespace contextValues
