/*
 * Ties the connection settings for MySQL and Redis to their records and gives the message for an
 * empty required value. The tables are built on the first call and then shared by reference.
 */
#include "app/common/request/installRequest/install_request.hpp"

namespace installRequest {

using zv::http::Field;

const zv::http::Schema<Mysql>& Mysql::Schema() {
    using R = Mysql;
    static const zv::http::Schema<R> schema{
        "Mysql",
        {
            Field("driver", &R::Driver).Required("查询凭证不能为空"),
            Field("host", &R::Host).Required("主机地址不能为空"),
            Field("port", &R::Port).Required("端口号不能为空"),
            Field("database", &R::Database).Required("数据库不能为空"),
            Field("username", &R::Username).Required("用户名不能为空"),
            Field("password", &R::Password).Required("数据库密码不能为空"),
            Field("charset", &R::Charset).Required("编码方式不能为空"),
        }};
    return schema;
}

// Password has no Required here, unlike in Mysql, since a Redis server can run without
// authentication.
const zv::http::Schema<Redis>& Redis::Schema() {
    using R = Redis;
    static const zv::http::Schema<R> schema{
        "Redis",
        {
            Field("host", &R::Host).Required("主机地址不能为空"),
            Field("port", &R::Port).Required("端口号不能为空"),
            Field("password", &R::Password),
        }};
    return schema;
}

}  // namespace installRequest
