#pragma once
// Messages for binding and validation failures: each request record gives, per field and rule,
// the text shown to the user; the table is keyed "<json name>.<rule>".
#include <map>
#include <string>

#include "platform/http/binding.hpp"

namespace validator {

using ValidatorMessages = std::map<std::string, std::string>;

inline constexpr const char* kMalformedMessage = "参数格式或类型错误";

// The validation engine's own text for a failure the record has no message for.
std::string EngineMessage(const zv::http::FieldFailure& failure);

// The message table a request record's field descriptions give.
template <zv::http::Record T>
ValidatorMessages GetMessages() {
    ValidatorMessages out;
    for (const auto& f : T::Schema().fields) {
        for (const auto& [rule, message] : f.messages) out.emplace(f.json + "." + rule, message);
    }
    return out;
}

template <class T>
std::string GetErrorMsg(const T&, const zv::http::BindError& err) {
    if (!err.IsValidation()) return kMalformedMessage;
    const auto& first = err.failures.front();
    if constexpr (zv::http::Record<T>) {
        if (const auto* m = T::Schema().MessageFor(first.field, first.rule)) return *m;
    }
    return EngineMessage(first);
}

}  // namespace validator
