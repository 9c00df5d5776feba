#include "platform/image/image.hpp"

#include <dlfcn.h>
#include <endian.h>
#include <fcntl.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <semaphore>
#include <thread>

#include "platform/io/file.hpp"

namespace zv::image {

namespace {

// libvips and the hundred libraries it needs are mapped with the first picture, not at start:
// most processes never make one, and those pages would be resident in every process.
#define ZV_VIPS_FUNCTIONS(X)    \
    X(vips_init)                \
    X(vips_cache_set_max)       \
    X(vips_cache_set_max_mem)   \
    X(vips_cache_set_max_files) \
    X(vips_error_buffer)        \
    X(vips_error_clear)         \
    X(vips_image_get_width)     \
    X(vips_image_get_height)    \
    X(vips_image_new_from_file) \
    X(vips_image_copy_memory)   \
    X(vips_thumbnail)           \
    X(vips_jpegsave)            \
    X(vips_pngsave)             \
    X(vips_gifsave)             \
    X(vips_tiffsave)            \
    X(vips_magicksave)          \
    X(g_object_unref)

struct Vips {
#define ZV_VIPS_MEMBER(name) decltype(&::name) name = nullptr;
    ZV_VIPS_FUNCTIONS(ZV_VIPS_MEMBER)
#undef ZV_VIPS_MEMBER
};

// The loaded library, or why it could not be.
const Result<const Vips*>& Loaded() {
    static const Result<const Vips*> loaded = []() -> Result<const Vips*> {
        // Kept for the life of the process, like a linked library.
        void* lib = ::dlopen(ZV_VIPS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return Error(std::string("image: ") + ::dlerror());
        static Vips api;
#define ZV_VIPS_LOAD(name)                                               \
    api.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
    if (api.name == nullptr) return Error("image: " ZV_VIPS_LIBRARY " has no " #name);
        ZV_VIPS_FUNCTIONS(ZV_VIPS_LOAD)
#undef ZV_VIPS_LOAD
        if (api.vips_init("vo-ded-ide") != 0) return Error("image: vips did not start");
        // Nothing is kept between calls: each upload's pixels are freed when it is done.
        api.vips_cache_set_max(0);
        api.vips_cache_set_max_mem(0);
        api.vips_cache_set_max_files(0);
        return &api;
    }();
    return loaded;
}

// Only reached for a picture that exists, so after a successful load.
const Vips& Api() {
    return *Loaded().value();
}

}  // namespace

struct Picture::Impl {
    VipsImage* image = nullptr;
    ~Impl() {
        if (image != nullptr) Api().g_object_unref(image);
    }
};

namespace {

// The text of vips' last error, which is then cleared.
Error VipsError(const std::string& fallback) {
    std::string text = Api().vips_error_buffer();
    Api().vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // The buffer holds one line per layer that failed; the first is the cause.
    size_t lf = text.find('\n');
    if (lf != std::string::npos) text.resize(lf);
    return Error(text.empty() ? fallback : text);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Extension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot));
}

// The formats taken in, recognised by their first bytes. Whatever else a loader knows (and
// ImageMagick knows many formats, some able to read other files) is refused before it is opened.
enum class Format { Unknown, Jpeg, Png, Gif, Bmp, Tiff };

struct Sniffed {
    Format format = Format::Unknown;
    std::optional<Size> bmpSize;  // read here: ImageMagick allocates the raster with the header
};

Result<Sniffed> Sniff(const std::string& path) {
    int err = 0;
    const io::File file = io::File::Open(path, O_RDONLY | O_CLOEXEC, 0, err);
    if (!file.valid()) return Error(io::SysErrorText("open", path, err));
    unsigned char h[26] = {};
    auto got = file.ReadAt(reinterpret_cast<char*>(h), sizeof h, 0);
    if (!got) return got.error();
    const size_t n = got.value();
    auto starts = [&](std::string_view magic) {
        return n >= magic.size() && std::memcmp(h, magic.data(), magic.size()) == 0;
    };
    Sniffed s;
    if (starts("\xFF\xD8\xFF"))
        s.format = Format::Jpeg;
    else if (starts("\x89PNG\r\n\x1A\n"))
        s.format = Format::Png;
    else if (starts("GIF87a") || starts("GIF89a"))
        s.format = Format::Gif;
    else if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
        s.format = Format::Tiff;
    else if (starts("BM") && n == sizeof h)
        s.format = Format::Bmp;
    if (s.format != Format::Bmp) return s;
    auto le32 = [&](int at) {
        uint32_t v = 0;
        std::memcpy(&v, h + at, 4);
        return static_cast<int32_t>(le32toh(v));
    };
    if (le32(14) == 12) {  // OS/2 header with 16-bit sizes
        auto le16 = [&](int at) {
            uint16_t v = 0;
            std::memcpy(&v, h + at, 2);
            return static_cast<int>(le16toh(v));
        };
        s.bmpSize = Size{le16(18), le16(20)};
    } else {
        const int64_t height = le32(22);
        s.bmpSize = Size{le32(18), static_cast<int>(height < 0 ? -height : height)};
    }
    return s;
}

// Some decoders hold the whole picture (GIF frames, BMP through ImageMagick, progressive JPEG):
// at most one decode per core runs at once, which is all the processors can do anyway, so
// uploads arriving together wait for a slot instead of adding up their pictures.
class DecodeSlot {
  public:
    DecodeSlot() { Slots().acquire(); }
    ~DecodeSlot() { Slots().release(); }
    DecodeSlot(const DecodeSlot&) = delete;
    DecodeSlot& operator=(const DecodeSlot&) = delete;

