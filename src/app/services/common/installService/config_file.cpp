/*
 * Reads and writes the YAML configuration and applies the installer's section updates in the
 * background. updateConfig only queues a job; the single worker in UpdateQueue later calls
 * RunUpdate, which reads the file again, changes the given keys and writes the whole record back.
 * Because each job starts from the file the one before it left, sections written earlier survive.
 * The read, write and create functions report failure to their caller, while a failure inside a
 * queued job ends the process. Direct calls to them do not pass through the queue.
 */
#include "app/services/common/installService/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "configuration/config_keys.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/core/thread_name.hpp"
#include "platform/io/whole_file.hpp"
#include "platform/yaml/yaml.hpp"

namespace common::installService {
namespace {

constexpr const char* kAdminDesc =
    "管理员后台的地址，例如path的值为/admin，则管理员后台地址为：http://授权域名/"
    "admin，留空path的值默认为/admin";

// Prints the dated message on standard error and ends the process at once, without clean-up.
[[noreturn]] void Fatal(const std::string& message) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The reentrant form, since this runs on the worker while other threads may be converting
    // times.
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    std::fprintf(stderr, "%s%s", stamp, message.c_str());
    std::fflush(stderr);
    // An ordinary exit would destroy the static queue, whose destructor joins the worker, and this
    // code runs on that worker.
    std::_Exit(1);
}

void Apply(configuration::ConfigurationWriter& w, const std::string& section,
           const std::map<std::string, std::string>& values) {
    for (const auto& [key, text] : values) configuration::AssignConfigText(w, section, key, text);
}

void RunUpdate(const std::string& section, const std::map<std::string, std::string>& values) {
    configuration::ConfigurationWriter w;
    // With no file yet, the template is written first, so an update of one section still yields a
    // complete record.
    if (!std::filesystem::exists(kConfigFile)) {
        if (auto err = createConfigFile(kConfigFile); !err.ok()) {
            Fatal("创建配置文件失败: " + err.error().what() + "\n");
        }
        std::printf("创建配置文件成功\n");
        std::fflush(stdout);
    }
    if (auto err = readConfigFile(kConfigFile, w); !err.ok())
        Fatal("读取配置文件失败: " + err.error().what() + "\n");
    Apply(w, section, values);
    if (auto err = writeConfigFile(kConfigFile, w); !err.ok()) {
        // Logged as well as printed, because the process ends on the next line.
        global::Log().Error("写入配置文件失败: " + err.error().what());
        Fatal("写入配置文件失败: " + err.error().what() + "\n");
    }
}

// One worker, first in first out, so that no update overwrites another's section.
class UpdateQueue {
  public:
    void Push(std::function<void()> job) {
        std::lock_guard lk(mu_);
        jobs_.push_back(std::move(job));
        // The worker starts with the first job. The check is made under the lock, so two callers
        // cannot start two workers.
        if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token st) { Loop(st); });
        cv_.notify_all();
    }
    // Jobs still waiting are dropped. The one running is finished first, because the jthread joins
    // when it is destroyed.
    ~UpdateQueue() {
        worker_.request_stop();
        cv_.notify_all();
    }

  private:
    void Loop(std::stop_token stop) {
        zv::core::NameThisThread("zv-config-save");
        std::unique_lock lk(mu_);
        while (true) {
            // Wakes for a job or for a stop request, hence the check for stop that follows before
            // the queue is touched.
            cv_.wait(lk, stop, [this] { return !jobs_.empty(); });
            if (stop.stop_requested()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // Released while the job runs, so Push never waits for file access.
            lk.unlock();
            job();
            lk.lock();
        }
    }

    std::mutex mu_;
    // The _any variant is the one whose wait accepts a stop token.
    std::condition_variable_any cv_;
    std::deque<std::function<void()>> jobs_;
    // Declared last so that it is destroyed, and joined, first, while the members that Loop uses
    // still exist.
    std::jthread worker_;
};

UpdateQueue& Queue() {
    static UpdateQueue queue;
    return queue;
}

}  // namespace

// `into` is touched only once the file has loaded; on an error it keeps what it held.
zv::Status readConfigFile(const std::string& path, configuration::ConfigurationWriter& into) {
    auto root = zv::yaml::LoadFile(path);
    if (!root) return root.error();
    configuration::DecodeConfigurationWriter(root.value(), into);
    return {};
}

zv::Status writeConfigFile(const std::string& path, const configuration::ConfigurationWriter& w) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, and then there is no directory to create.
    if (!dir.empty()) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            // Only a missing directory is created; any other failure of stat, such as denied
            // access, is returned.
            if (errno != ENOENT)
                return zv::Error(std::string("check directory failed: ") + std::strerror(errno));
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            if (ec) return zv::Error("create directory failed: " + ec.message());
            ::chmod(dir.c_str(), 0755);
        }
    }
    // The file holds passwords.
    return zv::io::WriteOwnerOnly(path, configuration::EncodeConfigurationWriter(w));
}

configuration::ConfigurationWriter TemplateConfig() {
    const std::string& password = configuration::Env().InstallTemplatePassword;
    configuration::ConfigurationWriter w;
    w.ZvApp.Port = global::App().Config.App.Port;
    // The values are positional and must follow the order in which the struct declares its fields.
    w.Database = {"mysql",   "127.0.0.1", 3306, "root", "root", password,
                  "utf8mb4", 0,           0,    "",     false,  ""};
    w.Redis = {"127.0.0.1", 6379, 0, password};
    w.Admin = {"/admin", kAdminDesc};
    return w;
}

zv::Status createConfigFile(const std::string& path) {
    return writeConfigFile(path, TemplateConfig());
}

// Returns before the file changes. The job owns its copies of the section and values, so the
// caller's may go away.
void updateConfig(const std::string& section, std::map<std::string, std::string> values) {
    Queue().Push([section, values = std::move(values)] { RunUpdate(section, values); });
}

}  // namespace common::installService
