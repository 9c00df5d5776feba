/*
 * Reads the first media-storage row and publishes its type as the default disk in the global
 * configuration.
 */
#include "app/services/common/meidaStorageService/media_storage_service.hpp"

#include "app/services/common/database.hpp"

namespace common::mediaStorageService {

zv::Result<mediaModel::MediaStorage> MediaStorageService::SetMediaStorage() const {
    auto row = services::FirstRow(mediaModel::MediaStorageTable());
    if (!row) {
        // The detailed cause goes to the log, the caller gets a general text, and the default disk
        // stays unchanged.
        global::Log().Error("获取媒体存储参数失败" + row.error().what());
        return zv::Error("获取媒体存储参数失败");
    }
    global::App().Config.Storage.Default.store(row.value().StorageType);
    global::Log().Info("使用媒体存储类型为：" + row.value().StorageType);
    return row;
}

}  // namespace common::mediaStorageService
