/*
 * Seeds the one row of site settings when its table is empty. Title and description are fixed
 * texts, while the keywords come from the deployment settings.
 */
#include "app/models/settingModel/setting_of_site.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/db/table.hpp"

namespace databaseBootstrapTools {

zv::Status CreateSettingOfSite(zv::db::Session& db) {
    const auto& table = settingModel::SettingOfSiteTable();
    // Settings changed by the operator survive a restart, because a table with a row is left
    // alone.
    if (CountRows(db, table.name()) != 0) return std::nullopt;
    settingModel::SettingOfSite row;
    row.Title = "网页机器人";
    row.Desc = "也许是一个智障机器人";
    row.Keywords = configuration::Env().SiteKeywords;
    row.LogoSrcType = 1;
    row.IcoSrcType = 1;
    row.IsShowLogo = false;
    if (auto st = table.Insert(db, row); !st.ok())
        return zv::Error("settingOfSite插入失败" + st.error().what());
    global::Log().Info("站点表不存在数据，已自动生成默认数据");
    return std::nullopt;
}

}  // namespace databaseBootstrapTools
