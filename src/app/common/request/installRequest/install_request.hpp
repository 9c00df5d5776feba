/*
 * Holds the connection settings for MySQL and Redis; ports start at 0, and int64_t alone does not
 * keep them within TCP's 65535.
 */
#pragma once
#include <cstdint>
#include <string>

#include "platform/http/binding.hpp"

namespace installRequest {

struct Mysql {
    std::string Driver;
    std::string Host;
    int64_t Port = 0;
    std::string Database;
    std::string Username;
    std::string Password;
    std::string Charset;

    static const zv::http::Schema<Mysql>& Schema();
};

struct Redis {
    std::string Host;
    int64_t Port = 0;
    std::string Password;

    static const zv::http::Schema<Redis>& Schema();
};

}  // namespace installRequest
