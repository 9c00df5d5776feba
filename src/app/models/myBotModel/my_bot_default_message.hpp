#pragma once
// Greeting messages shown when a conversation opens, with their buttons.
#include <optional>
#include <string>
#include <vector>

#include "app/models/common/common.hpp"
#include "platform/db/table.hpp"

namespace myBotModel {

struct MyBotDefaultMessageButton : models::Id, models::SoftDeletes {
    int64_t MyBotDefaultMessageId = 0;
    std::string Name;
    std::string CommandContent;
    std::string FillContent;
    std::string FillTip;
    std::string Url;
    std::string Business;
    std::string ButtonStyleType;
    bool ButtonIsPlain = false;
    bool ButtonIsRound = false;
    int64_t Status = 0;
    int64_t Weight = 0;
};

struct MyBotDefaultMessage : models::Id, models::Timestamps, models::SoftDeletes {
    std::string Content;
    bool IsBotMessage = false;
    std::string Nickname;
    int64_t Status = 0;
    std::optional<std::vector<MyBotDefaultMessageButton>> Buttons;  // null until loaded
    int64_t Weight = 0;
};

const zv::db::Table<MyBotDefaultMessageButton>& MyBotDefaultMessageButtonTable();
const zv::db::Table<MyBotDefaultMessage>& MyBotDefaultMessageTable();

}  // namespace myBotModel
