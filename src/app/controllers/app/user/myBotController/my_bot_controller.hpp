#pragma once
#include "platform/http/context.hpp"

namespace myBotController {

void GetBotProfile(zv::http::Context& c);
void RandomGirlVideo(zv::http::Context& c);
void RandomImage(zv::http::Context& c);
void GetMyBotDefaultMessages(zv::http::Context& c);
void GetMyBotCommands(zv::http::Context& c);
void GetMyBotUserOwnApis(zv::http::Context& c);
void GetMyBotUserOwnApisPrice(zv::http::Context& c);
void GetMyBotUserOwnApiResponse(zv::http::Context& c);

}  // namespace myBotController
