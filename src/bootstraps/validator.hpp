#pragma once

namespace bootstraps {

// Registers the mobile rule and names fields in failures by their JSON names.
void InitializeValidator();

}  // namespace bootstraps
