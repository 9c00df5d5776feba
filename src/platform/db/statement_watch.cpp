/*
 * Cuts off statements that outlive their deadline by shutting down their sockets from one
 * background thread. A Guard registers the socket and gets an id; Finish takes the entry out and
 * learns whether the thread expired it first. The map, the nearest deadline and the wake flag are
 * shared under one mutex. The file also holds a per-thread deadline override, restored when its
 * scope ends.
 */
#include "platform/db/statement_watch.hpp"

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace zv::db {
namespace {

using Clock = StatementWatch::Clock;

class Watcher {
  public:
    static Watcher& Get() {
        static Watcher watcher;
        return watcher;
    }

    uint64_t Add(int fd, Clock::time_point deadline) {
        std::lock_guard lk(mu_);
        uint64_t id = ++next_;
        running_.emplace(id, Entry{fd, deadline, false});
        // The thread is woken only for a deadline nearer than the one it sleeps towards; later
        // ones are found by its next scan.
        if (deadline < soonest_) {
            soonest_ = deadline;
            changed_ = true;
            cv_.notify_one();
        }
        return id;
    }
    // The shutdown runs under the same mutex, so the watcher leaves the descriptor alone once this
    // returns. Close the socket only after that, or a reused number could be shut down.
    bool Remove(uint64_t id) {
        std::lock_guard lk(mu_);
        auto it = running_.find(id);
        if (it == running_.end()) return false;
        bool expired = it->second.expired;
        running_.erase(it);
        return expired;
    }

  private:
    struct Entry {
        int fd;
        Clock::time_point deadline;
        bool expired;
    };

    Watcher() : thread_([this](std::stop_token st) { Loop(st); }) {}
    ~Watcher() {
        thread_.request_stop();
        cv_.notify_all();
    }

    void Loop(std::stop_token stop) {
        std::unique_lock lk(mu_);
        while (!stop.stop_requested()) {
            if (running_.empty()) {
                cv_.wait(lk, stop, [this] { return !running_.empty(); });
            } else {
                cv_.wait_until(lk, stop, soonest_, [this] { return changed_; });
            }
            changed_ = false;
            const auto now = Clock::now();
            soonest_ = Clock::time_point::max();
            for (auto& [id, e] : running_) {
                // Expired entries stay until Remove so that Finish can report them.
                if (e.expired) continue;
                if (e.deadline <= now) {
                    e.expired = true;
                    ::shutdown(e.fd, SHUT_RDWR);  // the blocked read returns at once
                } else if (e.deadline < soonest_) {
                    soonest_ = e.deadline;
                }
            }
        }
    }

    std::mutex mu_;
    std::condition_variable_any cv_;
    std::unordered_map<uint64_t, Entry> running_;
    uint64_t next_ = 0;
    Clock::time_point soonest_ = Clock::time_point::max();
    bool changed_ = false;
    // Declared last, so the thread starts after the members it uses exist and is joined before
    // they are destroyed.
    std::jthread thread_;
};

thread_local std::chrono::milliseconds threadDeadline{-1};

}  // namespace

StatementWatch::Guard::Guard(int fd, std::chrono::milliseconds deadline) {
    // Ids start at 1, which leaves 0 to mean that nothing is watched.
    if (deadline.count() > 0 && fd >= 0) id_ = Watcher::Get().Add(fd, Clock::now() + deadline);
}

StatementWatch::Guard::~Guard() {
    Finish();
}

bool StatementWatch::Guard::Finish() {
    if (id_ == 0) return false;
    // Clearing the id first makes a second Finish, such as the destructor's, return false.
    return Watcher::Get().Remove(std::exchange(id_, 0));
}

StatementDeadline::StatementDeadline(std::chrono::milliseconds deadline) : saved_(threadDeadline) {
    threadDeadline = deadline;
}

StatementDeadline::~StatementDeadline() {
    threadDeadline = saved_;
}

std::chrono::milliseconds StatementDeadline::Or(std::chrono::milliseconds fallback) {
    return threadDeadline.count() >= 0 ? threadDeadline : fallback;
}

}  // namespace zv::db
