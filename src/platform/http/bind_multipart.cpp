/*
 * Fills record fields from a multipart body that lies in a file on disk, and reopens single file
 * parts later. ReadMultipart parses the body file and copies text parts into scalar slots, while a
 * file part yields only its name, type and byte range, so its content stays where it is until Open
 * streams that range.
 */
#include <fcntl.h>

#include "platform/http/binding.hpp"
#include "platform/http/multipart.hpp"

namespace zv::http {

Result<std::unique_ptr<io::ReadCloser>> UploadedFile::Open() const {
    auto section = io::FileSection::Open(path, offset, static_cast<uint64_t>(size));
    if (!section) return section.error();
    return std::unique_ptr<io::ReadCloser>(std::move(section.value()));
}

namespace detail {

bool IsMultipart(std::string_view contentType) {
    return !MultipartBoundary(contentType).empty();
}

std::optional<std::string> ReadMultipart(const Context& c, const std::vector<NamedSlot>& slots) {
    const std::string& path = c.Req().bodyFile;
    if (path.empty()) return "multipart: no body";
    int err = 0;
    auto body = io::File::Open(path, O_RDONLY, 0, err);
    if (!body.valid()) return io::SysErrorText("open", path, err);
    auto form = ParseMultipart(body, MultipartBoundary(c.GetHeader("Content-Type")));
    if (!form) return form.error().what();
    for (const auto& [name, slot] : slots) {
        if (auto* const* file = std::get_if<UploadedFile*>(&slot)) {
            // A name without a file part leaves the field untouched, and a text part of that name
            // is not tried instead.
            if (const MultipartFile* part = form.value().File(name)) {
                **file = UploadedFile{part->fileName, part->contentType,
                                      static_cast<int64_t>(part->size), path, part->offset};
            }
            continue;
        }
        const std::string* value = form.value().Value(name);
        if (value != nullptr && !AssignText(slot, *value)) {
            return "invalid value for " + std::string(name);
        }
    }
    return std::nullopt;
}

}  // namespace detail
}  // namespace zv::http
