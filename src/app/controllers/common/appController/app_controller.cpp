#include "app/controllers/common/appController/app_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/common/appService/app_service.hpp"

namespace common::appController {

// Only reads memory: answered on the I/O thread, so it keeps answering when every worker waits.
zv::http::Endpoint GetAppInfo() {
    return endpoint::Declare("应用信息", common::appService::Service,
                             &common::appService::AppService::GetAppInfo, {.nonBlocking = true});
}

}  // namespace common::appController
