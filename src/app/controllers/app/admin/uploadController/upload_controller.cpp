#include "app/controllers/app/admin/uploadController/upload_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/middleware/jwt/jwt.hpp"
#include "app/services/app/admin/mediaService/media_service.hpp"

namespace uploadController {

using Upload = uploadRequest::ImageUpload;

void ImageUpload(zv::http::Context& c) {
    endpoint::Handle<Upload>(c, "图片上传成功", [&](const Upload& r) -> zv::Result<response::Json> {
        auto out = mediaService::Service.SaveImage(r, jwt::AdminId(c));
        if (!out) return out.error();
        return response::Json{{"id", out.value().Id}};
    });
}

}  // namespace uploadController
