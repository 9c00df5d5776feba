/*
 * Describes the image upload form for binding: both of its fields are required, with their own
 * error texts.
 */
#include "app/common/request/uploadRequest/upload_request.hpp"

namespace uploadRequest {

const zv::http::Schema<ImageUpload>& ImageUpload::Schema() {
    using R = ImageUpload;
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const zv::http::Schema<R> s{
        "ImageUpload",
        {
            zv::http::Field("business", &R::Business).Required("业务类型不能为空"),
            zv::http::Field("image", &R::Image).Required("请上传图片"),
        }};
    return s;
}

}  // namespace uploadRequest
