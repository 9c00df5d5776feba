#pragma once
// Images through libvips: header probes, and thumbnails decoded, resized with Lanczos3 and
// encoded by the target's extension. Every call decodes at most maxPixels pixels: a larger
// image (a decompression bomb among them) is refused from its header.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace zv::image {

struct Size {
    int width = 0;
    int height = 0;
};

// Width and height from the file's header (format recognised by content: JPEG, PNG, GIF,
// BMP, TIFF and whatever else the loaders know); an error for what is no image or is larger
// than maxPixels.
Result<Size> Probe(const std::string& path, int64_t maxPixels);

// A decoded image held in memory.
class Picture {
  public:
    Picture();
    ~Picture();
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;
    Size size() const;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Decodes the first frame of the file (orientation tags are not applied) and resizes it to
// width pixels with the Lanczos3 kernel; the height keeps the aspect ratio, rounded, at least 1.
Result<Picture> Thumbnail(const std::string& path, int width, int64_t maxPixels);

// Encodes by the extension of path, compared without regard to case: ".jpg" and ".jpeg" give
// JPEG of quality 95, ".png" PNG, ".gif" GIF with at most 256 colours, ".tif" and ".tiff" TIFF,
// ".bmp" BMP. Any other extension is an error. The file is created with mode 0666 less the
// umask.
Status Save(const Picture& picture, const std::string& path);

// The height of a thumbnail width pixels wide: round(width * h / w), at least 1.
int ScaledHeight(Size from, int width);

}  // namespace zv::image
