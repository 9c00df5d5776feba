/*
 * Binds the chat's routes to the user side's bot service: the bot's profile, random media, its
 * messages and commands, and the listing and running of custom APIs. Only the route that runs an
 * API passes options; the others use Declare's defaults.
 */
#include "app/controllers/app/user/myBotController/my_bot_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"

namespace user::myBotController {

using user::myBotService::MyBotService;
using user::myBotService::Service;

zv::http::Endpoint GetBotProfile() {
    return endpoint::Declare("机器人信息获取成功", Service, &MyBotService::GetBotProfile);
}

zv::http::Endpoint RandomGirlVideo() {
    return endpoint::Declare("随机小姐姐视频获取成功", Service, &MyBotService::RandomGirlVideo);
}

zv::http::Endpoint RandomImage() {
    return endpoint::Declare("随机图片获取成功", Service, &MyBotService::RandomImage);
}

zv::http::Endpoint GetMyBotDefaultMessages() {
    return endpoint::Declare("获取默认消息完成", Service, &MyBotService::GetMyBotDefaultMessages);
}

zv::http::Endpoint GetMyBotCommands() {
    return endpoint::Declare("获取机器人指令完成", Service, &MyBotService::GetMyBotCommands);
}

zv::http::Endpoint GetMyBotUserOwnApis() {
    return endpoint::Declare("获取自定义api完成", Service, &MyBotService::GetMyBotUserOwnApis);
}

// Differs from the list above in its service method and in the message's suffix, 鉴权, which marks
// the variant with authorization.
zv::http::Endpoint GetMyBotUserOwnApisPrice() {
    return endpoint::Declare("获取自定义api完成（鉴权）", Service,
                             &MyBotService::GetMyBotUserOwnApisPrice);
}

// Takes the API's id and parameters from a JSON body; callsOut counts the request among the
// outgoing calls, as it waits on a remote service.
zv::http::Endpoint GetMyBotUserOwnApiResponse() {
    return endpoint::Declare("获取自定义api的数据完成", Service,
                             &MyBotService::GetMyBotUserOwnApiResponse,
                             {.source = endpoint::Source::JsonBody, .callsOut = true});
}

}  // namespace user::myBotController
