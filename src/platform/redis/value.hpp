#pragma once
// A server reply as plain data; error replies never become a Value (they are zv::Error).
#include <cstdint>
#include <string>
#include <vector>

namespace zv::redis {

struct Value {
    enum class Kind { Nil, Integer, String, Status, Array };

    Kind kind = Kind::Nil;
    int64_t integer = 0;          // Kind::Integer
    std::string text;             // Kind::String and Kind::Status
    std::vector<Value> elements;  // Kind::Array

    bool IsNil() const { return kind == Kind::Nil; }
};

}  // namespace zv::redis
