#pragma once
// A check whose result is shared by everyone who asks within maxAge of its start. One caller at a
// time runs it; whoever asks meanwhile is called back with its result from the thread that ran
// it, so a waiting caller holds no thread.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zv::core {

template <class T>
class SharedCheck {
  public:
    using Clock = std::chrono::steady_clock;
    using Deliver = std::function<void(const T&)>;

    // whenThrown is the result of a check that throws.
    SharedCheck(Clock::duration maxAge, std::function<T()> check, T whenThrown)
        : maxAge_(maxAge), check_(std::move(check)), whenThrown_(std::move(whenThrown)) {}
    SharedCheck(const SharedCheck&) = delete;
    SharedCheck& operator=(const SharedCheck&) = delete;

    // Calls deliver once with a result: at once when one started within maxAge, else after the
    // check in flight, else after the check that this call runs on its own thread.
    void Get(Deliver deliver) {
        std::unique_lock lk(mu_);
        const auto now = Clock::now();
        if (result_ && now - startedAt_ < maxAge_) {
            T result = *result_;
            lk.unlock();
            deliver(result);
            return;
        }
        waiting_.push_back(std::move(deliver));
        if (running_) return;
        running_ = true;
        lk.unlock();
        Run(now);
    }

  private:
    void Run(Clock::time_point startedAt) {
        T result = whenThrown_;
        try {
            result = check_();
        } catch (...) {
        }
        std::vector<Deliver> waiting;
        {
            std::lock_guard lk(mu_);
            result_ = result;
            startedAt_ = startedAt;
            running_ = false;
            waiting.swap(waiting_);
        }
        for (auto& deliver : waiting) deliver(result);
    }

    const Clock::duration maxAge_;
    const std::function<T()> check_;
    const T whenThrown_;
    std::mutex mu_;
    bool running_ = false;
    std::optional<T> result_;
    Clock::time_point startedAt_{};
    std::vector<Deliver> waiting_;
};

}  // namespace zv::core
