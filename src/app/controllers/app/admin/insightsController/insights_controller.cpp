/*
 * Binds the back office's insights route to the admin insights service; no options are passed, so
 * Declare's defaults apply.
 */
#include "app/controllers/app/admin/insightsController/insights_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/insightsService/insights_service.hpp"

namespace admin::insightsController {

using admin::insightsService::InsightsService;
using admin::insightsService::Service;

zv::http::Endpoint GetInsights() {
    return endpoint::Declare("获取用户提问数据完成", Service, &InsightsService::GetInsights);
}

}  // namespace admin::insightsController
