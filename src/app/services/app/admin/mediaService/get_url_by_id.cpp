/*
 * Finds a media row by id, answers with the address to show and saves the row as in use, so this
 * lookup also writes.
 */
#include "app/models/mediaModel/media_model.hpp"
#include "app/services/app/admin/mediaService/media_service.hpp"
#include "app/services/common/database.hpp"

namespace admin::mediaService {

zv::Result<MediaUrl> MediaService::GetUrlById(int64_t id) const {
    if (id == 0) return zv::Error("请传入正确的媒体id");
    auto db = services::DB();
    if (!db) return zv::Error("媒体id不存在");
    const auto& table = mediaModel::AdminMediaTable();
    auto media = table.Find().Where("id = ?", {id}).First(*db.value());
    if (!media) return zv::Error("媒体id不存在");
    auto& m = media.value();
    // An empty SrcThumb falls back to Src. A failed save below drops this answer and returns the
    // error instead.
    MediaUrl out{m.SrcThumb.empty() ? m.Src : m.SrcThumb, m.SrcType};
    m.Status = 1;
    if (auto err = table.Save(*db.value(), m); !err.ok()) {
        global::Log().Error("更新媒体资源的使用状态失败,资源id为：" + std::to_string(id));
        return err.error();
    }
    return out;
}

}  // namespace admin::mediaService
