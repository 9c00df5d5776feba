#pragma once
// The shape of a request record, from the same field list that binds and checks it.
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/http/binding.hpp"
#include "platform/json/shape.hpp"

namespace zv::http {

namespace detail {
// Sets what a field's rules allow ("required": not its type's zero); the rules that no shape
// can state are named in its description. Whether the field is required.
bool ApplyRules(json::Shape& shape, std::string_view rules);
}  // namespace detail

// An object named after the record, one property per field in order. A field that is not
// required may be absent or null (either leaves it as it is); other keys are ignored.
template <class T>
json::Shape DescribeRecord(const Schema<T>& schema = T::Schema()) {
    json::Shape s = json::Shape::Of(json::Shape::Kind::Object);
    s.name = schema.typeName;
    s.otherKeys = true;
    for (const auto& f : schema.fields) {
        json::Shape field = std::visit(
            [](auto member) {
                using M = std::remove_cvref_t<decltype(std::declval<T&>().*member)>;
                if constexpr (std::is_same_v<M, UploadedFile>) {
                    return json::Shape::Of(json::Shape::Kind::File);
                } else {
                    return json::ScalarShape<M>::Get();
                }
            },
            f.member);
        const bool required = detail::ApplyRules(field, f.rules);
        if (!required) field.nullable = true;
        s.properties.push_back({f.json, std::move(field), required});
    }
    return s;
}

}  // namespace zv::http
