#pragma once
// The Qiniu Kodo disk: objects of one bucket. Uploads are form uploads with an upload token,
// object management goes through the service's management interface with QBox-signed
// requests, downloads through the bucket's domain. The service hosts of the bucket's region
// come from the service's region query.
#include <memory>
#include <mutex>
#include <string>

#include "configuration/configuration.hpp"
#include "utils/storage/storage.hpp"

namespace storage::kodo {

using Config = configuration::KodoConfig;

inline constexpr int64_t kSignedUrlSeconds = 3600;
inline constexpr int64_t kUploadTokenSeconds = 3600;

// Where the region query is asked (host and optional port, no scheme).
struct ServiceHosts {
    std::string query = "uc.qbox.me";
};

class Driver : public Storage {
  public:
    explicit Driver(Config config, ServiceHosts hosts = {})
        : config_(std::move(config)), hosts_(std::move(hosts)) {}

    zv::Status Put(const std::string& key, zv::io::Reader& r, int64_t dataLength) const override;
    zv::Status PutFile(const std::string& key, const std::string& localFile) const override;
    zv::Result<std::unique_ptr<zv::io::ReadCloser>> Get(const std::string& key) const override;
    zv::Status Rename(const std::string& srcKey, const std::string& destKey) const override;
    zv::Status Copy(const std::string& srcKey, const std::string& destKey) const override;
    zv::Result<bool> Exists(const std::string& key) const override;
    zv::Result<int64_t> Size(const std::string& key) const override;
    zv::Status Delete(const std::string& key) const override;
    std::string Url(const std::string& key) const override;

    // A token for uploads into the bucket, valid kUploadTokenSeconds.
    std::string UploadToken() const;
    // The private download URL of a key, valid until the given Unix second.
    std::string PrivateUrl(const std::string& key, int64_t deadline) const;

  private:
    struct Region {
        std::string up;  // upload host
        std::string rs;  // management host
        int64_t expiresAt = 0;
    };
    zv::Result<Region> RegionHosts() const;
    zv::Result<std::string> Manage(const std::string& path) const;
    struct Stat {
        int64_t size = 0;
    };
    zv::Result<Stat> StatObject(const std::string& key) const;
    zv::Status Upload(const std::string& key, zv::io::Reader& r, int64_t size) const;
    std::string Scheme() const { return config_.IsSsl ? "https://" : "http://"; }
    std::string PublicUrl(const std::string& normalizedKey) const;

    Config config_;
    ServiceHosts hosts_;
    mutable std::mutex regionMu_;
    mutable Region region_;
};

// Builds the driver, makes it the current one and registers it as "kodo". Never fails.
zv::Result<std::shared_ptr<const Storage>> Init(const Config& config);

std::shared_ptr<const Driver> Instance();

}  // namespace storage::kodo
