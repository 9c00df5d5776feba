/*
 * Builds the installation endpoints for progress, MySQL settings and Redis settings. Each hands
 * endpoint::Declare the service accessor itself, uncalled, with a success message and the member
 * function to run. The two that take settings name the JSON body as their source.
 */
#include "app/controllers/common/install/install.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/common/installService/install_service.hpp"

namespace common::install {

using common::installService::InstallService;

zv::http::Endpoint CheckInstallProgress() {
    return endpoint::Declare("安装进度获取成功", common::installService::Service,
                             &InstallService::CheckInstallProgress);
}

zv::http::Endpoint SetMysql() {
    return endpoint::Declare("MySql数据库配置成功", common::installService::Service,
                             &InstallService::SetMysql, {.source = endpoint::Source::JsonBody});
}

zv::http::Endpoint SetRedis() {
    return endpoint::Declare("redis配置成功", common::installService::Service,
                             &InstallService::SetRedis, {.source = endpoint::Source::JsonBody});
}

}  // namespace common::install
