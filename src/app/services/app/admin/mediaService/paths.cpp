/*
 * Builds the names and paths that the upload and thumbnail code share, from strings and the
 * configured environment, without touching the disk.
 */
#include "app/services/app/admin/mediaService/media_service.hpp"
#include "global/application.hpp"

namespace admin::mediaService {

std::string FileExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // For "a.b/c" the dot at 1 precedes the slash at 3, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return std::string(name.substr(dot));
}

std::string MediaService::makeFaceDir(const std::string& business) const {
    return global::App().Config.App.Env + "/admin/" + business;
}

std::string MediaService::addStoragePublicPrefix(const std::string& relativePath) const {
    return "storage/public/" + relativePath;
}

std::string MediaService::ThumbByOriginName(const std::string& name) const {
    const std::string ext = FileExtension(name);
    // "x/a.png" keeps 7 - 4 = 3 characters and becomes "x/a-thumb.png".
    return name.substr(0, name.size() - ext.size()) + "-thumb" + ext;
}

}  // namespace admin::mediaService
