// Image headers over arbitrary files, written to a file as an upload is. Only the five formats
// taken in get past the first bytes; a probe that succeeds gives a size within the pixel limit;
// a small picture that probes decodes to a thumbnail of exactly the asked size; a failure always
// says why.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/image/image.hpp"
#include "platform/log/diagnostics.hpp"

namespace {

constexpr int64_t kMaxPixels = 4096 * 4096;
constexpr int64_t kThumbnailPixels = 256 * 256;

bool KnownMagic(std::string_view head) {
    for (std::string_view magic :
         {std::string_view("\xFF\xD8\xFF"), std::string_view("\x89PNG\r\n\x1A\n"),
          std::string_view("GIF87a"), std::string_view("GIF89a"), std::string_view("II*\0", 4),
          std::string_view("MM\0*", 4), std::string_view("BM")}) {
        if (head.substr(0, magic.size()) == magic) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto file = fuzz::WriteTemporary(input);

    auto probed = zv::image::Probe(file.path(), kMaxPixels);
    if (!probed) {
        FUZZ_CHECK(!probed.error().what().empty());
        return 0;
    }
    FUZZ_CHECK(KnownMagic(input));
    const zv::image::Size s = probed.value();
    FUZZ_CHECK(s.width > 0 && s.height > 0);
    FUZZ_CHECK(static_cast<int64_t>(s.width) * s.height <= kMaxPixels);

    auto small = zv::image::Probe(file.path(), kThumbnailPixels);
    if (!small) {
        FUZZ_CHECK(static_cast<int64_t>(s.width) * s.height > kThumbnailPixels);
        return 0;
    }
    FUZZ_CHECK(small.value().width == s.width && small.value().height == s.height);
    auto thumbnail = zv::image::Thumbnail(file.path(), 8, kThumbnailPixels);
    if (!thumbnail) {
        FUZZ_CHECK(!thumbnail.error().what().empty());
        return 0;
    }
    const zv::image::Size t = thumbnail.value().size();
    FUZZ_CHECK(t.width == 8 && t.height == zv::image::ScaledHeight(s, 8));
    return 0;
}
