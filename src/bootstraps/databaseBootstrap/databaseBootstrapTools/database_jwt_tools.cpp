/*
 * Seeds the one row of JWT settings when its table is empty: a secret for users, another for
 * administrators, and the lifetime and grace periods.
 */
#include "app/models/jwtModel/jwt.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "global/application.hpp"
#include "platform/db/table.hpp"
#include "utils/randStr/rand_str.hpp"

namespace databaseBootstrapTools {

zv::Status CreateJwt(zv::db::Session& db) {
    const auto& table = jwtModel::JwtTable();
    // Existing secrets survive a restart; replacing them would invalidate the tokens signed with
    // them.
    if (CountRows(db, table.name()) != 0) return std::nullopt;
    jwtModel::Jwt row;
    row.Id = 1;
    // Two separate draws, so users and administrators do not share a secret.
    row.UserSecret = randStr::RandStringBytesMaskImprSrcUnsafe2(64);
    row.AdminSecret = randStr::RandStringBytesMaskImprSrcUnsafe2(64);
    row.JwtTtl = 604800;
    row.JwtBlacklistGracePeriod = 10;
    row.RefreshGracePeriod = 1800;
    if (auto st = table.Insert(db, row); !st.ok())
        return zv::Error("jwt插入失败" + st.error().what());
    global::Log().Info("jwt表不存在数据，已自动生成默认数据");
    return std::nullopt;
}

}  // namespace databaseBootstrapTools
