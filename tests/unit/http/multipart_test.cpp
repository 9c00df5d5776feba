/*
 * Checks the reading of multipart form bodies that lie in a file. The boundary comes from the
 * content type, ParseMultipart walks the body with it, and the resulting form gives short fields
 * as values and file parts as an offset and size within the body. Because file contents are only
 * located, the tests read them back through the same open file. Further tests pin the error text
 * of malformed bodies and the limits on parts and values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/http/multipart.hpp"

namespace {

// A body in an unnamed temporary file, as the server keeps uploads.
zv::io::File BodyFile(const std::string& body) {
    int err = 0;
    auto f = zv::io::File::Temporary(err);
    EXPECT_TRUE(f.valid());
    EXPECT_TRUE(f.Write(body.data(), body.size()).ok());
    return f;
}

// Reads a part back from its offset and size, so the body file must still be open. A short read
// would leave NUL bytes at the end of the result and show up in the comparison.
std::string Content(const zv::io::File& f, const zv::http::MultipartFile& part) {
    std::string out(part.size, '\0');
    auto got = f.ReadAt(out.data(), out.size(), part.offset);
    EXPECT_TRUE(got.ok());
    return out;
}

TEST(MultipartBoundary, FromTheContentType) {
    EXPECT_EQ(zv::http::MultipartBoundary("multipart/form-data; boundary=abc"), "abc");
    // The media type is matched without regard to case, and quotes let the boundary contain a
    // space and a semicolon.
    EXPECT_EQ(zv::http::MultipartBoundary("Multipart/Form-Data;boundary=\"a b;c\""), "a b;c");
    // An absent boundary, an empty one and another media type give the same empty string, which
    // ParseMultipart refuses as a missing boundary.
    EXPECT_EQ(zv::http::MultipartBoundary("multipart/form-data"), "");
    EXPECT_EQ(zv::http::MultipartBoundary("multipart/form-data; boundary="), "");
    EXPECT_EQ(zv::http::MultipartBoundary("multipart/mixed; boundary=abc"), "");
    EXPECT_EQ(zv::http::MultipartBoundary("application/json"), "");
}

TEST(ParseMultipart, FieldsAndFilesLocatedInTheBody) {
    std::string image(200 * 1024, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, NUL, CR and LF among them. A
    // 13 is followed by 20, so CR LF does not turn up by chance.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 % 256);
    // The file holds text that looks like a boundary without its leading line break.
    image.replace(1000, 8, "--XyZ123");
    const std::string body =
        "preamble to ignore\r\n"
        "--XyZ123\r\n"
        "Content-Disposition: form-data; name=\"business\"\r\n\r\n"
        "avatar\r\n"
        "--XyZ123\r\n"
        "Content-Disposition: form-data; name=\"image\"; filename=\"../dir/My Photo.JPG\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n" +
        image +
        "\r\n--XyZ123\r\n"
        "Content-Disposition: form-data; name=\"business\"\r\n\r\n"
        "second\r\n"
        "--XyZ123\r\n"
        "Content-Disposition: form-data; name=\"note\"; filename*=UTF-8''%E5%9B%BE.png\r\n\r\n"
        "\r\n"
        "--XyZ123--\r\nepilogue";
    auto f = BodyFile(body);
    auto form = zv::http::ParseMultipart(f, "XyZ123");
    ASSERT_TRUE(form.ok()) << form.error().what();
    ASSERT_NE(form.value().Value("business"), nullptr);
    EXPECT_EQ(*form.value().Value("business"), "avatar");  // the first value wins
    const auto* file = form.value().File("image");
    ASSERT_NE(file, nullptr);
    // The directory part of the sent name is dropped, while its space and upper case stay.
    EXPECT_EQ(file->fileName, "My Photo.JPG");
    EXPECT_EQ(file->contentType, "image/jpeg");
    EXPECT_EQ(file->size, image.size());
    EXPECT_EQ(Content(f, *file), image);
    const auto* note = form.value().File("note");
    ASSERT_NE(note, nullptr);
    // The extended filename parameter is percent-decoded: E5 9B BE are the three UTF-8 bytes of
    // this character.
    EXPECT_EQ(note->fileName, "图.png");
    // The blank line after the headers is followed at once by the line break of the next
    // delimiter, so the content is empty, yet the part still counts as a file.
    EXPECT_EQ(note->size, 0u);
    // A part without a file name is a value and is not found among the files.
    EXPECT_EQ(form.value().File("business"), nullptr);
}

TEST(ParseMultipart, HostileBodiesFailWithAReason) {
    // Ends with a single line break. The rows add the second one where the headers are meant to be
    // complete.
    const std::string disposition = "Content-Disposition: form-data; name=\"a\"\r\n";
    // In the repeated boundary row the second "--b" is read as a header line and fails for want of
    // a colon. In the garbage row "--bogus" starts with the delimiter "--b", and the leftover
    // "ogus" makes the boundary line malformed.
    struct Case {
        const char* what;
        std::string body;
        std::string error;
    } cases[] = {
        {"empty body", "", "multipart: no boundary in the body"},
        {"no boundary at all", "just some text\r\nmore", "multipart: no boundary in the body"},
        {"other boundary", "--other\r\n" + disposition + "\r\nx\r\n--other--",
         "multipart: no boundary in the body"},
        {"repeated boundary", "--b\r\n--b\r\n" + disposition + "\r\nx\r\n--b--",
         "multipart: malformed part header"},
        {"part without headers", "--b\r\n\r\nvalue\r\n--b--", "multipart: part without headers"},
        {"header without colon", "--b\r\nnot a header\r\n\r\nx\r\n--b--",
         "multipart: malformed part header"},
        {"no form-data disposition", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--",
         "multipart: part without form-data disposition"},
        {"truncated in headers", "--b\r\n" + disposition, "multipart: unexpected end of body"},
        {"truncated in content", "--b\r\n" + disposition + "\r\nvalue without end",
         "multipart: unexpected end of body"},
        {"truncated after a delimiter", "--b\r\n" + disposition + "\r\nx\r\n--b",
         "multipart: unexpected end of body"},
        {"garbage after a delimiter", "--b\r\n" + disposition + "\r\nx\r\n--bogus\r\n",
         "multipart: malformed boundary line"},
        {"endless header line", "--b\r\n" + std::string(40000, 'h'),
         "multipart: part headers too large"},
    };
    for (const auto& c : cases) {
        auto f = BodyFile(c.body);
        auto form = zv::http::ParseMultipart(f, "b");
        // Must stop the test here, since the next line reads an error that a parsed form does not
        // have.
        ASSERT_FALSE(form.ok()) << c.what;
        EXPECT_EQ(form.error().what(), c.error) << c.what;
    }
    auto f = BodyFile("--b--");
    EXPECT_EQ(zv::http::ParseMultipart(f, "").error().what(), "multipart: missing boundary");
}

TEST(ParseMultipart, Limits) {
    std::string many;
    // Each value is one byte long, so the 70 parts fail by their number and not by the size of the
    // values.
    for (int i = 0; i < 70; ++i) {
        many += "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) +
                "\"\r\n\r\nv\r\n";
    }
    many += "--b--";
    auto f = BodyFile(many);
    EXPECT_EQ(zv::http::ParseMultipart(f, "b").error().what(), "multipart: too many parts");

    // 2 << 20 is 2,097,152 bytes in a part without a file name, which makes it a form value and
    // subject to the limit on values.
    auto big = BodyFile("--b\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n" +
                        std::string(2 << 20, 'v') + "\r\n--b--");
    EXPECT_EQ(zv::http::ParseMultipart(big, "b").error().what(),
              "multipart: form values too large");
    // The same size as a file part is only located.
    auto file =
        BodyFile("--b\r\nContent-Disposition: form-data; name=\"v\"; filename=\"x.bin\"\r\n\r\n" +
                 std::string(2 << 20, 'v') + "\r\n--b--");
    auto form = zv::http::ParseMultipart(file, "b");
    ASSERT_TRUE(form.ok());
    EXPECT_EQ(form.value().File("v")->size, 2u << 20);
}

}  // namespace
