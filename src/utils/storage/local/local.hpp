#pragma once
// The local disk: keys are files under a root directory.
#include <memory>

#include "configuration/configuration.hpp"
#include "utils/storage/storage.hpp"

namespace storage::local {

using Config = configuration::LocalDiskConfig;

class Driver : public Storage {
  public:
    explicit Driver(Config config) : config_(std::move(config)) {}

    zv::Status Put(const std::string& key, zv::io::Reader& r, int64_t dataLength) const override;
    zv::Status PutFile(const std::string& key, const std::string& localFile) const override;
    zv::Result<std::unique_ptr<zv::io::ReadCloser>> Get(const std::string& key) const override;
    zv::Status Rename(const std::string& srcKey, const std::string& destKey) const override;
    zv::Status Copy(const std::string& srcKey, const std::string& destKey) const override;
    zv::Result<bool> Exists(const std::string& key) const override;
    zv::Result<int64_t> Size(const std::string& key) const override;
    zv::Status Delete(const std::string& key) const override;
    std::string Url(const std::string& key) const override;

    // The file of a key: the root joined with the normalised key, cleaned.
    std::string PathOf(const std::string& key) const;

  private:
    Config config_;
};

// Builds the driver, makes it the current one and registers it as "local". Never fails.
zv::Result<std::shared_ptr<const Storage>> Init(const Config& config);

// The driver of the last Init; null before.
std::shared_ptr<const Driver> Instance();

}  // namespace storage::local
