/*
 * Maps the storage choice and the uploaded images to their tables. Each descriptor is built by a
 * lambda on the first call to its accessor, then shared by reference for the life of the process.
 * The image table combines its own columns with the shared id, administrator and timestamp groups.
 * The instantiations at the end match the header's extern declarations.
 */
#include "app/models/mediaModel/media_model.hpp"
#include "app/models/common/columns.hpp"

namespace mediaModel {

using namespace zv::db;

const Table<MediaStorage>& MediaStorageTable() {
    static const Table<MediaStorage> table = [] {
        Table<MediaStorage> t("media_storages");
        models::AddId(t);
        // The column default is the same "local" that MigrateMediaTables writes into the first
        // row.
        t.Col(&MediaStorage::StorageType,
              {.name = "storage_type",
               .type = Varchar(),
               .notNull = true,
               .def = Value("local"),
               .comment = "存储类型：目前支持四种类型local,freeimg,oss,kodo"});
        return t;
    }();
    return table;
}

const Table<AdminMedia>& AdminMediaTable() {
    static const Table<AdminMedia> table = [] {
        using M = AdminMedia;
        Table<M> t("admin_media");
        models::AddId(t);
        models::AddAdminID(t);
        t.Col(&M::FileName,
              {.name = "file_name", .type = Varchar(), .notNull = true, .comment = "文件名"});
        // Limited to 20 characters, unlike the other text columns here, and indexed. A longer
        // storage name needs this width changed first.
        t.Col(&M::DiskType, {.name = "disk_type",
                             .type = Varchar(20),
                             .notNull = true,
                             .comment = "存储类型",
                             .index = "idx_admin_media_disk_type"});
        // 1 is a relative path and 2 an external link. There is no column default, and a fresh
        // record holds 0, so code that adds an image has to set it.
        t.Col(&M::SrcType, {.name = "src_type",
                            .type = TinyInt(),
                            .notNull = true,
                            .comment = "链接类型 1相对路径 2外链"});
        t.Col(&M::Src, {.name = "src", .type = Varchar(), .notNull = true, .comment = "资源链接"});
        t.Col(&M::SrcSize, {.name = "src_size",
                            .type = BigInt(),
                            .notNull = true,
                            .comment = "资源链接原图字节大小"});
        // A yes-or-no value kept as an integer, matching the int64_t field.
        t.Col(&M::HasThumb,
              {.name = "has_thumb", .type = BigInt(), .notNull = true, .comment = "是否有略缩图"});
        t.Col(
            &M::SrcThumb,
            {.name = "src_thumb", .type = Varchar(), .notNull = true, .comment = "资源链接略缩图"});
        t.Col(&M::SrcThumbSize, {.name = "src_thumb_size",
                                 .type = BigInt(),
                                 .notNull = true,
                                 .comment = "略缩图字节大小"});
        // AdminMedia does not inherit SoftDeletes, so there is no deleted_at column to mark a
        // removed image.
        models::AddTimestamps(t);
        // The column default equals the field's initial 0, so a fresh record and an omitted value
        // agree.
        t.Col(&M::Status, {.name = "status",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{0}),
                           .comment = "图片使用状态"});
        return t;
    }();
    return table;
}

}  // namespace mediaModel

// The one place where these templates are generated for the media records; a new model in the
// header needs its pair of lines here as well.
template class zv::db::Table<mediaModel::MediaStorage>;
template class zv::db::Query<mediaModel::MediaStorage>;
template class zv::db::Table<mediaModel::AdminMedia>;
template class zv::db::Query<mediaModel::AdminMedia>;
