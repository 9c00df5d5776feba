#include "platform/core/fiber.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/fiber.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define ZV_TELL_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define ZV_TELL_TSAN 1
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace zv::core {
namespace {

namespace asio = boost::asio;
namespace ctx = boost::context;

// Room for the deepest walk a request may make (JSON nests up to 512 levels); only the pages a
// fiber touches take memory.
constexpr size_t kStackBytes = 1 << 20;
constexpr size_t kKeptStacks = 64;  // per loop thread, for the next fibers
// With this many fibers alive, one that starts a long wait gives back the stack pages its deeper
// calls touched before (a thousand parked requests would otherwise keep them all).
constexpr size_t kTrimAbove = 512;

// Stacks with a guard page below them, kept for reuse by the thread that freed them: fibers
// start and end on their loop's thread, so a busy loop stops mapping stacks at all.
class StackCache {
  public:
    ~StackCache() {
        for (auto& s : free_) Unmap(s);
    }
    ctx::stack_context Take() {
        if (!free_.empty()) {
            auto s = free_.back();
            free_.pop_back();
            return s;
        }
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t total = kStackBytes + page;
        void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        ::mprotect(base, page, PROT_NONE);
        ctx::stack_context s{};
        s.size = kStackBytes;
        s.sp = static_cast<char*>(base) + total;
        return s;
    }
    void Give(ctx::stack_context s) {
        if (free_.size() < kKeptStacks) {
            free_.push_back(s);
        } else {
            Unmap(s);
        }
    }

  private:
    static void Unmap(const ctx::stack_context& s) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        ::munmap(static_cast<char*>(s.sp) - s.size - page, s.size + page);
    }
    std::vector<ctx::stack_context> free_;
};

thread_local StackCache stacks;
thread_local ctx::stack_context lastTaken{};  // the stack of the fiber being made

struct CachedStack {
    ctx::stack_context allocate() { return lastTaken = stacks.Take(); }
    void deallocate(ctx::stack_context& s) noexcept { stacks.Give(s); }
};

std::atomic<size_t> alive{0};
std::atomic<size_t> slotsTaken{0};

}  // namespace

namespace detail {

struct Fiber : std::enable_shared_from_this<Fiber> {
    asio::io_context* loop = nullptr;
    std::function<void()> body;
    ctx::fiber self;  // where the fiber goes on
    ctx::fiber back;  // the loop that resumed it
    LocalSlots locals;
    char* stackLow = nullptr;  // the lowest address of its stack
#if ZV_TELL_ASAN
    // AddressSanitizer is told of each switch, so it knows which stack is in use.
    const void* loopBottom = nullptr;
    size_t loopSize = 0;
#endif
#if ZV_TELL_TSAN
    // ThreadSanitizer keeps what it knows per fiber, and orders each switch.
    void* tsanSelf = __tsan_create_fiber(0);
    void* tsanBack = nullptr;  // the loop's, while the fiber runs
#endif
    Fiber() {
        alive.fetch_add(1, std::memory_order_relaxed);
    }
    ~Fiber() {
#if ZV_TELL_TSAN
        __tsan_destroy_fiber(tsanSelf);
#endif
        alive.fetch_sub(1, std::memory_order_relaxed);
    }
};

namespace {
thread_local Fiber* running = nullptr;
thread_local LocalSlots threadSlots;

// Runs f until it parks or ends; on f's loop thread.
void Enter(const std::shared_ptr<Fiber>& f) {
    Fiber* saved = running;
    running = f.get();
#if ZV_TELL_ASAN
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f->stackLow, kStackBytes);
#endif
#if ZV_TELL_TSAN
    f->tsanBack = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(f->tsanSelf, 0);
#endif
    f->self = std::move(f->self).resume();
#if ZV_TELL_ASAN
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    running = saved;
}

// Back to the loop until woken; on the running fiber.
void Leave() {
    Fiber* f = running;
#if ZV_TELL_ASAN
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f->loopBottom, f->loopSize);
#endif
#if ZV_TELL_TSAN
    __tsan_switch_to_fiber(f->tsanBack, 0);
#endif
    f->back = std::move(f->back).resume();
#if ZV_TELL_ASAN
    __sanitizer_finish_switch_fiber(fake, &f->loopBottom, &f->loopSize);
#endif
}
}  // namespace

struct Parking {
    std::atomic<bool> woken{false};
    int why = 0;
    std::shared_ptr<Fiber> fiber;  // null: a thread waits on cv
    std::mutex mu;
    bool told = false;  // a thread's: why is set
    std::condition_variable cv;
};

LocalSlots& CurrentSlots() {
    return running != nullptr ? running->locals : threadSlots;
}

size_t NextLocalSlot() {
    size_t n = slotsTaken.fetch_add(1);
    if (n >= kLocalSlots) std::terminate();  // a handful are declared, all at start
    return n;
}

}  // namespace detail

using detail::Fiber;

