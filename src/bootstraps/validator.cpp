#include "bootstraps/validator.hpp"

#include "platform/http/binding.hpp"
#include "utils/validator/mobile.hpp"

namespace bootstraps {

void InitializeValidator() {
    zv::http::validation::RegisterRule(
        "mobile", [](const zv::http::FieldValue& v, std::string_view) {
            return utils::ValidateMobile(v);
        });
    zv::http::validation::UseJsonFieldNames(true);
}

}  // namespace bootstraps
