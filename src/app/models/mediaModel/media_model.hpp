/*
 * Declares the records for the storage choice and for uploaded images, and gives access to their
 * table descriptors.
 */
#pragma once
// The storage choice and the uploaded images.
#include <string>

#include "app/models/common/common.hpp"
#include "platform/db/table.hpp"

namespace mediaModel {

struct MediaStorage : models::Id {
    std::string StorageType;
};

struct AdminMedia : models::Id, models::AdminID, models::Timestamps {
    std::string FileName;
    std::string DiskType;
    // 1 for a relative path, 2 for an external link; the initial 0 is neither.
    int64_t SrcType = 0;
    std::string Src;
    // In bytes, for the original image; SrcThumbSize is the same for the thumbnail.
    int64_t SrcSize = 0;
    int64_t HasThumb = 0;
    std::string SrcThumb;
    int64_t SrcThumbSize = 0;
    int64_t Status = 0;
};

const zv::db::Table<MediaStorage>& MediaStorageTable();
// The argument only selects the overload by its type and its value is not read, so generic code
// can find a record's table from the record.
inline const zv::db::Table<MediaStorage>& TableOf(const MediaStorage&) {
    return MediaStorageTable();
}
const zv::db::Table<AdminMedia>& AdminMediaTable();
inline const zv::db::Table<AdminMedia>& TableOf(const AdminMedia&) {
    return AdminMediaTable();
}

}  // namespace mediaModel

// Their descriptors and queries are compiled once, in media_model.cpp.
extern template class zv::db::Table<mediaModel::MediaStorage>;
extern template class zv::db::Query<mediaModel::MediaStorage>;
extern template class zv::db::Table<mediaModel::AdminMedia>;
extern template class zv::db::Query<mediaModel::AdminMedia>;
