#pragma once
// The built-in settings. Sections that the installation fills while requests are served are
// published whole (Published) or are atomic flags; the sections loaded from the database (token
// and site settings) live with the services that load them.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/core/published.hpp"

namespace configuration {

struct AppSection {
    std::string Env = "production";
    int64_t Port = 61202;
    std::string ProgramName = "vo-ded-ide";
    std::string IngressPath = "/zv";
    std::string RedisKeyPrefix;
    int64_t StartTimestamp = 0;
    std::string Version = "3.0.0";
};

struct LogSection {
    std::string Level = "info";
    std::string RootDir = "./storage/logs";
    std::string Filename = "app.log";
    std::string Format;
    bool ShowLine = true;
    int64_t MaxBackups = 3;
    int64_t MaxSize = 500;  // megabytes
    int64_t MaxAge = 28;    // days
    bool Compress = true;
};

struct LocalDiskConfig {
    std::string RootDir;
    std::string AppUrl;
};

struct OssConfig {
    std::string AccessKeyId;
    std::string AccessKeySecret;
    std::string Bucket;
    std::string Endpoint;
    bool IsSsl = false;
    bool IsPrivate = false;
};

struct KodoConfig {
    std::string AccessKey;
    std::string Bucket;
    std::string Domain;
    std::string SecretKey;
    bool IsSsl = false;
    bool IsPrivate = false;
};

struct DisksSection {
    LocalDiskConfig Local;
    OssConfig AliOss;
    KodoConfig QiNiu;
};

struct StorageSection {
    zv::Published<std::string> Default;
    DisksSection Disks;
};

struct InstallSection {
    std::atomic<bool> DatabaseConnectSuccess{false};
    std::atomic<bool> RedisConnectSuccess{false};
};

struct Configuration {
    AppSection App;
    LogSection Log;
    StorageSection Storage;
    InstallSection Install;
};

// The key prefix rule: "%v_%v" of program name and port.
std::string RedisKeyPrefix(const std::string& programName, int64_t port);

// Fills the built-in values and records the start time.
void InitializeConfig(Configuration& config);

}  // namespace configuration
