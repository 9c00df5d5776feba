#pragma once
// A stored record as an item of the bot document, driven by its table descriptor: the columns
// the record's JSON writes, less the row's identity (primary key, time stamps, the link to its
// owner); children go under their relation key. The same list reads an item back.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/db/table.hpp"

namespace botTransfer {

using Json = nlohmann::ordered_json;

inline bool IsContent(const zv::db::Column& c, std::string_view link) {
    return !c.primaryKey && !c.autoCreateTime && !c.autoUpdateTime && c.name != link;
}

// The item of a record (without its children).
template <class T>
Json ItemOf(const zv::db::Table<T>& table, const T& r, std::string_view link) {
    const Json whole = table.ToJson(r);
    Json item = Json::object();
    for (const auto& c : table.schema().columns) {
        if (!IsContent(c, link)) continue;
        if (auto it = whole.find(c.name); it != whole.end()) item[c.name] = *it;
    }
    return item;
}

// Code points of a UTF-8 text, as a VARCHAR's length counts them.
inline size_t CodePoints(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Reads an item into r: every key must be a content column of the table or one of the children
// keys, with a value of the column's type that fits the column. A failure names where.
template <class T>
std::optional<std::string> ReadItem(const zv::db::Table<T>& table, const Json& item,
                                    std::string_view link,
                                    std::initializer_list<std::string_view> children,
                                    const std::string& where, T& r) {
    if (!item.is_object()) return where + " is not an object";
    const Json known = ItemOf(table, T{}, link);
    for (auto it = item.begin(); it != item.end(); ++it) {
        bool child = false;
        for (auto key : children) child = child || it.key() == key;
        if (!child && !known.contains(it.key())) {
            return where + " has an unknown field \"" + it.key() + "\"";
        }
    }
    Json content = Json::object();
    for (const auto& c : table.schema().columns) {
        auto it = item.find(c.name);
        if (it == item.end() || !known.contains(c.name)) continue;
        if (it->is_string()) {
            const auto& text = it->template get_ref<const std::string&>();
            if (c.type.kind == zv::db::Kind::Varchar &&
                CodePoints(text) > static_cast<size_t>(c.type.size)) {
                return where + "." + c.name + " is longer than " + std::to_string(c.type.size) +
                       " characters";
            }
            if (c.type.kind == zv::db::Kind::Text && text.size() > 65535) {
                return where + "." + c.name + " is longer than 65535 bytes";
            }
        }
        content[c.name] = *it;
    }
    if (auto failed = table.template FromJson<Json>(content, r)) {
        return where + ": a field of the wrong type (" + *failed + ")";
    }
    return std::nullopt;
}

}  // namespace botTransfer
