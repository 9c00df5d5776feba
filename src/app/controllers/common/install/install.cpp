#include "app/controllers/common/install/install.hpp"

#include "app/common/request/installRequest/install_request.hpp"
#include "app/common/response/response.hpp"
#include "app/services/common/installService/install_service.hpp"
#include "global/errors.hpp"

namespace install {
namespace {

// Binds and validates the JSON body, then runs the step; answers every outcome.
template <class Request, class Step>
void RunStep(zv::http::Context& c, Step step, const char* successMessage) {
    Request params;
    if (auto err = zv::http::BindJSON(c, params, Request::Schema())) {
        return response::Fail(c, global::Errors.ValidateError.ErrorCode,
                              validator::GetErrorMsg(params, *err));
    }
    if (auto err = step(params)) {
        return response::Fail(c, global::Errors.BusinessError.ErrorCode, err->what());
    }
    response::Success(c, successMessage);
}

}  // namespace

void CheckInstallProgress(zv::http::Context& c) {
    auto [progress, done] = installService::Service.CheckInstallProgress();
    if (done) return response::SuccessExpand(c, 205, "程序已安装完成", progress.ToJson());
    response::Success(c, "安装进度获取成功", progress.ToJson());
}

void SetMysql(zv::http::Context& c) {
    RunStep<installRequest::Mysql>(
        c, [](const auto& p) { return installService::Service.SetMysql(p); },
        "MySql数据库配置成功");
}

void SetRedis(zv::http::Context& c) {
    RunStep<installRequest::Redis>(
        c, [](const auto& p) { return installService::Service.SetRedis(p); }, "redis配置成功");
}

}  // namespace install
