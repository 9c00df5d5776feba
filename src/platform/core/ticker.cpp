#include "platform/core/ticker.hpp"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/thread_name.hpp"

namespace zv::core {
namespace {

using Clock = std::chrono::steady_clock;

struct Chore {
    std::chrono::milliseconds interval;
    Clock::time_point next;
    std::function<void()> task;
};

// What the thread works on; it holds it, so that it outlives the Ticker when need be.
struct Chores {
    std::mutex mu;
    std::condition_variable changed;  // a chore added or removed, or the end
    std::condition_variable ran;      // a run ended
    std::map<uint64_t, Chore> byId;
    uint64_t last = 0;
    uint64_t running = 0;
    bool stopping = false;
};

void Run(const std::shared_ptr<Chores>& c) {
    NameThisThread("zv-ticker");
    std::unique_lock lk(c->mu);
    while (!c->stopping) {
        auto due = c->byId.end();
        for (auto it = c->byId.begin(); it != c->byId.end(); ++it)
            if (due == c->byId.end() || it->second.next < due->second.next) due = it;
        if (due == c->byId.end()) {
            c->changed.wait(lk);
            continue;
        }
        if (Clock::now() < due->second.next) {
            // An added or removed chore may change what is due first: look again then.
            c->changed.wait_until(lk, due->second.next);
            continue;
        }
        const uint64_t id = due->first;
        auto task = due->second.task;  // the chore may be removed while it runs
        c->running = id;
        lk.unlock();
        task();
        lk.lock();
        c->running = 0;
        if (auto it = c->byId.find(id); it != c->byId.end())
            it->second.next = Clock::now() + it->second.interval;
        c->ran.notify_all();
    }
}

}  // namespace

class Ticker {
  public:
    ~Ticker() {
        {
            std::lock_guard lk(chores_->mu);
            chores_->stopping = true;
        }
        chores_->changed.notify_one();
        if (!thread_.joinable()) return;
        // Its own last chore may have ended the last ticking: it then returns by itself.
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    uint64_t Add(std::chrono::milliseconds interval, std::function<void()> task) {
        std::lock_guard lk(chores_->mu);
        const uint64_t id = ++chores_->last;
        chores_->byId.emplace(id, Chore{interval, Clock::now() + interval, std::move(task)});
        if (!thread_.joinable()) thread_ = std::thread([c = chores_] { Run(c); });
        chores_->changed.notify_one();
        return id;
    }

    void Remove(uint64_t id) {
        std::unique_lock lk(chores_->mu);
        // A chore that ends a ticking runs on the thread: there is no other run to wait for.
        if (std::this_thread::get_id() != thread_.get_id())
            chores_->ran.wait(lk, [&] { return chores_->running != id; });
        chores_->byId.erase(id);
        chores_->changed.notify_one();
    }

  private:
    std::shared_ptr<Chores> chores_ = std::make_shared<Chores>();
    std::thread thread_;
};

namespace {

// The tickings hold it too: it goes with the last of them or at exit, whichever comes later.
std::shared_ptr<Ticker> TheTicker() {
    static const auto ticker = std::make_shared<Ticker>();
    return ticker;
}

}  // namespace

Ticking::Ticking(std::chrono::milliseconds interval, std::function<void()> task)
    : ticker_(TheTicker()), id_(ticker_->Add(interval, std::move(task))) {}

Ticking::~Ticking() {
    ticker_->Remove(id_);
}

}  // namespace zv::core
