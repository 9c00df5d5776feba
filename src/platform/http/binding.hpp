#pragma once
// Request binding into request records and declarative validation. A record lists its fields
// once (name, json and form names, rules, member); that list drives reading and checking.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/context.hpp"

namespace zv::http {

// A field value as the rules see it.
using FieldValue = std::variant<const std::string*, const int64_t*, const bool*, const double*>;

struct FieldFailure {
    std::string field;  // the field's name under the naming rule (JSON name by default)
    std::string rule;   // e.g. "required"
    std::string structName;
};

// What binding and validation report: a list of field failures, or a malformed input.
struct BindError {
    std::vector<FieldFailure> failures;
    std::string text;  // the reason of a malformed input (not JSON, wrong JSON type, ...)
    bool IsValidation() const { return !failures.empty(); }
};

using BindStatus = std::optional<BindError>;

namespace validation {
// A rule receives the value and the rule's parameter (the text after "=", if any).
using Rule = std::function<bool(const FieldValue&, std::string_view param)>;
void RegisterRule(const std::string& name, Rule rule);
// Names fields in failures by the part of their json name before ","; "-" or none: own name.
void UseJsonFieldNames(bool on);
bool UsingJsonFieldNames();
// Checks one value against a rule list such as "required,mobile"; the failing rule or empty.
std::string FirstFailingRule(const FieldValue& value, std::string_view rules);
}  // namespace validation

template <class T>
struct FieldSpec {
    std::string name;   // the record's own field name ("Port")
    std::string json;   // json annotation ("port")
    std::string form;   // query / form name
    std::string rules;  // binding rules ("required")
    std::variant<std::string T::*, int64_t T::*, bool T::*, double T::*> member;
};

template <class T>
struct Schema {
    std::string typeName;
    std::vector<FieldSpec<T>> fields;
};

namespace detail {
// Assigns one JSON value to a field; false on a wrong type.
bool AssignJson(std::string* s, int64_t* i, bool* b, double* d, const nlohmann::json& v);
// Assigns one text (query or form) to a field; false when it does not parse.
bool AssignText(std::string* s, int64_t* i, bool* b, double* d, const std::string& v);
// Finds a member by exact name, then without regard to case.
const nlohmann::json* FindMember(const nlohmann::json& object, const std::string& name);
std::string FailureName(const std::string& ownName, const std::string& json);
std::optional<nlohmann::json> ParseBody(const std::string& body, std::string& error);
std::multimap<std::string, std::string> FormValues(const Context& c);

template <class T, class F>
auto WithMember(T& record, const FieldSpec<T>& spec, F&& f) {
    return std::visit(
        [&](auto member) {
            auto* p = &(record.*member);
            using P = std::remove_pointer_t<decltype(p)>;
            std::string* s = nullptr;
            int64_t* i = nullptr;
            bool* b = nullptr;
            double* d = nullptr;
            if constexpr (std::is_same_v<P, std::string>) s = p;
            if constexpr (std::is_same_v<P, int64_t>) i = p;
            if constexpr (std::is_same_v<P, bool>) b = p;
            if constexpr (std::is_same_v<P, double>) d = p;
            return f(s, i, b, d);
        },
        spec.member);
}
}  // namespace detail

// Validates every field in declaration order; all failures are listed, first failing field first.
template <class T>
BindStatus Validate(const T& record, const Schema<T>& schema) {
    BindError err;
    for (const auto& spec : schema.fields) {
        if (spec.rules.empty()) continue;
        FieldValue value =
            std::visit([&](auto member) -> FieldValue { return &(record.*member); }, spec.member);
        std::string rule = validation::FirstFailingRule(value, spec.rules);
        if (!rule.empty()) {
            err.failures.push_back(
                {detail::FailureName(spec.name, spec.json), rule, schema.typeName});
        }
    }
    if (err.failures.empty()) return std::nullopt;
    return err;
}

// Reads a JSON body into the record, then validates it.
template <class T>
BindStatus BindJSON(const Context& c, T& record, const Schema<T>& schema) {
    std::string error;
    auto body = detail::ParseBody(c.Req().body, error);
    if (!body) return BindError{{}, error};
    if (!body->is_null()) {
        if (!body->is_object())
            return BindError{{}, "json: cannot unmarshal into " + schema.typeName};
        for (const auto& spec : schema.fields) {
            if (spec.json == "-") continue;
            std::string key =
                spec.json.empty() ? spec.name : spec.json.substr(0, spec.json.find(','));
            const nlohmann::json* v = detail::FindMember(*body, key);
            if (v == nullptr) continue;
            bool ok = detail::WithMember(record, spec, [&](auto s, auto i, auto b, auto d) {
                return detail::AssignJson(s, i, b, d, *v);
            });
            if (!ok) error = "json: cannot unmarshal into field " + schema.typeName + "." + key;
        }
        if (!error.empty()) return BindError{{}, error};
    }
    return Validate(record, schema);
}

// Reads query parameters (and a form body) into the record, then validates it.
template <class T>
BindStatus BindForm(const Context& c, T& record, const Schema<T>& schema) {
    auto values = detail::FormValues(c);
    for (const auto& spec : schema.fields) {
        std::string key = spec.form.empty() ? spec.name : spec.form;
        auto it = values.find(key);
        if (it == values.end()) continue;
        bool ok = detail::WithMember(record, spec, [&](auto s, auto i, auto b, auto d) {
            return detail::AssignText(s, i, b, d, it->second);
        });
        if (!ok) return BindError{{}, "invalid value for " + key};
    }
    return Validate(record, schema);
}

// Chooses by method and content type: query for GET, JSON for a JSON body, else form.
template <class T>
BindStatus Bind(const Context& c, T& record, const Schema<T>& schema) {
    std::string_view type = c.GetHeader("Content-Type");
    if (c.Method() != "GET" && type.substr(0, 16) == "application/json")
        return BindJSON(c, record, schema);
    return BindForm(c, record, schema);
}

}  // namespace zv::http
