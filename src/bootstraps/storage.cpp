/*
 * Hands each section of the disk settings to its own driver: the local disk first, then Kodo, then
 * OSS.
 */
#include "bootstraps/storage.hpp"

#include "global/application.hpp"
#include "utils/storage/kodo/kodo.hpp"
#include "utils/storage/local/local.hpp"
#include "utils/storage/oss/oss.hpp"

namespace bootstraps {

void InitializeStorage() {
    const auto& disks = global::App().Config.Storage.Disks;
    storage::local::Init(disks.Local);
    storage::kodo::Init(disks.QiNiu);
    storage::oss::Init(disks.AliOss);
}

}  // namespace bootstraps
