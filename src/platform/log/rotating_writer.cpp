/*
 * Appends to one log file, moves it aside once it is full, and leaves pruning and compressing the
 * old ones to a background thread. Write holds mu_ throughout, which guards fd_ and size_ and
 * covers OpenLocked and RotateLocked. A rotation only raises millPending_ under millMu_ and wakes
 * MillLoop, which runs Mill without either lock, so slow compression does not hold up writers.
 * Mill finds its work by listing the directory, so backups left by an earlier run are handled too.
 * Where both locks are held, mu_ is taken first.
 */
#include "platform/log/rotating_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/core/thread_name.hpp"

namespace zv::log {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kDefaultMaxBytes = 100LL * 1024 * 1024;
constexpr const char* kTimeFormat = "%Y-%m-%dT%H-%M-%S";

int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct NameParts {
    fs::path dir;
    std::string prefix;  // "app-"
    std::string ext;     // ".log"
};

// "logs/app.log" gives "logs", "app-" and ".log"; a bare "app.log" gets "." as its folder, since
// an empty path cannot be listed.
NameParts SplitName(const std::string& path) {
    fs::path p(path);
    return {p.parent_path().empty() ? fs::path(".") : p.parent_path(), p.stem().string() + "-",
            p.extension().string()};
}

// Parses the time stamp of a backup name; -1 when the name is not one of our backups.
int64_t BackupTime(const NameParts& parts, const std::string& name) {
    std::string middle;
    if (name.size() <= parts.prefix.size() || name.compare(0, parts.prefix.size(), parts.prefix))
        return -1;
    std::string rest = name.substr(parts.prefix.size());
    // The compressed form is tried first: with a log name that has no extension the second suffix
    // is empty and would match any ending, ".gz" included.
    for (const std::string& suffix : {parts.ext + ".gz", parts.ext}) {
        if (rest.size() > suffix.size() &&
            rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
            middle = rest.substr(0, rest.size() - suffix.size());
            break;
        }
    }
    // 2024-01-31T08-15-02.123
    if (middle.size() != 23 || middle[19] != '.') return -1;
    std::tm tm{};
    const char* end = strptime(middle.c_str(), kTimeFormat, &tm);
    if (end == nullptr || *end != '.') return -1;
    int millis = 0;
    for (int i = 20; i < 23; ++i) {
        if (middle[i] < '0' || middle[i] > '9') return -1;
        millis = millis * 10 + (middle[i] - '0');
    }
    // The stamp is UTC, so timegm undoes gmtime_r: 2024-01-31T08-15-02.123 gives 1706688902 * 1000
    // + 123 = 1706688902123.
    return static_cast<int64_t>(timegm(&tm)) * 1000 + millis;
}

// Writes under a .gz.tmp name and renames it when finished, so a half-written archive does not
// carry the .gz name; Mill relies on this when it deletes the plain copy beside an archive. The
// temporary name does not parse as a backup.
Status GzipFile(const fs::path& src) {
    fs::path dst = src;
    dst += ".gz";
    fs::path tmp = dst;
    tmp += ".tmp";
    std::ifstream in(src, std::ios::binary);
    if (!in) return Error("open " + src.string() + " for compression failed");
    gzFile out = gzopen(tmp.c_str(), "wb");
    if (out == nullptr) return Error("create " + tmp.string() + " failed");
    std::vector<char> buf(1 << 16);
    bool ok = true;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto n = in.gcount();
        if (n > 0 && gzwrite(out, buf.data(), static_cast<unsigned>(n)) != n) {
            ok = false;
            break;
        }
    }
    // Closing flushes the last compressed data, so a full disk may show only here.
    if (gzclose(out) != Z_OK) ok = false;
    std::error_code ec;
    if (!ok) {
        fs::remove(tmp, ec);
        return Error("compress " + src.string() + " failed");
    }
    fs::rename(tmp, dst, ec);
    if (ec) return Error(ec.message());
    fs::remove(src, ec);
    return {};
}

}  // namespace

RotatingWriter::RotatingWriter(Options options) : options_(std::move(options)) {
    if (options_.maxSizeBytes <= 0) options_.maxSizeBytes = kDefaultMaxBytes;
}

// A pass already running is not cut short, so destruction waits for it; a pending one that has not
// begun is dropped.
RotatingWriter::~RotatingWriter() {
    mill_.request_stop();
    millCv_.notify_all();
    if (mill_.joinable()) mill_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string RotatingWriter::BackupName(const std::string& path, int64_t unixMillis) {
    NameParts parts = SplitName(path);
    std::time_t secs = static_cast<std::time_t>(unixMillis / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, kTimeFormat, &tm);
    char millis[8];
    // Zero padding keeps the name at the fixed length BackupTime expects: 7 ms becomes ".007".
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(unixMillis % 1000));
    return (parts.dir / (parts.prefix + stamp + millis + parts.ext)).string();
}

