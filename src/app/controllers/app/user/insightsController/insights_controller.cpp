/*
 * Binds the user side's two insights routes to its service: one reads the state of question
 * recording, the other records a message sent as JSON.
 */
#include "app/controllers/app/user/insightsController/insights_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/user/insightsService/insights_service.hpp"

namespace user::insightsController {

using user::insightsService::InsightsService;
using user::insightsService::Service;

zv::http::Endpoint GetInsightsState() {
    return endpoint::Declare("获取提问记录状态成功", Service, &InsightsService::GetInsightsState);
}

// The body may hold at most 16 << 10 = 16384 bytes (16 KiB), a limit set for this route alone in
// this controller.
zv::http::Endpoint RecordMessage() {
    return endpoint::Declare("记录完成", Service, &InsightsService::RecordMessage,
                             {.source = endpoint::Source::JsonBody, .maxBodyBytes = 16 << 10});
}

}  // namespace user::insightsController
