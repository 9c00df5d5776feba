/*
 * Checks the probing, scaling and saving of pictures. Probe reads the dimensions, Thumbnail
 * decodes and scales to a given width, and Save picks the format from the extension. Sources are
 * either real pictures made with vips or handmade headers that declare a size without the pixels
 * to match, which shows that the pixel cap is applied before decoding.
 */
#include <gtest/gtest.h>
#include <vips/vips.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "../encryptAndDecrypt/temp_cwd.hpp"
#include "platform/image/image.hpp"

namespace {

// The cap counts pixels, not bytes: the largest real picture here, 4000 x 3000, has 12 million.
constexpr int64_t kCap = 50'000'000;

// A w x h picture in a file, made by vips (gradient content, so encoders have work to do).
void MakeImage(const std::string& path, int w, int h) {
    zv::image::Probe("/dev/null", kCap);  // starts vips
    VipsImage* x = nullptr;
    // vips_xyz gives two bands, the x and y coordinates of each pixel. Joining it with itself
    // gives four, of which the first three serve as RGB.
    ASSERT_EQ(vips_xyz(&x, w, h, nullptr), 0);
    VipsImage* bands = nullptr;
    ASSERT_EQ(vips_bandjoin2(x, x, &bands, nullptr), 0);  // 4 bands
    VipsImage* rgb = nullptr;
    ASSERT_EQ(vips_extract_band(bands, &rgb, 0, "n", 3, nullptr), 0);
    VipsImage* u8 = nullptr;
    // The cast clips coordinates above 255, so the gradient lies in the first 256 columns and
    // rows.
    ASSERT_EQ(vips_cast_uchar(rgb, &u8, nullptr), 0);
    // vips has no BMP writer of its own, so that format goes through the ImageMagick saver.
    int rc = std::filesystem::path(path).extension() == ".bmp"
                 ? vips_magicksave(u8, path.c_str(), "format", "BMP", nullptr)
                 : vips_image_write_to_file(u8, path.c_str(), nullptr);
    ASSERT_EQ(rc, 0) << vips_error_buffer();
    // Each step returned a new reference that belongs to this function.
    for (VipsImage* i : {x, bands, rgb, u8}) g_object_unref(i);
}

// Appends one PNG chunk. The length, written high byte first, counts the data alone, while the
// checksum covers the type as well.
void Chunk(std::string& png, const std::string& type, const std::string& data) {
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
    };
    be32(static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    be32(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A tiny PNG whose header declares w x h pixels.
std::string DeclaredPng(uint32_t w, uint32_t h) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    for (uint32_t v : {w, h}) {
        for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xFF);
    }
    // The explicit length is needed because the bytes include NULs, at which a plain literal would
    // end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    Chunk(png, "IEND", "");
    return png;
}

TEST(ScaledHeight, RoundedAndAtLeastOne) {
    // Some rows worked out: 801 * 600 / 1201 is 400.2 and gives 400, 3 * 600 / 1000 is 1.8 and
    // gives 2, and 1 * 600 / 5000 is 0.12, which is raised to 1.
    struct Case {
        int w, h, want;
    } cases[] = {{1200, 800, 400}, {1201, 801, 400},  {1000, 3, 2},     {5000, 1, 1},
                 {601, 601, 600},  {4000, 3000, 450}, {999, 1000, 601}, {1000, 5, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(zv::image::ScaledHeight({c.w, c.h}, 600), c.want) << c.w << "x" << c.h;
    }
}

TEST(Thumbnail, ExactSizeInEveryFormat) {
    testing_support::TempCwd cwd;
    struct Case {
        std::string ext;
        int w, h;
    } cases[] = {{".jpg", 1201, 801}, {".png", 601, 300},  {".gif", 1000, 3},
                 {".tif", 1000, 5},   {".bmp", 700, 1001}, {".jpeg", 4000, 3000}};
    for (const auto& c : cases) {
        const std::string src = "src" + c.ext;
        MakeImage(src, c.w, c.h);
        auto probe = zv::image::Probe(src, kCap);
        ASSERT_TRUE(probe.ok()) << c.ext << ": " << probe.error().what();
        EXPECT_EQ(probe.value().width, c.w);
        auto thumb = zv::image::Thumbnail(src, 600, kCap);
        ASSERT_TRUE(thumb.ok()) << c.ext << ": " << thumb.error().what();
        // Thumbnail must agree with ScaledHeight to the pixel, also where rounding decides, as
        // with 1000 x 3.
        const int want = zv::image::ScaledHeight({c.w, c.h}, 600);
        EXPECT_EQ(thumb.value().size().width, 600) << c.ext;
        EXPECT_EQ(thumb.value().size().height, want) << c.ext;
        // Saved in the format its extension names (upper case too) and read back.
        std::string upper = c.ext;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
        const std::string out = "thumb" + upper;
        ASSERT_TRUE(zv::image::Save(thumb.value(), out).ok()) << c.ext;
        auto back = zv::image::Probe(out, kCap);
        ASSERT_TRUE(back.ok()) << c.ext;
        EXPECT_EQ(back.value().width, 600) << c.ext;
        EXPECT_EQ(back.value().height, want) << c.ext;
    }
}

TEST(Thumbnail, FailuresOfReadingAndOfSaving) {
    testing_support::TempCwd cwd;
    // The temporary stream closes at the end of the statement, so the text is written out before
    // Probe opens the file.
    std::ofstream("text.png") << "this is not an image";
    EXPECT_FALSE(zv::image::Probe("text.png", kCap).ok());
    EXPECT_FALSE(zv::image::Thumbnail("text.png", 600, kCap).ok());
    auto missing = zv::image::Thumbnail("missing.jpg", 600, kCap);
    ASSERT_FALSE(missing.ok());
    // The reason from the system must survive in the error, so that a missing file can be told
    // from a broken picture.
    EXPECT_NE(missing.error().what().find("No such file"), std::string::npos)
        << missing.error().what();

    // Formats a loader would know but that are not taken in: a netpbm picture and an SVG.
    std::ofstream("p.png", std::ios::binary) << "P6\n800 600\n255\n"
                                             << std::string(800 * 600 * 3, 'x');
    std::ofstream("s.png") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" "
                              "height=\"900\"><rect width=\"900\" height=\"900\"/></svg>";
    // Both files hold complete pictures under a .png name, so they are refused for their content
    // and not for their extension or missing data.
    for (const std::string name : {"p.png", "s.png"}) {
        auto r = zv::image::Probe(name, kCap);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error().what(), "image: unknown format") << name;
        EXPECT_FALSE(zv::image::Thumbnail(name, 600, kCap).ok()) << name;
    }

    // A JPEG cut in half decodes as an error, not as a grey picture.
    MakeImage("full.jpg", 1600, 1200);
    std::string bytes;
    {
        std::ifstream in("full.jpg", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream("half.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_TRUE(zv::image::Probe("half.jpg", kCap).ok());  // the header is whole
    EXPECT_FALSE(zv::image::Thumbnail("half.jpg", 600, kCap).ok());

    auto thumb = zv::image::Thumbnail("full.jpg", 600, kCap);
    ASSERT_TRUE(thumb.ok());
    // The last extension decides, so "t.jpg.txt" is not a JPEG. A refused save must not leave an
    // empty file behind either.
    for (const std::string name : {"t.webp", "t-thumb", "t.jpg.txt"}) {
        EXPECT_FALSE(zv::image::Save(thumb.value(), name).ok()) << name;
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
}

TEST(Thumbnail, DeclaredGiantsAreRefusedFromTheirHeader) {
    testing_support::TempCwd cwd;
    // 50000 x 50000 is 2.5 billion pixels, 50 times the cap, declared by a file of a few dozen
    // bytes.
    std::ofstream("bomb.png", std::ios::binary) << DeclaredPng(50000, 50000);
    auto probe = zv::image::Probe("bomb.png", kCap);
    ASSERT_FALSE(probe.ok());
    // The size in the message proves that the header caused the refusal, not the missing pixels.
    EXPECT_NE(probe.error().what().find("50000x50000"), std::string::npos) << probe.error().what();
    EXPECT_FALSE(zv::image::Thumbnail("bomb.png", 600, kCap).ok());

    // BMP: 40-byte info header declaring 50000 x -50000 (top-down), 24 bits, no pixels.
    std::string bmp = "BM";
    // BMP stores the low byte first, the reverse of PNG.
    auto le32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8) bmp += static_cast<char>((v >> s) & 0xFF);
    };
    // 54 is the 14-byte file header plus the 40-byte info header. It serves as the file size and,
    // two fields on, as the offset of the pixels.
    le32(54);
    le32(0);
    le32(54);
    le32(40);
    le32(50000);
    // The cast stores -50000 as 0xFFFF3CB0. A reader must take the magnitude before applying the
    // cap, since a negative product would lie below it.
    le32(static_cast<uint32_t>(-50000));
    bmp += std::string("\x01\x00\x18\x00", 4);
    // Fills the info header: 16 bytes are written by now, and 24 more make 40.
    bmp += std::string(24, '\0');
    std::ofstream("bomb.bmp", std::ios::binary) << bmp;
    EXPECT_FALSE(zv::image::Probe("bomb.bmp", kCap).ok());
    EXPECT_FALSE(zv::image::Thumbnail("bomb.bmp", 600, kCap).ok());

    // Under the cap the same header shape is accepted.
    std::ofstream("fine.png", std::ios::binary) << DeclaredPng(100, 100);
    // 100 x 100 is 10,000 pixels. Only Probe is tried, as the file has no pixel data to match.
    EXPECT_TRUE(zv::image::Probe("fine.png", kCap).ok());
}

}  // namespace
