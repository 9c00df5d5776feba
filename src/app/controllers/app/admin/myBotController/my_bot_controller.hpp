#pragma once
// The back office's handlers of the bot's content.
#include "platform/http/context.hpp"

namespace admin::myBotController {

void GetMyBotDefaultMessages(zv::http::Context& c);
void AddMyBotDefaultMessage(zv::http::Context& c);
void UpdateMyBotDefaultMessage(zv::http::Context& c);
void DeleteMyBotDefaultMessage(zv::http::Context& c);
void AddMyBotDefaultMessageButton(zv::http::Context& c);
void UpdateMyBotDefaultMessageButton(zv::http::Context& c);
void DeleteMyBotDefaultMessageButton(zv::http::Context& c);
void GetMyBotCommands(zv::http::Context& c);
void AddMyBotCommand(zv::http::Context& c);
void UpdateMyBotCommand(zv::http::Context& c);
void DeleteMyBotCommand(zv::http::Context& c);
void AddMyBotCommandButton(zv::http::Context& c);
void UpdateMyBotCommandButton(zv::http::Context& c);
void DeleteMyBotCommandButton(zv::http::Context& c);
void GetMyBotUserOwnApis(zv::http::Context& c);
void AddMyBotUserOwnApi(zv::http::Context& c);
void UpdateMyBotUserOwnApi(zv::http::Context& c);
void DeleteMyBotUserOwnApi(zv::http::Context& c);
void AddMyBotUserOwnApiButton(zv::http::Context& c);
void UpdateMyBotUserOwnApiButton(zv::http::Context& c);
void DeleteMyBotUserOwnApiButton(zv::http::Context& c);
void UpdateMyBotUserOwnApiFormItem(zv::http::Context& c);
void AddMyBotUserOwnApiFormItemOption(zv::http::Context& c);
void UpdateMyBotUserOwnApiFormItemOption(zv::http::Context& c);
void DeleteMyBotUserOwnApiFormItemOption(zv::http::Context& c);

}  // namespace admin::myBotController
