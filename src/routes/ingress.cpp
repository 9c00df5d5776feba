#include "app/controllers/common/appController/app_controller.hpp"
#include "app/controllers/common/diagnosticController/diagnostic_controller.hpp"
#include "app/controllers/common/healthController/health_controller.hpp"
#include "app/controllers/common/install/install.hpp"
#include "routes/routes.hpp"

namespace routes {

void SetIngressRoutes(zv::http::RouterGroup& group, bool diagnostics) {
    group.GET("/info", common::appController::GetAppInfo());
    group.GET("/healthz", common::healthController::Healthz());
    group.GET("/readyz", common::healthController::Readyz());
    group.POST("/install/set_mysql", common::install::SetMysql());
    group.POST("/install/set_redis", common::install::SetRedis());
    group.GET("/install/check_install_progress", common::install::CheckInstallProgress());
    if (!diagnostics) return;
    group.GET("/diagnostic/sleep", common::diagnosticController::SleepOnWorker());
    group.GET("/diagnostic/sleep_calling_out", common::diagnosticController::SleepCallingOut());
    group.POST("/diagnostic/upload", common::diagnosticController::StreamedUpload());
    group.GET("/diagnostic/log", common::diagnosticController::WriteLogEntry());
}

}  // namespace routes
