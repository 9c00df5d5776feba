#pragma once
// Uploaded images (admin_media): turning a media id into the address to show.
#include <cstdint>
#include <string>

#include "platform/core/result.hpp"

namespace mediaService {

struct MediaUrl {
    std::string url;  // the thumbnail's path if there is one, else the image's
    int64_t srcType = 0;
};

class MediaService {
  public:
    // The address and source type of a media row, which is marked as in use (status 1).
    zv::Result<MediaUrl> GetUrlById(int64_t id) const;
};

inline const MediaService Service;

}  // namespace mediaService
