#include "app/controllers/app/user/myBotController/my_bot_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"

namespace myBotController {

using myBotService::MyBotService;
using myBotService::Service;

void GetBotProfile(zv::http::Context& c) {
    endpoint::Handle(c, "机器人信息获取成功", Service, &MyBotService::GetBotProfile);
}

void RandomGirlVideo(zv::http::Context& c) {
    endpoint::Handle(c, "随机小姐姐视频获取成功", Service, &MyBotService::RandomGirlVideo);
}

void RandomImage(zv::http::Context& c) {
    endpoint::Handle(c, "随机图片获取成功", Service, &MyBotService::RandomImage);
}

void GetMyBotDefaultMessages(zv::http::Context& c) {
    endpoint::Handle(c, "获取默认消息完成", Service, &MyBotService::GetMyBotDefaultMessages);
}

void GetMyBotCommands(zv::http::Context& c) {
    endpoint::Handle(c, "获取机器人指令完成", Service, &MyBotService::GetMyBotCommands);
}

void GetMyBotUserOwnApis(zv::http::Context& c) {
    endpoint::Handle(c, "获取自定义api完成", Service, &MyBotService::GetMyBotUserOwnApis);
}

void GetMyBotUserOwnApisPrice(zv::http::Context& c) {
    endpoint::Handle(c, "获取自定义api完成（鉴权）", Service,
                     &MyBotService::GetMyBotUserOwnApisPrice);
}

void GetMyBotUserOwnApiResponse(zv::http::Context& c) {
    endpoint::Handle(c, "获取自定义api的数据完成", Service,
                     &MyBotService::GetMyBotUserOwnApiResponse, endpoint::Source::JsonBody);
}

}  // namespace myBotController
