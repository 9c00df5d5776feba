#include "app/common/request/installRequest/install_request.hpp"

namespace installRequest {

const zv::http::Schema<Mysql>& Mysql::Schema() {
    static const zv::http::Schema<Mysql> schema{
        "Mysql",
        {
            {"Driver", "driver", "driver", "required", &Mysql::Driver},
            {"Host", "host", "host", "required", &Mysql::Host},
            {"Port", "port", "port", "required", &Mysql::Port},
            {"Database", "database", "database", "required", &Mysql::Database},
            {"Username", "username", "username", "required", &Mysql::Username},
            {"Password", "password", "password", "required", &Mysql::Password},
            {"Charset", "charset", "charset", "required", &Mysql::Charset},
        }};
    return schema;
}

validator::ValidatorMessages Mysql::GetMessages() const {
    return {
        {"driver.required", "查询凭证不能为空"},   {"host.required", "主机地址不能为空"},
        {"port.required", "端口号不能为空"},       {"database.required", "数据库不能为空"},
        {"username.required", "用户名不能为空"},   {"password.required", "数据库密码不能为空"},
        {"charset.required", "编码方式不能为空"},
    };
}

const zv::http::Schema<Redis>& Redis::Schema() {
    static const zv::http::Schema<Redis> schema{
        "Redis",
        {
            {"Host", "host", "host", "required", &Redis::Host},
            {"Port", "port", "port", "required", &Redis::Port},
            {"Password", "password", "password", "", &Redis::Password},
        }};
    return schema;
}

validator::ValidatorMessages Redis::GetMessages() const {
    return {{"host.required", "主机地址不能为空"}, {"port.required", "端口号不能为空"}};
}

}  // namespace installRequest
