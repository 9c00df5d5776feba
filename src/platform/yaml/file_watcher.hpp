#pragma once
// Watches one file with inotify: calls back when it is written, replaced by a rename, or when
// a symbolic link in its path comes to point elsewhere; ends when the file is removed.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zv::yaml {

class FileWatcher {
public:
    FileWatcher(std::string path, std::function<void()> onChange);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    bool Running() const { return running_.load(); }

private:
    void Loop(std::stop_token stop);

    std::string path_;
    std::function<void()> onChange_;
    int inotify_ = -1;
    int wake_ = -1;
    std::atomic<bool> running_{true};
    std::jthread thread_;
};

}  // namespace zv::yaml
