#pragma once
// Request binding into request records and declarative validation. A record describes each
// field once (JSON and form name, member, rules, the message of each rule); that list drives
// reading, checking and the messages of failures.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/http/context.hpp"
#include "platform/io/file.hpp"

namespace zv::http {

// A file of a multipart form: the client's file name, its size, and where its content lies (a
// byte range of the request's body file). Empty when no file came.
struct UploadedFile {
    std::string fileName;
    std::string contentType;
    int64_t size = 0;
    std::string path;  // the file holding the content
    uint64_t offset = 0;

    bool operator==(const UploadedFile&) const = default;
    // The content as a stream of size bytes.
    Result<std::unique_ptr<io::ReadCloser>> Open() const;
};

// A field value as the rules see it.
using FieldValue = std::variant<const std::string*, const int64_t*, const bool*, const double*,
                                const UploadedFile*>;
// A field to write while binding.
using FieldSlot = std::variant<std::string*, int64_t*, bool*, double*, UploadedFile*>;

struct FieldFailure {
    std::string field;  // the field's JSON name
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
// Checks one value against a rule list such as "required,mobile"; the failing rule or empty.
std::string FirstFailingRule(const FieldValue& value, std::string_view rules);
}  // namespace validation

template <class T>
struct FieldSpec {
    using Member =
        std::variant<std::string T::*, int64_t T::*, bool T::*, double T::*, UploadedFile T::*>;
    std::string json;  // the name in a JSON body, a query string and a form
    Member member;
    std::string rules;                                          // "required,mobile"; empty for none
    std::vector<std::pair<std::string, std::string>> messages;  // rule → message

    FieldSlot Slot(T& record) const {
        return std::visit([&](auto m) -> FieldSlot { return &(record.*m); }, member);
    }
    FieldValue Value(const T& record) const {
        return std::visit([&](auto m) -> FieldValue { return &(record.*m); }, member);
    }
};

// One field as a record describes it: Field("command", &R::Command).Required("指令不能为空").
// The member may belong to a base of the record.
template <class M, class B>
struct FieldDef {
    std::string json;
    M B::*member;
    std::string rules;
    std::vector<std::pair<std::string, std::string>> messages;

    FieldDef Rule(std::string name, std::string message = {}) && {
        rules += (rules.empty() ? "" : ",") + name;
        if (!message.empty()) messages.emplace_back(std::move(name), std::move(message));
        return std::move(*this);
    }
    FieldDef Required(std::string message = {}) && {
        return std::move(*this).Rule("required", std::move(message));
    }

    template <class T>
    operator FieldSpec<T>() && {
        return {std::move(json), static_cast<M T::*>(member), std::move(rules),
                std::move(messages)};
    }
};

template <class M, class B>
FieldDef<M, B> Field(std::string json, M B::*member) {
    return {std::move(json), member, {}, {}};
}

template <class T>
struct Schema {
    std::string typeName;
    std::vector<FieldSpec<T>> fields;

    // The message of a rule on a field, when the record gives one.
    const std::string* MessageFor(std::string_view json, std::string_view rule) const {
        for (const auto& f : fields) {
            if (f.json != json) continue;
            for (const auto& [r, m] : f.messages) {
                if (r == rule) return &m;
            }
        }
        return nullptr;
    }
};

// A request record is a struct with a static Schema().
template <class T>
concept Record = requires {
    { T::Schema() } -> std::convertible_to<const Schema<T>&>;
};

namespace detail {
struct NamedSlot {
    std::string_view name;
    FieldSlot slot;
};
// Reads a JSON object body into the slots without building a document: keys match a name
// exactly or, failing that, without regard to case; later keys win; null leaves a field as it
// is. The reason of a failure, or nothing.
std::optional<std::string> ReadJsonBody(std::string_view body, const std::vector<NamedSlot>& slots,
                                        std::string_view typeName);
// Reads form fields (the urlencoded body of a POST, PUT or PATCH, then the query); the first
// value of a name wins.
std::optional<std::string> ReadForm(const Context& c, const std::vector<NamedSlot>& slots);
// Reads a multipart/form-data body kept in the request's body file: text fields into scalar
// slots, file parts into file slots; the first part of a name wins.
std::optional<std::string> ReadMultipart(const Context& c, const std::vector<NamedSlot>& slots);
// Reads one text into a field the way form values are read; false when it does not parse. A
// text for a file field is ignored.
bool AssignText(const FieldSlot& slot, const std::string& v);
bool IsMultipart(std::string_view contentType);

template <class T>
std::vector<NamedSlot> FieldSlots(T& record, const Schema<T>& schema) {
    std::vector<NamedSlot> out;
    out.reserve(schema.fields.size());
    for (const auto& f : schema.fields) out.push_back({f.json, f.Slot(record)});
    return out;
}
}  // namespace detail

// Validates every field in declaration order; all failures are listed, first failing field first.
template <class T>
BindStatus Validate(const T& record, const Schema<T>& schema = T::Schema()) {
    BindError err;
    for (const auto& f : schema.fields) {
        if (f.rules.empty()) continue;
        std::string rule = validation::FirstFailingRule(f.Value(record), f.rules);
        if (!rule.empty()) err.failures.push_back({f.json, rule, schema.typeName});
    }
    if (err.failures.empty()) return std::nullopt;
    return err;
}

// Reads a JSON body into the record, then validates it.
template <class T>
BindStatus BindJSON(const Context& c, T& record, const Schema<T>& schema = T::Schema()) {
    if (auto error =
            detail::ReadJsonBody(c.Req().body, detail::FieldSlots(record, schema), schema.typeName))
        return BindError{{}, std::move(*error)};
    return Validate(record, schema);
}

// Reads query parameters (and a urlencoded body) into the record, then validates it.
template <class T>
BindStatus BindForm(const Context& c, T& record, const Schema<T>& schema = T::Schema()) {
    if (auto error = detail::ReadForm(c, detail::FieldSlots(record, schema)))
        return BindError{{}, std::move(*error)};
    return Validate(record, schema);
}

// Reads a multipart/form-data body into the record, then validates it.
template <class T>
BindStatus BindMultipart(const Context& c, T& record, const Schema<T>& schema = T::Schema()) {
    if (auto error = detail::ReadMultipart(c, detail::FieldSlots(record, schema)))
        return BindError{{}, std::move(*error)};
    return Validate(record, schema);
}

// Chooses by method and content type: query for GET, JSON for a JSON body, multipart for a
// multipart form, else form.
template <class T>
BindStatus Bind(const Context& c, T& record, const Schema<T>& schema = T::Schema()) {
    std::string_view type = c.GetHeader("Content-Type");
    if (c.Method() != "GET" && type.substr(0, 16) == "application/json")
        return BindJSON(c, record, schema);
    if (c.Method() != "GET" && detail::IsMultipart(type)) return BindMultipart(c, record, schema);
    return BindForm(c, record, schema);
}

}  // namespace zv::http
