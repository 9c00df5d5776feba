/*
 * Loads the YAML configuration into the shared ConfigWriter record at start and watches the file
 * for later changes. InitializeConfigWriter starts the watcher, decodes the file, copies the port
 * into the running configuration and returns true once database name, user and password are all
 * filled in. Until then the watcher's callback only logs a change.
 */
#include "bootstraps/config.hpp"

#include <cstdlib>
#include <memory>

#include "configuration/config_keys.hpp"
#include "global/application.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/yaml/file_watcher.hpp"
#include "platform/yaml/yaml.hpp"

namespace bootstraps {
namespace {

// Held in a function-local static, so the watcher outlives InitializeConfigWriter; a second
// initialization replaces it.
std::unique_ptr<zv::yaml::FileWatcher>& Watcher() {
    static std::unique_ptr<zv::yaml::FileWatcher> watcher;
    return watcher;
}

// Decodes over the current record, so that keys missing from the file keep their values.
void Decode(const YAML::Node& root) {
    global::App().ConfigWriter.update([&](configuration::ConfigurationWriter& next) {
        for (const auto& err : configuration::DecodeConfigurationWriter(root, next)) {
            zv::log::DiagnosticLine(err);
        }
    });
}

}  // namespace

const char* ConfigPath() {
    const char* env = std::getenv("APP_CONFIG");
    return env != nullptr && *env != '\0' ? env : "config/config.yaml";
}

bool InitializeConfigWriter() {
    auto& app = global::App();
    const std::string path = ConfigPath();
    auto root = zv::yaml::LoadFile(path);
    if (!root) {
        global::Log().Info("未检测到初始化配置文件,请前往管理员后台安装页面执行全新安装");
        return false;
    }
    global::Log().Info("已检测到初始化配置文件,开始校验数据库参数");

    // Shared with the callback by value, because the watcher goes on using the flag after this
    // function has returned.
    auto complete = std::make_shared<std::atomic<bool>>(false);
    Watcher() = std::make_unique<zv::yaml::FileWatcher>(path, [path, complete] {
        auto reread = zv::yaml::LoadFile(path);
        global::Log().Info("监控到config.yaml文件被修改,配置已自动重载");
        if (complete->load() && reread) Decode(reread.value());
    });

    Decode(root.value());
    auto writer = app.ConfigWriter.load();
    // Zero means the file names no port, and the application's own value stays. The Redis key
    // prefix contains the port, so it is rebuilt with it; a reload repeats neither step.
    if (writer->ZvApp.Port != 0) {
        app.Config.App.Port = writer->ZvApp.Port;
        app.Config.App.RedisKeyPrefix =
            configuration::RedisKeyPrefix(app.Config.App.ProgramName, app.Config.App.Port);
        global::Log().Info("程序监听端口:" + std::to_string(app.Config.App.Port));
    }
    const auto& db = writer->Database;
    if (!db.Database.empty() && !db.Username.empty() && !db.Password.empty()) {
        global::Log().Info("数据库参数存在，执行自动化安装...");
        complete->store(true);
        return true;
    }
    global::Log().Info(
        "检测到配置文件，但数据库配置不完整，请访问http://授权域名/"
        "install页面安装，或修改main文件同级目录的config."
        "yaml文件的配置");
    return false;
}

}  // namespace bootstraps
