#pragma once
#include "platform/http/context.hpp"

namespace uploadController {

void ImageUpload(zv::http::Context& c);

}  // namespace uploadController
