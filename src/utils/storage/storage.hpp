#pragma once
// One interface over the disks that keep uploaded files, and the registry of disks by name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"
#include "platform/io/file.hpp"

namespace storage {

using DiskName = std::string;

inline constexpr std::string_view Local = "local";
inline constexpr std::string_view Oss = "oss";
inline constexpr std::string_view Kodo = "kodo";

// Compared by value: each driver returns these very errors for a missing file and a refusal.
inline const zv::Error FileNotFoundErr{"file not found"};
inline const zv::Error FileNoPermissionErr{"permission denied"};

// A disk. Keys are relative names with "/" as separator; every driver normalises them first.
// Drivers keep no per-call state and may be used by any number of threads.
class Storage {
  public:
    virtual ~Storage() = default;

    // Stores the stream under key; dataLength is what the stream will yield.
    virtual zv::Status Put(const std::string& key, zv::io::Reader& r, int64_t dataLength) const = 0;
    virtual zv::Status PutFile(const std::string& key, const std::string& localFile) const = 0;
    // The caller closes the stream.
    virtual zv::Result<std::unique_ptr<zv::io::ReadCloser>> Get(const std::string& key) const = 0;
    virtual zv::Status Rename(const std::string& srcKey, const std::string& destKey) const = 0;
    virtual zv::Status Copy(const std::string& srcKey, const std::string& destKey) const = 0;
    virtual zv::Result<bool> Exists(const std::string& key) const = 0;
    virtual zv::Result<int64_t> Size(const std::string& key) const = 0;
    virtual zv::Status Delete(const std::string& key) const = 0;
    // Never fails.
    virtual std::string Url(const std::string& key) const = 0;
};

// "\" becomes "/"; blanks and the line breaks LF, VT, FF, CR, NEL, LS and PS are dropped.
std::string NormalizeKey(std::string_view key);

struct OpenedFile {
    zv::io::File file;
    zv::io::FileInfo info;
};

// Opens a path for reading: FileNotFoundErr when missing, FileNoPermissionErr when refused,
// other failures as they are. The caller closes the file.
zv::Result<OpenedFile> OpenAsReadOnly(const std::string& key);

// Stores a disk under its name, replacing an earlier one.
void Register(const DiskName& name, std::shared_ptr<const Storage> disk);
// "storage: Unknown disk %q" for a name without a disk.
zv::Result<std::shared_ptr<const Storage>> Disk(const DiskName& name);

}  // namespace storage
