/*
 * Ties the request that changes the site's title and description to UpdateSite, through a table
 * built on the first call and shared afterwards.
 */
#include "app/common/request/admin/settingRequest/setting_request.hpp"

namespace settingRequest {

const zv::http::Schema<UpdateSite>& UpdateSite::Schema() {
    using R = UpdateSite;
    static const zv::http::Schema<R> s{
        "UpdateSite",
        {
            zv::http::Field("id", &R::Id).Required("ID不能为空"),
            zv::http::Field("title", &R::Title).Required("站点标题不能为空"),
            zv::http::Field("desc", &R::Desc).Required("站点简介不能为空"),
        }};
    return s;
}

}  // namespace settingRequest
