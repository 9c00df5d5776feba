/*
 * Registers the routes for application info, health, the embed setting and the installation
 * wizard, plus the diagnostic ones when asked. The wizard's POST steps sit in a nested group, so
 * that their gate leaves the other routes open.
 */
#include "app/controllers/common/appController/app_controller.hpp"
#include "app/controllers/common/diagnosticController/diagnostic_controller.hpp"
#include "app/controllers/common/embedController/embed_controller.hpp"
#include "app/controllers/common/healthController/health_controller.hpp"
#include "app/controllers/common/install/install.hpp"
#include "app/middleware/setupAccess/setup_access.hpp"
#include "routes/routes.hpp"

namespace routes {

void SetIngressRoutes(zv::http::RouterGroup& group, bool diagnostics) {
    group.GET("/info", common::appController::GetAppInfo());
    group.GET("/healthz", common::healthController::Healthz());
    group.GET("/readyz", common::healthController::Readyz());
    group.GET("/embed/get_embed_setting", common::embedController::GetEmbedSetting());
    // The progress poll changes nothing a client chooses: it stays open to the wizard's page.
    group.GET("/install/check_install_progress", common::install::CheckInstallProgress());
    auto& steps = group.Group("/install");
    // The gate is set before the steps are added and on this group only. A new step that changes
    // the setup belongs on steps, not on group.
    steps.UseGate(setupAccess::SetupAccess());
    steps.POST("/set_mysql", common::install::SetMysql());
    steps.POST("/set_redis", common::install::SetRedis());
    // Whatever is added below this return exists only with diagnostics on; a route needed in every
    // deployment must go above it.
    if (!diagnostics) return;
    group.GET("/diagnostic/sleep", common::diagnosticController::SleepWaiting());
    group.GET("/diagnostic/sleep_calling_out", common::diagnosticController::SleepCallingOut());
    group.GET("/diagnostic/sleep_on_cpu", common::diagnosticController::SleepOnCpu());
    group.POST("/diagnostic/upload", common::diagnosticController::StreamedUpload());
    group.GET("/diagnostic/log", common::diagnosticController::WriteLogEntry());
}

}  // namespace routes
