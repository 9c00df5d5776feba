#include "app/controllers/common/appController/app_controller.hpp"

#include "app/common/response/response.hpp"
#include "app/services/common/appService/app_service.hpp"

namespace appController {

void GetAppInfo(zv::http::Context& c) {
    response::Success(c, "应用信息", appService::Service.GetAppInfo().ToJson());
}

}  // namespace appController
