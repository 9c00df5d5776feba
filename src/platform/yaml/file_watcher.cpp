/*
 * Runs a thread that sleeps in poll on an inotify descriptor and an eventfd, and calls onChange_
 * when the file may have changed. It watches the directory, which shows renames and re-creation,
 * and also the resolved target, which shows writes made behind a link. The callback runs on the
 * watcher's thread, at most once for each batch of events read.
 */
#include "platform/yaml/file_watcher.hpp"

#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/thread_name.hpp"

namespace zv::yaml {
namespace {

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string DirOf(const std::string& path) {
    auto p = std::filesystem::path(path).parent_path();
    return p.empty() ? "." : p.string();
}

}  // namespace

FileWatcher::FileWatcher(std::string path, std::function<void()> onChange)
    : path_(std::move(path)), onChange_(std::move(onChange)) {
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::jthread([this](std::stop_token st) { Loop(st); });
}

FileWatcher::~FileWatcher() {
    thread_.request_stop();
    uint64_t one = 1;
    // The loop polls without a timeout, so the stop request alone would not wake it; this write
    // does. The descriptors are closed only after the join because Loop still uses them until
    // then.
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

void FileWatcher::Loop(std::stop_token stop) {
    zv::core::NameThisThread("zv-file-watch");
    if (inotify_ < 0 || wake_ < 0) {
        running_ = false;
        return;
    }
    // Directory events carry a bare file name, so "/etc/app/config.yaml" is matched as
    // "config.yaml".
    const std::string name = std::filesystem::path(path_).filename().string();
    const uint32_t dirMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
    int dirWatch = inotify_add_watch(inotify_, DirOf(path_).c_str(), dirMask);
    std::string real = RealPath(path_);
    int fileWatch = real.empty() ? -1 : inotify_add_watch(inotify_, real.c_str(), IN_CLOSE_WRITE);
    if (dirWatch < 0) {
        running_ = false;
        return;
    }
    alignas(inotify_event) char buf[8192];
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) break;
        ssize_t n = ::read(inotify_, buf, sizeof buf);
        if (n <= 0) continue;
        bool changed = false, removed = false;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            // Events vary in size: ev->len bytes of name follow each header, so the step to the
            // next one depends on both.
            p += sizeof(inotify_event) + ev->len;
            bool self = ev->wd == fileWatch;
            bool ours = ev->wd == dirWatch && ev->len > 0 && name == ev->name;
            if (self && (ev->mask & IN_CLOSE_WRITE)) changed = true;
            if (ours && (ev->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) changed = true;
            if (ours && (ev->mask & IN_CREATE)) {
                // A new regular file is left to IN_CLOSE_WRITE, when its writer has finished. A
                // new symbolic link gets no such event, so its creation already counts as the
                // change.
                struct stat st {};
                if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) changed = true;
            }
            if (ours && (ev->mask & (IN_DELETE | IN_MOVED_FROM))) removed = true;
        }
        std::string nowReal = RealPath(path_);
        // An event for another name can still move the target, as when the path leads through a
        // second link in this directory. The path is therefore resolved after each batch, and the
        // file watch follows it.
        if (!nowReal.empty() && nowReal != real) {
            changed = true;
            if (fileWatch >= 0) inotify_rm_watch(inotify_, fileWatch);
            fileWatch = inotify_add_watch(inotify_, nowReal.c_str(), IN_CLOSE_WRITE);
            real = nowReal;
        }
        if (changed && !nowReal.empty()) onChange_();
        // A removal ends the watch only if the path is still absent now; a file deleted and put
        // back at once keeps it running.
        if (removed && ::access(path_.c_str(), F_OK) != 0) break;
    }
    running_ = false;
}

}  // namespace zv::yaml
