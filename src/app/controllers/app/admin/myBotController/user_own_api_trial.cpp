/*
 * Lets the back office try a custom API through the user side's bot service. The leading :: in the
 * using lines starts the lookup at the global namespace, so it cannot pick a name from inside
 * admin.
 */
#include "app/controllers/app/admin/myBotController/user_own_api_trial.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"

namespace admin::myBotController {

using ::user::myBotService::MyBotService;
using ::user::myBotService::Service;

// Not marked callsOut: the API is filled from a pasted answer or its stored sample.
zv::http::Endpoint PreviewMyBotUserOwnApi() {
    return endpoint::Declare("自定义api预览完成", Service, &MyBotService::PreviewMyBotUserOwnApi,
                             {.source = endpoint::Source::JsonBody});
}

// callsOut has the request counted among the outgoing calls, since a live test waits on a remote
// service.
zv::http::Endpoint TestMyBotUserOwnApi() {
    return endpoint::Declare("自定义api测试完成", Service, &MyBotService::TestMyBotUserOwnApi,
                             {.source = endpoint::Source::JsonBody, .callsOut = true});
}

}  // namespace admin::myBotController
