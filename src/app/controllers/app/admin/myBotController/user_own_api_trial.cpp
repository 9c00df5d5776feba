#include "app/controllers/app/admin/myBotController/user_own_api_trial.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"

namespace admin::myBotController {

using ::myBotService::MyBotService;
using ::myBotService::Service;

void PreviewMyBotUserOwnApi(zv::http::Context& c) {
    endpoint::Handle(c, "自定义api预览完成", Service, &MyBotService::PreviewMyBotUserOwnApi,
                     endpoint::Source::JsonBody);
}

void TestMyBotUserOwnApi(zv::http::Context& c) {
    endpoint::Handle(c, "自定义api测试完成", Service, &MyBotService::TestMyBotUserOwnApi,
                     endpoint::Source::JsonBody);
}

}  // namespace admin::myBotController
