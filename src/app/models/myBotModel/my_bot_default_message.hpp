/*
 * Declares the row structs of default messages and their buttons, with the accessors of their
 * table descriptors. A button refers to its message by id, and the message can hold the loaded
 * buttons. TableOf picks the descriptor from the row type by overload resolution.
 */
#pragma once
// Greeting messages shown when a conversation opens, with their buttons.
#include <optional>
#include <string>
#include <vector>

#include "app/models/common/common.hpp"
#include "app/models/myBotModel/button_fields.hpp"
#include "platform/db/table.hpp"

namespace myBotModel {

struct MyBotDefaultMessageButton : models::Id, models::SoftDeletes, ButtonFields {
    int64_t MyBotDefaultMessageId = 0;
};

// The bases have to agree with the models::Add calls in the descriptor: Id, Timestamps and
// SoftDeletes here, but no Timestamps for the button.
struct MyBotDefaultMessage : models::Id, models::Timestamps, models::SoftDeletes {
    std::string Content;
    bool IsBotMessage = false;
    std::string Nickname;
    int64_t Status = 0;
    // Null says that the buttons were not loaded; an empty vector can then stand for a message
    // without buttons.
    std::optional<std::vector<MyBotDefaultMessageButton>> Buttons;  // null until loaded
    int64_t Weight = 0;
};

const zv::db::Table<MyBotDefaultMessageButton>& MyBotDefaultMessageButtonTable();
// The parameter is unnamed because only its type matters.
inline const zv::db::Table<MyBotDefaultMessageButton>& TableOf(const MyBotDefaultMessageButton&) {
    return MyBotDefaultMessageButtonTable();
}
const zv::db::Table<MyBotDefaultMessage>& MyBotDefaultMessageTable();
inline const zv::db::Table<MyBotDefaultMessage>& TableOf(const MyBotDefaultMessage&) {
    return MyBotDefaultMessageTable();
}

}  // namespace myBotModel

// Their descriptors and queries are compiled once, in my_bot_default_message.cpp.
extern template class zv::db::Table<myBotModel::MyBotDefaultMessageButton>;
// A new row type in this header needs its extern lines here and the matching definitions in the
// .cpp, or linking fails.
extern template class zv::db::Query<myBotModel::MyBotDefaultMessageButton>;
extern template class zv::db::Table<myBotModel::MyBotDefaultMessage>;
extern template class zv::db::Query<myBotModel::MyBotDefaultMessage>;
