#pragma once
// What a JSON value looks like, for describing an API to its clients. Descriptions are built on
// demand by the program that prints them; serving never builds one.
#include <cstdint>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace zv::json {

struct Property;

struct Shape {
    enum class Kind { Any, Null, String, Integer, Number, Boolean, Array, Object, File };

    Kind kind = Kind::Any;
    bool nullable = false;
    std::string name;  // a record's name: described once and referred to; empty: in place
    std::string description;
    std::vector<Property> properties;  // objects, in order
    bool otherKeys = false;            // objects: keys besides these are accepted (and ignored)
    std::vector<Shape> items;          // arrays: the one shape of their elements
    // What the checks of a value allow: one of a few texts or integers, or anything but its
    // type's zero (no empty text, no 0, no false).
    std::vector<std::string> texts;
    std::vector<int64_t> integers;
    bool notZero = false;

    static Shape Of(Kind kind, std::string description = {}) {
        Shape s;
        s.kind = kind;
        s.description = std::move(description);
        return s;
    }
    static Shape ArrayOf(Shape element) {
        Shape s = Of(Kind::Array);
        s.items.push_back(std::move(element));
        return s;
    }
    Shape Nullable() && {
        nullable = true;
        return std::move(*this);
    }
};

struct Property {
    std::string key;
    Shape shape;
    bool required = true;
};

// The shapes of the scalars that answers and requests hold.
template <class M>
struct ScalarShape;
template <>
struct ScalarShape<std::string> {
    static Shape Get() { return Shape::Of(Shape::Kind::String); }
};
template <>
struct ScalarShape<int64_t> {
    static Shape Get() { return Shape::Of(Shape::Kind::Integer); }
};
template <>
struct ScalarShape<double> {
    static Shape Get() { return Shape::Of(Shape::Kind::Number); }
};
template <>
struct ScalarShape<bool> {
    static Shape Get() { return Shape::Of(Shape::Kind::Boolean); }
};
template <>
struct ScalarShape<std::optional<int64_t>> {
    static Shape Get() { return Shape::Of(Shape::Kind::Integer).Nullable(); }
};
template <>
struct ScalarShape<std::vector<std::string>> {
    static Shape Get() { return Shape::ArrayOf(Shape::Of(Shape::Kind::String)); }
};

// A record's name from its C++ type: the last part of its qualified name.
std::string RecordName(const std::type_info& type);

}  // namespace zv::json