  private:
    static std::counting_semaphore<>& Slots() {
        static std::counting_semaphore<> slots(
            static_cast<std::ptrdiff_t>(std::max(1u, std::thread::hardware_concurrency())));
        return slots;
    }
};

Status CheckPixels(Size s, int64_t maxPixels) {
    if (s.width <= 0 || s.height <= 0) return Error("image has no pixels");
    if (static_cast<int64_t>(s.width) * s.height > maxPixels) {
        return Error("image of " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                     " pixels exceeds the limit of " + std::to_string(maxPixels));
    }
    return {};
}

}  // namespace

Picture::Picture() : impl(std::make_unique<Impl>()) {}
Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

Size Picture::size() const {
    if (!impl || impl->image == nullptr) return {};
    return {Api().vips_image_get_width(impl->image), Api().vips_image_get_height(impl->image)};
}

int ScaledHeight(Size from, int width) {
    if (from.width <= 0) return 1;
    const double h = std::round(static_cast<double>(width) * from.height / from.width);
    return h < 1 ? 1 : static_cast<int>(h);
}

Result<Size> Probe(const std::string& path, int64_t maxPixels) {
    if (!Loaded()) return Loaded().error();
    const Vips& vips = Api();
    auto sniffed = Sniff(path);
    if (!sniffed) return sniffed.error();
    if (sniffed.value().format == Format::Unknown) return Error("image: unknown format");
    if (auto bmp = sniffed.value().bmpSize) {
        if (auto err = CheckPixels(*bmp, maxPixels); !err.ok()) return err.error();
    }
    VipsImage* image =
        vips.vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (image == nullptr) return VipsError("image: unknown format");
    Size s{vips.vips_image_get_width(image), vips.vips_image_get_height(image)};
    vips.g_object_unref(image);
    if (auto err = CheckPixels(s, maxPixels); !err.ok()) return err.error();
    return s;
}

Result<Picture> Thumbnail(const std::string& path, int width, int64_t maxPixels) {
    auto size = Probe(path, maxPixels);
    if (!size) return size.error();
    const int height = ScaledHeight(size.value(), width);
    const Vips& vips = Api();
    const DecodeSlot slot;
    VipsImage* resized = nullptr;
    // FORCE gives exactly width x height; the loader shrinks while it decodes where it can,
    // the rest is a Lanczos3 reduction.
    if (vips.vips_thumbnail(path.c_str(), &resized, width, "height", height, "size",
                            VIPS_SIZE_FORCE, "no_rotate", TRUE, "fail_on", VIPS_FAIL_ON_ERROR,
                            nullptr) != 0) {
        return VipsError("image: cannot decode");
    }
    // Decoding happens here, so that a damaged file fails as a read and not as a write.
    VipsImage* decoded = vips.vips_image_copy_memory(resized);
    vips.g_object_unref(resized);
    if (decoded == nullptr) return VipsError("image: cannot decode");
    Picture p;
    p.impl->image = decoded;
    return p;
}

Status Save(const Picture& picture, const std::string& path) {
    VipsImage* image = picture.impl ? picture.impl->image : nullptr;
    if (image == nullptr) return Error("image: nothing to save");
    const Vips& vips = Api();
    const std::string ext = Extension(path);
    int rc = 0;
    if (ext == ".jpg" || ext == ".jpeg") {
        rc = vips.vips_jpegsave(image, path.c_str(), "Q", 95, nullptr);
    } else if (ext == ".png") {
        rc = vips.vips_pngsave(image, path.c_str(), nullptr);
    } else if (ext == ".gif") {
        rc = vips.vips_gifsave(image, path.c_str(), "bitdepth", 8, nullptr);
    } else if (ext == ".tif" || ext == ".tiff") {
        rc = vips.vips_tiffsave(image, path.c_str(), nullptr);
    } else if (ext == ".bmp") {
        rc = vips.vips_magicksave(image, path.c_str(), "format", "BMP", nullptr);
    } else {
        return Error("image: unsupported format " + (ext.empty() ? std::string("(none)") : ext));
    }
    if (rc != 0) return VipsError("image: cannot encode");
    return {};
}

}  // namespace zv::image
