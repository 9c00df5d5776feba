/*
 * Declares the row structs of commands and their buttons, with the accessors of their table
 * descriptors. A button carries the id of its command, and a command can hold its buttons once
 * they are loaded. The TableOf overloads lead from a row type to its descriptor, so generic code
 * need not name the accessor.
 */
#pragma once
// Menu commands with canned replies, and their buttons.
#include <optional>
#include <string>
#include <vector>

#include "app/models/common/common.hpp"
#include "app/models/myBotModel/button_fields.hpp"
#include "platform/db/table.hpp"

namespace myBotModel {

struct MyBotCommandButton : models::Id, models::SoftDeletes, ButtonFields {
    int64_t MyBotCommandId = 0;
    std::string Path;
};

struct MyBotCommand : models::Id, models::SoftDeletes {
    std::string Command;
    std::string Content;
    std::string Remark;
    int64_t Status = 0;
    std::string VideoUrl;
    // An engaged but empty vector is a different state from null, so test the optional before
    // reading the vector.
    std::optional<std::vector<MyBotCommandButton>> Buttons;  // null until loaded
    int64_t Weight = 0;
};

const zv::db::Table<MyBotCommandButton>& MyBotCommandButtonTable();
// The argument selects the overload and its value is not read.
inline const zv::db::Table<MyBotCommandButton>& TableOf(const MyBotCommandButton&) {
    return MyBotCommandButtonTable();
}
const zv::db::Table<MyBotCommand>& MyBotCommandTable();
inline const zv::db::Table<MyBotCommand>& TableOf(const MyBotCommand&) {
    return MyBotCommandTable();
}

}  // namespace myBotModel

// Their descriptors and queries are compiled once, in my_bot_command.cpp.
extern template class zv::db::Table<myBotModel::MyBotCommandButton>;
// Stops files that include this header from instantiating the template implicitly; they link to
// the copy in the .cpp.
extern template class zv::db::Query<myBotModel::MyBotCommandButton>;
extern template class zv::db::Table<myBotModel::MyBotCommand>;
extern template class zv::db::Query<myBotModel::MyBotCommand>;
