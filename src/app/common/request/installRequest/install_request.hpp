#pragma once
#include <cstdint>
#include <string>

#include "app/common/request/validator/validator.hpp"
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
    validator::ValidatorMessages GetMessages() const;
};

struct Redis {
    std::string Host;
    int64_t Port = 0;
    std::string Password;

    static const zv::http::Schema<Redis>& Schema();
    validator::ValidatorMessages GetMessages() const;
};

}  // namespace installRequest
