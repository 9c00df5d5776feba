/*
 * Takes an uploaded image through storage, thumbnail and database row, and answers with the row's
 * id. The checks on disk type and names come before anything is written. The file must be stored
 * before doCompress runs, because that reads it back from the public folder.
 */
#include "app/models/mediaModel/media_model.hpp"
#include "app/services/app/admin/mediaService/media_service.hpp"
#include "app/services/common/database.hpp"
#include "global/application.hpp"
#include "utils/storage/storage.hpp"

namespace admin::mediaService {
namespace {

// One element of a path: no separator, not "." or "..", no NUL (which would cut the path).
bool SingleElement(const std::string& s) {
    // The explicit length 3 keeps the NUL in the searched set; a plain C string would end before
    // it.
    return s != "." && s != ".." && s.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

const zv::json::Fields<OutPut>& JsonOf(const OutPut&) {
    static const auto fields = zv::json::Fields<OutPut>().Field("id", &OutPut::Id);
    return fields;
}

zv::Result<OutPut> MediaService::SaveImage(const uploadRequest::ImageUpload& params,
                                           contextValues::AdminID admin) const {
    auto& app = global::App();
    // Copied once, so the check below and the stored DiskType agree even if the setting changes
    // meanwhile.
    const std::string diskName = *app.Config.Storage.Default.load();
    if (diskName != storage::Local) {
        return zv::Error("请管理员成功配置存储类型再进行上传");
    }
    const auto& file = params.Image;
    // Business becomes one directory of the stored path, so it may not hold a separator or step up
    // a level.
    if (!SingleElement(params.Business) || file.fileName.find('\0') != std::string::npos) {
        return zv::Error("上传失败");
    }
    auto content = file.Open();
    if (!content) return zv::Error("上传失败");

    const std::string relative = makeFaceDir(params.Business) + "/" + CreateName(file.fileName);
    if (auto err = app.Disk()->Put("public/" + relative, *content.value(), file.size); !err.ok()) {
        global::Log().Error(err.error().what());
        return err.error();
    }
    auto thumb = doCompress(file, relative);

    mediaModel::AdminMedia row;
    row.AdminID = admin.value;
    row.DiskType = diskName;
    row.SrcType = 1;
    row.Src = addStoragePublicPrefix(relative);
    row.SrcSize = file.size;
    // Without a thumbnail the upload still succeeds: SrcThumb then repeats the original's path,
    // with HasThumb 0 and thumbnail size 0.
    row.HasThumb = thumb ? 1 : 0;
    row.SrcThumb = thumb ? addStoragePublicPrefix(thumb.value().path) : row.Src;
    row.SrcThumbSize = thumb ? thumb.value().size : 0;
    row.Status = 0;
    auto db = services::DB();
    if (!db) return db.error();
    if (auto err = mediaModel::AdminMediaTable().Insert(*db.value(), row); !err.ok())
        return err.error();
    return OutPut{row.Id};
}

}  // namespace admin::mediaService
