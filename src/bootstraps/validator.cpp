#include "bootstraps/validator.hpp"
// Failures name fields by their JSON names: request records describe each field by that name.

#include "platform/http/binding.hpp"
#include "utils/validator/mobile.hpp"

namespace bootstraps {

void InitializeValidator() {
    zv::http::validation::RegisterRule(
        "mobile",
        [](const zv::http::FieldValue& v, std::string_view) { return utils::ValidateMobile(v); });
}

}  // namespace bootstraps
