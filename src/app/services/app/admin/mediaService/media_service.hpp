#pragma once
// Uploaded images (admin_media): turning a media id into the address to show.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/common/contextValues/context_values.hpp"
#include "app/common/request/uploadRequest/upload_request.hpp"
#include "platform/core/result.hpp"
#include "platform/image/image.hpp"
#include "platform/json/fields.hpp"

namespace admin::mediaService {

// The answer to an upload: the new row's id.
struct OutPut {
    int64_t Id = 0;
};
const zv::json::Fields<OutPut>& JsonOf(const OutPut&);

// A thumbnail made for an upload: its path relative to the public folder, and its size.
struct Thumb {
    std::string path;
    int64_t size = 0;
};

// The part of a name from its last "." on, when that "." follows the last "/"; else empty.
std::string FileExtension(std::string_view name);

struct MediaUrl {
    std::string url;  // the thumbnail's path if there is one, else the image's
    int64_t srcType = 0;
};

class MediaService {
  public:
    // The address and source type of a media row, which is marked as in use (status 1).
    zv::Result<MediaUrl> GetUrlById(int64_t id) const;

    // Stores an uploaded image on the default (local) disk under <env>/admin/<business>/, makes
    // a thumbnail 600 pixels wide when the image is wide and large enough, records the row.
    zv::Result<OutPut> SaveImage(const uploadRequest::ImageUpload& params,
                                 contextValues::AdminID admin) const;
    // "year/month/day/hour-minute-second-" in local time, six random digits, the extension.
    std::string CreateName(const std::string& fileName) const;
    // The name with "-thumb" in front of its extension.
    std::string ThumbByOriginName(const std::string& name) const;
    // The thumbnail of the stored upload whose relative path is key; an error when the upload
    // does not qualify or the thumbnail cannot be made.
    zv::Result<Thumb> doCompress(const zv::http::UploadedFile& file, const std::string& key) const;
    // Width and height from the image's header, under the decoding limit.
    zv::Result<zv::image::Size> getImageSize(const std::string& path) const;
    // The size of a file in bytes; 0 (and a logged error) when it cannot be read.
    int64_t getImageBytes(const std::string& path) const;
    // "<env>/admin/<business>".
    std::string makeFaceDir(const std::string& business) const;
    // "storage/public/" and the relative path.
    std::string addStoragePublicPrefix(const std::string& relativePath) const;
};

inline const MediaService Service;

}  // namespace admin::mediaService
