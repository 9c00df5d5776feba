#pragma once
// The bot's content as one unit: greetings, commands and custom APIs, each with its buttons
// (and a custom API with its form items and their options), in a stable order.
#include <string>
#include <vector>

#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "platform/core/result.hpp"
#include "platform/db/database.hpp"

namespace botTransfer {

struct BotContent {
    std::vector<myBotModel::MyBotDefaultMessage> defaultMessages;
    std::vector<myBotModel::MyBotCommand> commands;
    std::vector<myBotModel::MyBotUserOwnApi> customApis;
};

// Every row, enabled or not, with all its children loaded.
zv::Result<BotContent> LoadContent(zv::db::Session& s);

// How a row is known across deployments: a greeting by its text, a command or custom API by
// its command.
inline const std::string& KeyOf(const myBotModel::MyBotDefaultMessage& m) {
    return m.Content;
}
inline const std::string& KeyOf(const myBotModel::MyBotCommand& c) {
    return c.Command;
}
inline const std::string& KeyOf(const myBotModel::MyBotUserOwnApi& a) {
    return a.Command;
}

}  // namespace botTransfer
