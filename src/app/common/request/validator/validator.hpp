#pragma once
// Messages for binding and validation failures: each request record supplies a table from
// "<json name>.<rule>" to the text shown to the user.
#include <concepts>
#include <map>
#include <string>

#include "platform/http/binding.hpp"

namespace validator {

using ValidatorMessages = std::map<std::string, std::string>;

template <class T>
concept Validator = requires(const T& t) {
    { t.GetMessages() } -> std::convertible_to<ValidatorMessages>;
};

inline constexpr const char* kMalformedMessage = "参数格式或类型错误";

// The validation engine's own text for a failure the record has no message for.
std::string EngineMessage(const zv::http::FieldFailure& failure);

template <class T>
std::string GetErrorMsg(const T& request, const zv::http::BindError& err) {
    if (!err.IsValidation()) return kMalformedMessage;
    const auto& first = err.failures.front();
    if constexpr (Validator<T>) {
        ValidatorMessages messages = request.GetMessages();
        if (auto it = messages.find(first.field + "." + first.rule); it != messages.end())
            return it->second;
    }
    return EngineMessage(first);
}

}  // namespace validator
