// Start order and clean-up.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include "app/services/common/jwtService/revocation_feed.hpp"
#include "bootstraps/bot_commands.hpp"
#include "bootstraps/cron.hpp"
#include "bootstraps/log.hpp"
#include "bootstraps/metrics.hpp"
#include "bootstraps/router.hpp"
#include "bootstraps/storage.hpp"
#include "bootstraps/validator.hpp"
#include "configuration/configuration.hpp"
#include "configuration/deployment.hpp"
#include "configuration/server_options.hpp"
#include "configuration/settings.hpp"
#include "global/application.hpp"
#include "platform/core/termination.hpp"
#include "platform/core/ticker.hpp"
#include "platform/db/database.hpp"
#include "platform/http/server.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/answer_space.hpp"
#include "platform/redis/client.hpp"
#include "utils/encryptAndDecrypt/encrypt_and_decrypt.hpp"
#include "utils/myRequest/my_request.hpp"

namespace {

// Runs once on every way out of main after the logger exists.
class CleanUp {
  public:
    ~CleanUp() {
        auto& app = global::App();
        app.Log->Info("程序停止运行,执行内存清理等处理");
        common::jwtService::StopFollowingRevocations();
        if (auto db = app.DB.load()) db->Close();
        if (auto redis = app.Redis.load()) redis->Close();
        if (app.Cron) app.Cron->Stop();
    }
};

void ConsoleTask() {
    const auto& app = global::App().Config.App;
    std::string base = "http://127.0.0.1:" + std::to_string(app.Port);
    if (app.Env == "local") {
        std::printf("开发环境地址 %s\n接口地址 %s%s/api\n", base.c_str(), base.c_str(),
                    app.IngressPath.c_str());
    } else if (app.Env == "production") {
        std::printf("程序已在生产环境启动，日志文件在 %s 目录\n",
                    global::App().Config.Log.RootDir.c_str());
    }
    std::fflush(stdout);
}

int Serve() {
    auto& app = global::App();
    auto router = bootstraps::setupRouter();
    const auto& env = configuration::Env();
    auto options = configuration::ServerOptionsOf(env);
    options.port = app.Config.App.Port;
    options.onError = [](const std::string& text) { global::Log().Error(text); };
    if (std::getenv("ZV_HTTP_WORKERS") != nullptr) {
        app.Log->Warn(
            "ZV_HTTP_WORKERS is no longer used: handlers run on the I/O loops (see "
            "ZV_HTTP_QUEUE_LENGTH)");
    }
    zv::http::Server server(options, router);
    if (env.HttpDrainSeconds > 0) {
        zv::core::DrainOnTermination([&server, bound = std::chrono::seconds(env.HttpDrainSeconds)] {
            global::Log().Info("收到终止信号，停止接受新连接并等待进行中的请求完成");
            server.Drain(bound);
        });
    }
    // The public listener first: a metrics address that names the same port is the one refused.
    zv::Status status = server.Listen();
    std::unique_ptr<zv::metrics::Listener> metrics;
    if (status) {
        auto started = bootstraps::StartMetrics(server.Refusals());
        if (started) {
            metrics = std::move(started).value();
        } else {
            status = started.status();
        }
    }
    // glibc keeps the heap a burst grew; handing the free part back keeps an idle process small.
    std::optional<zv::core::Ticking> trim;
    if (status) {
        if (env.MemoryTrimSeconds > 0)
            trim.emplace(std::chrono::seconds(env.MemoryTrimSeconds), [] { malloc_trim(0); });
        std::thread(ConsoleTask).detach();
        status = server.ListenAndServe();
    }
    if (!status) app.Log->Error("srv.ListenAndServe()报错：" + status.error().what());
    zv::core::DrainOnTermination(nullptr);  // the server goes with this scope
    app.Log->Info("已监听本地端口:" + std::to_string(app.Config.App.Port));
    if (!status) {
        // A supervisor restarts a failed start only when it is told of the failure.
        std::fprintf(stderr, "%s\n", status.error().what().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zv::core::HandleTerminationSignals();
    // Before anything reads a setting; a refused one stops the start (78: sysexits' EX_CONFIG).
    if (!configuration::CheckSettings()) return 78;
    if (argc > 1) {
        // A command (export-bot, import-bot) does its job and exits; it never serves.
        auto& app = global::App();
        configuration::InitializeConfig(app.Config);
        app.Log = bootstraps::InitializeLog();
        CleanUp cleanUp;
        try {
            return bootstraps::RunBotCommand(std::span<char*>(argv + 1, argc - 1));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 69;  // a migration of the database failed
        }
    }
    // The key pair is made before anything else; without it the process does not start.
    if (auto err = encryptAndDecrypt::CreateRsaPem(); !err.ok()) {
        std::fprintf(stderr, "%s\n", err.error().what().c_str());
        return 1;
    }
    auto& app = global::App();
    configuration::InitializeConfig(app.Config);
    zv::log::SetDiagnostics(configuration::Env().Diagnostics);
    zv::log::SetDiagnosticMaxBytes(static_cast<size_t>(configuration::Env().DiagnosticMaxBytes));
    zv::net::SetAnswerSpace(static_cast<uint64_t>(configuration::Env().FetchMaxBytesInFlight));
    app.Log = bootstraps::InitializeLog();
    myRequest::UseLog(app.Log);
    app.Log->Info("日志初始化成功!");
    bootstraps::InitializeValidator();

    CleanUp cleanUp;
    try {
        bootstraps::InitializeStorage();
        app.Cron = bootstraps::InitializeCron();
        return Serve();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
