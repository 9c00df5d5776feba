/*
 * Describes the jwts table, which holds the signing keys and lifetimes for tokens. The descriptor
 * is built on the first call to JwtTable and shared by reference afterwards. The model's header
 * includes only table_fwd.hpp; the full table.hpp needed to build the descriptor arrives through
 * columns.hpp.
 */
#include "app/models/jwtModel/jwt.hpp"
#include "app/models/common/columns.hpp"

namespace jwtModel {

using namespace zv::db;

const Table<Jwt>& JwtTable() {
    static const Table<Jwt> table = [] {
        Table<Jwt> t("jwts");
        // Id is the one shared group that Jwt inherits, so the row carries no timestamps and no
        // soft-delete mark.
        models::AddId(t);
        // Users and administrators have separate keys, and both columns carry the secret flag.
        t.Col(&Jwt::UserSecret, {.name = "user_secret",
                                 .type = Varchar(),
                                 .notNull = true,
                                 .comment = "用户密钥",
                                 .secret = true});
        t.Col(&Jwt::AdminSecret, {.name = "admin_secret",
                                  .type = Varchar(),
                                  .notNull = true,
                                  .comment = "管理员密钥",
                                  .secret = true});
        // This and the two grace periods are in seconds, unlike the millisecond timestamps of
        // other models: two hours is 7200.
        t.Col(&Jwt::JwtTtl, {.name = "jwt_ttl",
                             .type = BigInt(),
                             .notNull = true,
                             .comment = "token 有效期（秒）"});
        t.Col(&Jwt::JwtBlacklistGracePeriod, {.name = "jwt_blacklist_grace_period",
                                              .type = BigInt(),
                                              .notNull = true,
                                              .comment = "黑名单宽限时间（秒）"});
        t.Col(&Jwt::RefreshGracePeriod, {.name = "refresh_grace_period",
                                         .type = BigInt(),
                                         .notNull = true,
                                         .comment = "token 自动刷新宽限时间（秒）"});
        return t;
    }();
    return table;
}

}  // namespace jwtModel
