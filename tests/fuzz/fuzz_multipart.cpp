// multipart/form-data over arbitrary bodies, read from a body file as the server keeps it. Input:
// the Content-Type value, a line feed, then the body. A failure's text starts with
// "multipart: "; what is read stays within the limits; every file part lies inside the body and
// is followed there by the delimiter; binding into a record agrees with the parsed form.
#include <fcntl.h>

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "platform/http/binding.hpp"
#include "platform/http/multipart.hpp"
#include "platform/io/file.hpp"
#include "platform/log/diagnostics.hpp"

namespace {

using zv::http::Field;

struct Upload {
    std::string Title;
    int64_t Count = 0;
    bool Flag = false;
    double Ratio = 0;
    zv::http::UploadedFile File;

    // Only the file field carries a rule, so a validation failure of this record can mean just one
    // thing: no file was bound. The check after BindMultipart relies on that.
    static const zv::http::Schema<Upload>& Schema() {
        static const zv::http::Schema<Upload> schema{"fuzz.Upload",
                                                     {
                                                         Field("title", &Upload::Title),
                                                         Field("count", &Upload::Count),
                                                         Field("flag", &Upload::Flag),
                                                         Field("ratio", &Upload::Ratio),
                                                         Field("file", &Upload::File).Required(),
                                                     }};
        return schema;
    }
};

// Reads the upload back through its own reader, so the caller compares what Open() delivers and
// not just the recorded size. A failed open or read stops the run.
std::string ReadSection(const zv::http::UploadedFile& file) {
    auto reader = file.Open();
    FUZZ_CHECK(reader.ok());
    auto bytes = zv::io::ReadAll(*reader.value());
    FUZZ_CHECK(bytes.ok());
    return bytes.value();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Only the first line feed separates; later ones belong to the body. Input "a\nb\nc" gives the
    // type "a" and the body "b\nc".
    const size_t lf = input.find('\n');
    if (lf == std::string::npos) return 0;
    const std::string contentType = input.substr(0, lf);
    const std::string body = input.substr(lf + 1);
    // Must stay in scope to the end of the run: the parser, the request's bodyFile and the bound
    // upload all depend on this file, which is removed with the object.
    const auto temporary = fuzz::WriteTemporary(body);

    const std::string boundary = zv::http::MultipartBoundary(contentType);
    FUZZ_CHECK(boundary.size() <= 200);
    int err = 0;
    const auto file = zv::io::File::Open(temporary.path(), O_RDONLY, 0, err);
    FUZZ_CHECK(file.valid());
    // Small limits, so that short inputs reach them.
    const zv::http::MultipartLimits limits{4, 256, 512};
    auto form = zv::http::ParseMultipart(file, boundary, limits);
    if (!form) {
        FUZZ_CHECK(form.error().what().rfind("multipart: ", 0) == 0);
    } else {
        // The line break before the dashes belongs to the delimiter, not to the part, so a part's
        // content ends right where this text begins.
        const std::string delimiter = "\r\n--" + boundary;
        size_t valueBytes = 0;
        for (const auto& [name, value] : form.value().values) {
            FUZZ_CHECK(!name.empty());
            valueBytes += value.size();
        }
        // The limit covers all values together, not each one, and names are not counted.
        FUZZ_CHECK(valueBytes <= limits.maxValueBytes);
        FUZZ_CHECK(form.value().values.size() + form.value().files.size() <= limits.maxParts);
        for (const auto& f : form.value().files) {
            FUZZ_CHECK(!f.field.empty() && !f.fileName.empty());
            // Testing the offset first keeps the unsigned subtraction from wrapping. In a body of
            // 100 bytes, a part at offset 90 may hold at most 10.
            FUZZ_CHECK(f.offset <= body.size() && f.size <= body.size() - f.offset);
            FUZZ_CHECK(body.compare(f.offset + f.size, delimiter.size(), delimiter) == 0);
            // Together with the check above, this makes the part end at the first delimiter after
            // its start, not at a later one.
            FUZZ_CHECK(body.substr(f.offset, f.size).find(delimiter) == std::string::npos);
        }
    }

    // The same body through binding, with the default limits.
    zv::http::Request req;
    req.method = "POST";
    req.path = "/upload";
    req.headers.Set("Content-Type", contentType);
    req.bodyFile = temporary.path();
    const zv::http::Context c(std::move(req));
    Upload record;
    auto status = zv::http::BindMultipart(c, record);
    // A validation failure goes on, because the parsed form below must confirm it; any other
    // failure has only its reason to check.
    if (status && !status->IsValidation()) {
        FUZZ_CHECK(!status->text.empty());
        return 0;
    }
    auto whole = zv::http::ParseMultipart(file, boundary);
    FUZZ_CHECK(whole.ok());
    const zv::http::MultipartFile* part = whole.value().File("file");
    // Binding and parsing must agree both ways: a missing part fails the rule, and a part that is
    // present may not fail it.
    FUZZ_CHECK((part == nullptr) == (status && status->IsValidation()));
    if (part == nullptr) return 0;
    FUZZ_CHECK(record.File.fileName == part->fileName);
    FUZZ_CHECK(record.File.size == static_cast<int64_t>(part->size));
    FUZZ_CHECK(ReadSection(record.File) == body.substr(part->offset, part->size));
    return 0;
}
