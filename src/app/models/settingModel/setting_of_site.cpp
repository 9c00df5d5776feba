/*
 * Builds the table descriptor of the site settings on the first call and returns the same const
 * object from then on. The table has an id and plain columns, without relations, timestamps or
 * soft deletion, so a change overwrites the old values.
 */
#include "app/models/settingModel/setting_of_site.hpp"
#include "app/models/common/columns.hpp"

namespace settingModel {

using namespace zv::db;

const Table<SettingOfSite>& SettingOfSiteTable() {
    static const Table<SettingOfSite> table = [] {
        using S = SettingOfSite;
        Table<S> t("setting_of_sites");
        // Shared defaults for the columns below. Both are const, so each Column gets a copy and
        // the constants can be reused.
        const Value one(int64_t{1});
        const Value no(false);
        models::AddId(t);
        t.Col(&S::Title, {.name = "title", .type = Varchar(), .notNull = true, .comment = "标题"});
        t.Col(&S::Desc, {.name = "desc", .type = Varchar(), .comment = "描述"});
        t.Col(&S::Keywords, {.name = "keywords", .type = Varchar(), .comment = "关键词"});
        t.Col(&S::LogoSrc, {.name = "logo_src", .type = Varchar(), .comment = "标志"});
        // By the column comment 1 means a local source and 2 an external one, so the default
        // treats logo_src as local. The column itself may be NULL.
        t.Col(&S::LogoSrcType, {.name = "logo_src_type",
                                .type = BigInt(),
                                .def = one,
                                .comment = "标志资源类型(1:本地 2:外部)"});
        t.Col(&S::IcoSrc, {.name = "ico_src", .type = Varchar(), .comment = "图标"});
        t.Col(&S::IcoSrcType, {.name = "ico_src_type",
                               .type = BigInt(),
                               .def = one,
                               .comment = "图标资源类型(1:本地 2:外部)"});
        // Not null with default false, so the logo is shown only after the flag is set.
        t.Col(&S::IsShowLogo, {.name = "is_show_logo",
                               .type = Boolean(),
                               .notNull = true,
                               .def = no,
                               .comment = "是否显示为标志"});
        return t;
    }();
    return table;
}

}  // namespace settingModel
