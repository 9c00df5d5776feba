/*
 * Declares the chat's endpoints for the bot's profile, random media, messages, commands and custom
 * APIs; the back office has its own set under admin.
 */
#pragma once
#include "platform/http/router.hpp"

namespace user::myBotController {

zv::http::Endpoint GetBotProfile();
zv::http::Endpoint RandomGirlVideo();
zv::http::Endpoint RandomImage();
zv::http::Endpoint GetMyBotDefaultMessages();
zv::http::Endpoint GetMyBotCommands();
zv::http::Endpoint GetMyBotUserOwnApis();
zv::http::Endpoint GetMyBotUserOwnApisPrice();
zv::http::Endpoint GetMyBotUserOwnApiResponse();

}  // namespace user::myBotController