void StartFiber(asio::io_context& loop, std::function<void()> body) {
    auto f = std::make_shared<Fiber>();
    f->loop = &loop;
    f->body = std::move(body);
    Fiber* raw = f.get();
    f->self = ctx::fiber(std::allocator_arg, CachedStack{}, [raw](ctx::fiber&& back) {
#if ZV_TELL_ASAN
        __sanitizer_finish_switch_fiber(nullptr, &raw->loopBottom, &raw->loopSize);
#endif
        raw->back = std::move(back);
        try {
            raw->body();
        } catch (const ctx::detail::forced_unwind&) {
            throw;  // a parked fiber destroyed at exit unwinds its stack
        } catch (...) {
        }
        raw->body = nullptr;  // what it holds goes while its stack is still there
#if ZV_TELL_ASAN
        __sanitizer_start_switch_fiber(nullptr, raw->loopBottom, raw->loopSize);
#endif
#if ZV_TELL_TSAN
        __tsan_switch_to_fiber(raw->tsanBack, 0);
#endif
        return std::move(raw->back);
    });
    f->stackLow = static_cast<char*>(lastTaken.sp) - lastTaken.size;
    detail::Enter(f);
}

void TrimStack() {
    Fiber* f = detail::running;
    if (f == nullptr || alive.load(std::memory_order_relaxed) < kTrimAbove) return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    char here = 0;
    // Everything below this frame's page is unused now; the wait itself touches a page again
    // at most.
    const uintptr_t end = reinterpret_cast<uintptr_t>(&here) & ~(page - 1);
    const auto low = reinterpret_cast<uintptr_t>(f->stackLow);
    if (end > low) ::madvise(f->stackLow, end - low, MADV_DONTNEED);
}

bool InFiber() {
    return detail::running != nullptr;
}

asio::io_context* FiberLoop() {
    return detail::running != nullptr ? detail::running->loop : nullptr;
}

size_t FibersAlive() {
    return alive.load(std::memory_order_relaxed);
}

void Wake::operator()(int why) const {
    auto& p = *parking_;
    if (p.woken.exchange(true, std::memory_order_acq_rel)) return;
    if (p.fiber) {
        p.why = why;
        // Posted even from the loop's own thread: the fiber may not have parked yet.
        asio::post(*p.fiber->loop, [f = p.fiber] { detail::Enter(f); });
        return;
    }
    {
        std::lock_guard lock(p.mu);
        p.why = why;
        p.told = true;
    }
    p.cv.notify_one();
}

int Park(const std::function<void(const Wake&)>& arm, FiberClock::time_point until) {
    auto parking = std::make_shared<detail::Parking>();
    Fiber* f = detail::running;
    if (f == nullptr) {
        arm(Wake(parking));
        std::unique_lock lock(parking->mu);
        auto told = [&] { return parking->told; };
        if (until == FiberClock::time_point::max()) {
            parking->cv.wait(lock, told);
        } else if (!parking->cv.wait_until(lock, until, told)) {
            lock.unlock();
            Wake{parking}(0);
            lock.lock();
            parking->cv.wait(lock, told);  // by this wake, or by the one that came first
        }
        return parking->why;
    }
    parking->fiber = f->shared_from_this();
    // The loop runs on while a fiber of its waits, whoever wakes it: it ends only once none is
    // left parked, at exit too.
    auto owed = asio::make_work_guard(*f->loop);
    Wake wake(parking);
    std::optional<asio::steady_timer> timer;
    if (until != FiberClock::time_point::max()) {
        timer.emplace(*f->loop, until);
        timer->async_wait([wake](const boost::system::error_code&) { wake(0); });
    }
    arm(wake);
    detail::Leave();
    return parking->why;  // the timer, if still set, goes with this frame; its wake is spent
}

namespace {
// The fibers of this loop's thread that sleep, so that a loop winding down can end their sleeps.
thread_local std::list<Wake> sleeping;
}  // namespace

bool SleepFor(std::chrono::milliseconds d) {
    if (!InFiber()) {
        std::this_thread::sleep_for(d);
        return true;
    }
    std::list<Wake>::iterator mine;
    const int why = Park([&](const Wake& wake) { mine = sleeping.insert(sleeping.end(), wake); },
                         FiberClock::now() + d);
    sleeping.erase(mine);
    return why == 0;
}

void EndSleeps() {
    for (const auto& wake : sleeping) wake(1);
}

bool WaitList::WaitUntil(std::unique_lock<std::mutex>& lock, FiberClock::time_point until) {
    uint64_t mine = 0;
    const int why = Park(
        [&](const Wake& wake) {
            {
                std::lock_guard own(mu_);
                mine = ++last_;
                waiting_.emplace_back(mine, wake);
            }
            lock.unlock();
        },
        until);
    if (why == 0) {
        std::lock_guard own(mu_);
        // Timed out: still listed, unless a notify took it meanwhile and was spent on a waiter
        // that no longer waits; that one is passed on.
        auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [&](const auto& w) { return w.first == mine; });
        if (it != waiting_.end()) {
            waiting_.erase(it);
        } else if (!waiting_.empty()) {
            waiting_.front().second(1);
            waiting_.pop_front();
        }
    }
    lock.lock();
    return why != 0;
}

void WaitList::NotifyOne() {
    std::lock_guard own(mu_);
    if (waiting_.empty()) return;
    waiting_.front().second(1);
    waiting_.pop_front();
}

void WaitList::NotifyAll() {
    std::lock_guard own(mu_);
    for (auto& w : waiting_) w.second(1);
    waiting_.clear();
}

void FiberMutex::lock() {
    std::unique_lock lock(mu_);
    while (held_) waiting_.WaitUntil(lock, FiberClock::time_point::max());
    held_ = true;
}

void FiberMutex::unlock() {
    {
        std::lock_guard lock(mu_);
        held_ = false;
    }
    waiting_.NotifyOne();
}

}  // namespace zv::core
