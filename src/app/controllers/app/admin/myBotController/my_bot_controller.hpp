/*
 * Declares the functions that build the back office's endpoints for default messages, commands and
 * custom APIs, with the buttons of the three. They take no arguments and see no request: the work
 * happens later, when the returned endpoint is run.
 */
#pragma once
// The back office's handlers of the bot's content.
#include "platform/http/router.hpp"

namespace admin::myBotController {

zv::http::Endpoint GetMyBotDefaultMessages();
zv::http::Endpoint AddMyBotDefaultMessage();
zv::http::Endpoint UpdateMyBotDefaultMessage();
zv::http::Endpoint DeleteMyBotDefaultMessage();
zv::http::Endpoint AddMyBotDefaultMessageButton();
zv::http::Endpoint UpdateMyBotDefaultMessageButton();
zv::http::Endpoint DeleteMyBotDefaultMessageButton();
zv::http::Endpoint GetMyBotCommands();
zv::http::Endpoint AddMyBotCommand();
zv::http::Endpoint UpdateMyBotCommand();
zv::http::Endpoint DeleteMyBotCommand();
zv::http::Endpoint AddMyBotCommandButton();
zv::http::Endpoint UpdateMyBotCommandButton();
zv::http::Endpoint DeleteMyBotCommandButton();
// The preview and the live test of a custom API are declared in user_own_api_trial.hpp, as they
// use the user side's service.
zv::http::Endpoint GetMyBotUserOwnApis();
zv::http::Endpoint GetMyBotUserOwnApisHealth();
zv::http::Endpoint AddMyBotUserOwnApi();
zv::http::Endpoint UpdateMyBotUserOwnApi();
zv::http::Endpoint DeleteMyBotUserOwnApi();
zv::http::Endpoint AddMyBotUserOwnApiButton();
zv::http::Endpoint UpdateMyBotUserOwnApiButton();
zv::http::Endpoint DeleteMyBotUserOwnApiButton();
// Through these routes a form item can only be updated, while its options can also be added and
// deleted.
zv::http::Endpoint UpdateMyBotUserOwnApiFormItem();
zv::http::Endpoint AddMyBotUserOwnApiFormItemOption();
zv::http::Endpoint UpdateMyBotUserOwnApiFormItemOption();
zv::http::Endpoint DeleteMyBotUserOwnApiFormItemOption();

}  // namespace admin::myBotController
