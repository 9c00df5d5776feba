/*
 * Turns a stored upload into a smaller picture beside it and reports that picture's path and size.
 * doCompress does the work on the CPU pool: it probes the stored file, refuses pictures that are
 * too narrow, too light or GIF, then scales, saves and measures. A refusal and a failure both come
 * back as an error, which SaveImage takes to mean that there is no thumbnail.
 */
#include <fcntl.h>

#include <chrono>

#include "app/services/app/admin/mediaService/media_service.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/core/cpu_pool.hpp"
#include "platform/image/image.hpp"
#include "platform/io/file.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/metrics/metrics.hpp"

namespace admin::mediaService {
namespace {

// Where the local disk (root ./storage/app) keeps the keys "public/...".
const std::string kPublicDir = "./storage/app/public/";

constexpr int kThumbWidth = 600;
// This is 100 * 1024 bytes; a file of exactly this size qualifies.
constexpr int64_t kThumbMinBytes = 102400;

// Thumbnails made, by the time each took (the histogram's count is the number made).
zv::metrics::Histogram& thumbnails =
    zv::metrics::Default()
        .Histograms("zv_thumbnail_duration_seconds", "Thumbnails made, by duration.")
        .With({});

}  // namespace

zv::Result<zv::image::Size> MediaService::getImageSize(const std::string& path) const {
    return zv::image::Probe(path, configuration::Env().ImageMaxPixels);
}

int64_t MediaService::getImageBytes(const std::string& path) const {
    int err = 0;
    auto file = zv::io::File::Open(path, O_RDONLY, 0, err);
    if (!file.valid()) {
        global::Log().Error("打开压缩后的图片报错:" + zv::io::SysErrorText("open", path, err));
        // The caller still gets its thumbnail, with size 0.
        return 0;
    }
    zv::io::FileInfo info;
    if (!file.Stat(info, err)) {
        global::Log().Error("读取压缩后的图片报错:" + zv::io::SysErrorText("stat", path, err));
        return 0;
    }
    return info.size;
}

zv::Result<Thumb> MediaService::doCompress(const zv::http::UploadedFile& file,
                                           const std::string& key) const {
    // Decoding and encoding pictures is the heaviest work a request does: off the loop.
    return zv::core::RunOnCpuPool([&]() -> zv::Result<Thumb> {
        // SaveImage puts the file on the disk under "public/" plus the same key, so kPublicDir has
        // to match that disk's root.
        const std::string source = kPublicDir + key;
        const std::string ext = FileExtension(file.fileName);
        auto size = getImageSize(source);
        // A failed probe counts as width 0 and so ends in the refusal below.
        const int width = size ? size.value().width : 0;
        // At 102400 bytes, a JPEG 601 pixels wide goes on and one 600 wide is refused.
        if (ext == ".gif" || width <= kThumbWidth || file.size < kThumbMinBytes) {
            return zv::Error("不满足条件，不执行");
        }
        const std::string thumb = ThumbByOriginName(key);
        const std::string target = kPublicDir + thumb;
        const auto started = std::chrono::steady_clock::now();
        auto picture =
            zv::image::Thumbnail(source, kThumbWidth, configuration::Env().ImageMaxPixels);
        if (!picture) {
            zv::log::DiagnosticLine("略缩图读取报错啦：" + picture.error().what());
            return picture.error();
        }
        if (auto err = zv::image::Save(picture.value(), target); !err.ok()) {
            zv::log::DiagnosticLine("略缩图保存报错啦：" + err.error().what());
            return err.error();
        }
        // Failed attempts return earlier and are not counted; the time covers scaling and saving,
        // not the probe.
        thumbnails.Observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return Thumb{thumb, getImageBytes(target)};
    });
}

}  // namespace admin::mediaService
