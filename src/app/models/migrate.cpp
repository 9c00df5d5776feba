/*
 * Brings the database tables in line with the model descriptors and seeds the storage choice. The
 * work is split in two: one function covers the user, token, bot, site and administrator tables,
 * the other the media tables, so a full setup needs both. Each stops at the first error and
 * returns it; an empty Status means success.
 */
#include "app/models/migrate.hpp"

#include "app/models/adminModel/admin_model.hpp"
#include "app/models/jwtModel/jwt.hpp"
#include "app/models/mediaModel/media_model.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/models/settingModel/setting_of_site.hpp"
#include "app/models/userModel/user_model.hpp"

namespace models {

zv::Status MigrateTables(zv::db::Session& db) {
    using namespace myBotModel;
    // A table is migrated by this function only if it is listed here, and the array fixes the
    // order.
    const zv::db::Schema* order[] = {
        &userModel::UserTable().schema(),
        &userModel::UserProfileTable().schema(),
        &jwtModel::JwtTable().schema(),
        &MyBotDefaultMessageTable().schema(),
        &MyBotDefaultMessageButtonTable().schema(),
        &MyBotCommandTable().schema(),
        &MyBotCommandButtonTable().schema(),
        &MyBotUserOwnApiTable().schema(),
        &MyBotUserOwnApiButtonTable().schema(),
        &MyBotUserOwnApiFormItemTable().schema(),
        &MyBotUserOwnApiFormItemOptionTable().schema(),
        &settingModel::SettingOfSiteTable().schema(),
        &adminModel::AdminTable().schema(),
        &adminModel::AdminRoleTable().schema(),
        &adminModel::AdminProfileTable().schema(),
    };
    for (const auto* schema : order) {
        // The tables before a failing one have already been processed when its error is returned.
        if (auto st = zv::db::AutoMigrate(db, *schema); !st.ok()) return st;
    }
    return std::nullopt;
}

zv::Status MigrateMediaTables(zv::db::Session& db) {
    const auto& storages = mediaModel::MediaStorageTable();
    if (auto st = storages.Migrate(db); !st.ok()) return st;
    if (auto st = mediaModel::AdminMediaTable().Migrate(db); !st.ok()) return st;
    // The count reads media_storages, so it has to follow that table's migration.
    auto count = storages.Find().Count(db);
    if (!count) return count.error();
    // Seeds only an empty table, so running this again neither adds a second row nor replaces a
    // storage choice already saved.
    if (count.value() > 0) return std::nullopt;
    mediaModel::MediaStorage row;
    row.StorageType = "local";
    return storages.Insert(db, row);
}

}  // namespace models
