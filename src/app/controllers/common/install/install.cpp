#include "app/controllers/common/install/install.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/common/installService/install_service.hpp"

namespace install {

using installService::InstallService;

void CheckInstallProgress(zv::http::Context& c) {
    auto [progress, done] = installService::Service.CheckInstallProgress();
    if (done) return response::SuccessExpand(c, 205, "程序已安装完成", progress.ToJson());
    response::Success(c, "安装进度获取成功", progress.ToJson());
}

void SetMysql(zv::http::Context& c) {
    endpoint::Handle(c, "MySql数据库配置成功", installService::Service, &InstallService::SetMysql,
                     endpoint::Source::JsonBody);
}

void SetRedis(zv::http::Context& c) {
    endpoint::Handle(c, "redis配置成功", installService::Service, &InstallService::SetRedis,
                     endpoint::Source::JsonBody);
}

}  // namespace install