Status RotatingWriter::OpenLocked() {
    std::error_code ec;
    fs::path p(options_.path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    fd_ = ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return Error("open " + options_.path + ": " + std::strerror(errno));
    struct stat st {};
    // Counting goes on from the length of an existing file, so a restart does not reset the limit.
    size_ = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    return {};
}

Status RotatingWriter::RotateLocked() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the file closed, so that if a later step fails the next Write opens it again.
        fd_ = -1;
    }
    std::error_code ec;
    if (fs::exists(options_.path, ec)) {
        // Rotations within one millisecond would share a name and the later one would replace
        // the earlier backup: take the next free millisecond instead.
        int64_t stamp = NowMillis();
        std::string backup = BackupName(options_.path, stamp);
        // The .gz name counts as well, because the plain file is removed once it is compressed.
        while (fs::exists(backup, ec) || fs::exists(backup + ".gz", ec)) {
            backup = BackupName(options_.path, ++stamp);
        }
        fs::rename(options_.path, backup, ec);
        if (ec) return Error("rotate " + options_.path + ": " + ec.message());
    }
    if (auto err = OpenLocked(); !err.ok()) return err;
    {
        std::lock_guard lk(millMu_);
        millPending_ = true;
        // Started by the first rotation: most processes never rotate, and keep no thread for it.
        if (!mill_.joinable()) mill_ = std::jthread([this](std::stop_token st) { MillLoop(st); });
    }
    millCv_.notify_all();
    return {};
}

Status RotatingWriter::Write(std::string_view data) {
    std::lock_guard lk(mu_);
    auto len = static_cast<int64_t>(data.size());
    if (len > options_.maxSizeBytes) {
        return Error("write length " + std::to_string(len) + " exceeds maximum file size " +
                     std::to_string(options_.maxSizeBytes));
    }
    if (fd_ < 0) {
        if (auto err = OpenLocked(); !err.ok()) return err;
    }
    // A write that fills the file exactly still fits: with a limit of 100 and 90 used, 10 bytes
    // stay and 11 rotate.
    if (size_ + len > options_.maxSizeBytes) {
        if (auto err = RotateLocked(); !err.ok()) return err;
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // May take only part of the data, so the loop goes on from there; size_ grows by what
        // landed, even if a later piece fails.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(std::string("write ") + options_.path + ": " + std::strerror(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
        size_ += n;
    }
    return {};
}

void RotatingWriter::MillLoop(std::stop_token stop) {
    zv::core::NameThisThread("zv-log-gzip");
    std::unique_lock lk(millMu_);
    while (true) {
        millCv_.wait(lk, stop, [this] { return millPending_; });
        if (stop.stop_requested()) return;
        millPending_ = false;
        // Tells WaitIdle that work is still under way while the lock is released. A rotation can
        // set millPending_ meanwhile; several of them lead to one further pass.
        millBusy_ = true;
        lk.unlock();
        Mill();
        lk.lock();
        millBusy_ = false;
        millCv_.notify_all();
    }
}

void RotatingWriter::WaitIdle() {
    std::unique_lock lk(millMu_);
    millCv_.wait(lk, [this] { return !millPending_ && !millBusy_; });
}

// Retention first (newest MaxBackups, younger than MaxAge), then compression of what is left.
void RotatingWriter::Mill() {
    NameParts parts = SplitName(options_.path);
    std::map<int64_t, std::vector<fs::path>, std::greater<>> byTime;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(parts.dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        int64_t t = BackupTime(parts, entry.path().filename().string());
        if (t >= 0) byTime[t].push_back(entry.path());
    }
    int64_t cutoff = options_.maxAgeDays > 0
                         ? NowMillis() - static_cast<int64_t>(options_.maxAgeDays) * 86400000
                         : INT64_MIN;
    int kept = 0;
    std::vector<fs::path> remaining;
    for (auto& [t, files] : byTime) {
        // Newest first, counted per time stamp, so a plain file and its .gz count as one. With
        // maxBackups 2, no age limit and stamps 30, 20 and 10, the first two stay and 10 goes.
        bool keep = t >= cutoff && (options_.maxBackups <= 0 || kept < options_.maxBackups);
        if (keep) {
            ++kept;
            remaining.insert(remaining.end(), files.begin(), files.end());
        } else {
            for (const auto& f : files) fs::remove(f, ec);
        }
    }
    if (!options_.compress) return;
    for (const auto& f : remaining) {
        if (f.extension() == ".gz") continue;
        fs::path gz = f;
        gz += ".gz";
        if (fs::exists(gz, ec)) {
            fs::remove(f, ec);
            continue;
        }
        if (auto err = GzipFile(f); !err.ok())
            std::fprintf(stderr, "%s\n", err.error().what().c_str());
    }
}

}  // namespace zv::log
