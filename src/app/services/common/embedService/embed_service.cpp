/*
 * Answers with the embedding origins taken from the deployment configuration and describes their
 * JSON form.
 */
#include "app/services/common/embedService/embed_service.hpp"

#include "configuration/deployment.hpp"

namespace common::embedService {

// Built on the first call and then shared; the argument only selects the overload.
const zv::json::Fields<EmbedSetting>& JsonOf(const EmbedSetting&) {
    static const auto fields = zv::json::Fields<EmbedSetting>().Field(
        "origins", &EmbedSetting::Origins,
        "the sites that may frame the chat and exchange messages with it (ZV_EMBED_ORIGINS)");
    return fields;
}

EmbedSetting EmbedService::GetEmbedSetting() const {
    return {configuration::Env().EmbedOrigins};
}

}  // namespace common::embedService
