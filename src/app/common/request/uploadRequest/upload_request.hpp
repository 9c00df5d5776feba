#pragma once
#include <string>

#include "platform/http/binding.hpp"

namespace uploadRequest {

// An image upload: a multipart form with the business (the folder) and the file.
struct ImageUpload {
    std::string Business;
    zv::http::UploadedFile Image;

    static const zv::http::Schema<ImageUpload>& Schema();
};

}  // namespace uploadRequest
