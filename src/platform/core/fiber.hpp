#pragma once
// Stackful coroutines on the I/O loops. A request's handler runs on a fiber of its connection's
// loop, as straight code; where it waits (a statement, a Redis command, a remote call, work on
// the CPU pool) the fiber parks and the loop serves others until it is woken. The same calls
// made outside a fiber (background threads, the command line) block their thread instead.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace boost::asio {
class io_context;
}

namespace zv::core {

using FiberClock = std::chrono::steady_clock;

// Runs body on a new fiber of loop; call it on that loop's thread, outside any fiber. The body
// starts at once and goes on there after each wait. Exceptions it lets out are dropped.
void StartFiber(boost::asio::io_context& loop, std::function<void()> body);

bool InFiber();
// Before a long wait (a remote service): gives back the pages of the running fiber's stack below
// the current call, when many fibers are parked. Nothing outside a fiber.
void TrimStack();
// The loop of the running fiber; null outside one.
boost::asio::io_context* FiberLoop();
// Fibers alive in the process (running or parked).
size_t FibersAlive();

namespace detail {
struct Parking;
}

// Ends one wait: the first call wins and says why (a value above zero); later ones do nothing.
// Safe from any thread.
class Wake {
  public:
    explicit Wake(std::shared_ptr<detail::Parking> p) : parking_(std::move(p)) {}
    void operator()(int why) const;

  private:
    std::shared_ptr<detail::Parking> parking_;
};

// Parks the running fiber (outside a fiber: blocks the thread) until a Wake given to arm is
// called, or until `until`. arm runs first, before the fiber parks. Returns the Wake's value, or
// 0 when the time ran out first.
int Park(const std::function<void(const Wake&)>& arm,
         FiberClock::time_point until = FiberClock::time_point::max());

// Waits for a value handed to a callback: start gets the callback, which may be called once,
// from any thread.
template <class T>
T AwaitCallback(const std::function<void(std::function<void(T)>)>& start) {
    auto slot = std::make_shared<std::optional<T>>();
    Park([&](const Wake& wake) {
        start([slot, wake](T value) {
            *slot = std::move(value);
            wake(1);
        });
    });
    return std::move(**slot);
}

// Sleeps the fiber (or the thread) for d; false when the sleep was cut short by EndSleeps.
bool SleepFor(std::chrono::milliseconds d);
// Ends the sleeps of the fibers of the calling loop thread (a loop winding down).
void EndSleeps();

// Fibers and threads waiting for a condition guarded by the caller's mutex.
class WaitList {
  public:
    // Unlocks while waiting; false when until came first.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, FiberClock::time_point until);
    void NotifyOne();
    void NotifyAll();

  private:
    std::mutex mu_;
    std::list<std::pair<uint64_t, Wake>> waiting_;
    uint64_t last_ = 0;
};

// A mutex that may be held across a wait: a fiber that finds it taken parks (a std::mutex would
// block the loop thread, and with it the very fiber that holds it). Threads may use it too.
class FiberMutex {
  public:
    void lock();
    void unlock();

  private:
    std::mutex mu_;
    bool held_ = false;
    WaitList waiting_;
};

namespace detail {
inline constexpr size_t kLocalSlots = 8;
inline constexpr size_t kLocalBytes = 16;
// The running fiber's slots, or the thread's own outside a fiber.
struct LocalSlots {
    alignas(16) unsigned char data[kLocalSlots][kLocalBytes] = {};
    bool set[kLocalSlots] = {};
};
LocalSlots& CurrentSlots();
size_t NextLocalSlot();
}  // namespace detail

// A value of each fiber (and of each thread outside fibers), starting as initial: what a request
// in progress keeps beside its stack (its deadline, its id in the log).
template <class T>
class FiberLocal {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= detail::kLocalBytes &&
                  alignof(T) <= 16);

  public:
    explicit FiberLocal(T initial) : index_(detail::NextLocalSlot()), initial_(initial) {}
    T Get() const {
        auto& s = detail::CurrentSlots();
        if (!s.set[index_]) return initial_;
        T v;
        std::memcpy(&v, s.data[index_], sizeof(T));
        return v;
    }
    void Set(T v) const {
        auto& s = detail::CurrentSlots();
        std::memcpy(s.data[index_], &v, sizeof(T));
        s.set[index_] = true;
    }

  private:
    size_t index_;
    T initial_;
};

}  // namespace zv::core
