#include "app/controllers/common/embedController/embed_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/common/embedService/embed_service.hpp"

namespace common::embedController {

// Only reads memory, and answers before the installation too: a framed chat asks it first.
zv::http::Endpoint GetEmbedSetting() {
    return endpoint::Declare("嵌入设置", common::embedService::Service,
                             &common::embedService::EmbedService::GetEmbedSetting,
                             {.nonBlocking = true});
}

}  // namespace common::embedController
