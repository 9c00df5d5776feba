/*
 * Holds what the drivers share: key normalisation, opening files for reading, and the registry
 * that maps disk names to drivers. Init functions call Register, and Disk looks the driver up
 * later. One lock guards the map, exclusive for Register and shared for Disk.
 */
#include "utils/storage/storage.hpp"

#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "platform/net/url.hpp"

namespace storage {
namespace {

struct Registry {
    std::shared_mutex mu;
    std::unordered_map<DiskName, std::shared_ptr<const Storage>> disks;
};

Registry& TheRegistry() {
    // Built on first use, so it exists even when Register is called during static initialisation.
    static Registry r;
    return r;
}

}  // namespace

std::string NormalizeKey(std::string_view key) {
    std::string out;
    // Nothing is ever lengthened, so the input size is enough.
    out.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c == '\\') {
            out += '/';
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\v' || c == '\f' || c == '\r') continue;
        // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (c == 0xC2 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0x85) {
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(key[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(key[i + 2]) == 0xA9)) {
            // Together with the loop's own step this skips three bytes. Other characters starting
            // with E2 fall through and are copied byte by byte.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

zv::Result<OpenedFile> OpenAsReadOnly(const std::string& key) {
    int err = 0;
    OpenedFile opened{zv::io::File::Open(key, O_RDONLY, 0, err), {}};
    if (!opened.file.valid()) {
        if (err == ENOENT) return FileNotFoundErr;
        if (err == EACCES || err == EPERM) return FileNoPermissionErr;
        return zv::Error(zv::io::SysErrorText("open", key, err));
    }
    if (!opened.file.Stat(opened.info, err)) {
        return zv::Error(zv::io::SysErrorText("stat", key, err));
    }
    return opened;
}

void Register(const DiskName& name, std::shared_ptr<const Storage> disk) {
    auto& r = TheRegistry();
    std::unique_lock lk(r.mu);
    r.disks[name] = std::move(disk);
}

zv::Result<std::shared_ptr<const Storage>> Disk(const DiskName& name) {
    auto& r = TheRegistry();
    std::shared_lock lk(r.mu);
    auto it = r.disks.find(name);
    if (it == r.disks.end()) return zv::Error("storage: Unknown disk " + zv::net::Quote(name));
    // The returned copy keeps the disk alive even if Register replaces it afterwards.
    return it->second;
}

}  // namespace storage
