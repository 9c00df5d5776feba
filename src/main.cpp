#include "bootstraps/log.hpp"
#include "configuration/configuration.hpp"
#include "global/application.hpp"

int main() {
    auto& app = global::App();
    configuration::InitializeConfig(app.Config);
    app.Log = bootstraps::InitializeLog();
    app.Log->Info("日志初始化成功!");
    return 0;
}
