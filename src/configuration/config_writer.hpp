/*
 * Plain value types, one for each section of the file, gathered in a record that can be copied and
 * published as a whole.
 */
#pragma once
// The content of config.yaml: the deployment's port, MySQL, Redis and back-office path.
#include <cstdint>
#include <string>

namespace configuration {

struct ZvAppSection {
    int64_t Port = 0;
};

struct DatabaseSection {
    std::string Driver;
    std::string Host;
    int64_t Port = 0;
    std::string Database;
    std::string Username;
    std::string Password;
    std::string Charset;
    int64_t MaxIdleConns = 0;
    int64_t MaxOpenConns = 0;
    std::string LogMode;
    bool EnableFileLogWriter = false;
    std::string LogFilename;
};

struct RedisSection {
    std::string Host;
    int64_t Port = 0;
    int64_t DB = 0;
    std::string Password;
};

struct AdminSection {
    std::string Path;
    std::string Desc;
};

// A field listed in the key table must be a std::string, int64_t or bool, the types ConfigField
// can point to.
struct ConfigurationWriter {
    ZvAppSection ZvApp;
    DatabaseSection Database;
    RedisSection Redis;
    AdminSection Admin;
};

}  // namespace configuration
