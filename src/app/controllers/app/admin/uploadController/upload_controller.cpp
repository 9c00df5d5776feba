#include "app/controllers/app/admin/uploadController/upload_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/mediaService/media_service.hpp"

namespace admin::uploadController {

// The body goes to a file under the upload limit; the thumbnail is made on the worker.
zv::http::Endpoint ImageUpload() {
    return endpoint::Declare("图片上传成功", admin::mediaService::Service,
                             &admin::mediaService::MediaService::SaveImage, {.bodyToFile = true});
}

}  // namespace admin::uploadController
