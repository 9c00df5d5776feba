#pragma once
#include "app/models/mediaModel/media_model.hpp"
#include "platform/core/result.hpp"

namespace common::mediaStorageService {

class MediaStorageService {
  public:
    // Makes the first media-storage row's type the default disk.
    zv::Result<mediaModel::MediaStorage> SetMediaStorage() const;
};

inline const MediaStorageService Service;

}  // namespace common::mediaStorageService
