#pragma once
// The Aliyun OSS disk: objects of one bucket, reached through the service's REST interface
// with requests signed by the access key (HMAC-SHA1 of the canonical request).
#include <memory>

#include "configuration/configuration.hpp"
#include "utils/storage/storage.hpp"

namespace storage::oss {

using Config = configuration::OssConfig;

// Lifetime of a signed URL.
inline constexpr int64_t kSignedUrlSeconds = 3600;

class Driver : public Storage {
  public:
    // The configuration is checked by Init.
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

    // The URL of a GET of the object signed to expire at the given Unix second.
    std::string SignedUrl(const std::string& key, int64_t expires) const;

  private:
    Config config_;
};

// Checks the endpoint and the bucket name, builds the driver, makes it the current one and
// registers it as "oss"; a refused configuration registers nothing.
zv::Result<std::shared_ptr<const Storage>> Init(const Config& config);

std::shared_ptr<const Driver> Instance();

}  // namespace storage::oss
