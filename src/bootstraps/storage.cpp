#include "bootstraps/storage.hpp"

#include "global/application.hpp"
#include "utils/storage/local/local.hpp"

namespace bootstraps {

void InitializeStorage() {
    const auto& disks = global::App().Config.Storage.Disks;
    storage::local::Init(disks.Local);
}

}  // namespace bootstraps
