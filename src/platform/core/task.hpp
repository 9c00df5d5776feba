#pragma once
// A coroutine that produces one value: zv::Task<T>. It starts when awaited (or when Start hands
// it a callback), runs on whatever thread resumes it, and hands its value or its exception to
// the one that waits for it. An operation that waits on the network is written as straight code
// with co_await, and holds no thread while it waits: only its frame.
#include <coroutine>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <utility>
#include <variant>

namespace zv {

template <class T>
class Task;

namespace detail {

template <class T>
struct TaskPromise {
    std::variant<std::monostate, T, std::exception_ptr> outcome;
    std::coroutine_handle<> continuation;      // the coroutine awaiting this one
    std::function<void(TaskPromise&)> onDone;  // or the callback of Start

    Task<T> get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> h) noexcept {
            auto& p = h.promise();
            if (p.continuation) return p.continuation;
            if (p.onDone) {
                auto done = std::move(p.onDone);
                done(p);  // destroys the frame
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    template <class V>
    void return_value(V&& v) {
        outcome.template emplace<1>(std::forward<V>(v));
    }
    void unhandled_exception() { outcome.template emplace<2>(std::current_exception()); }

    T Take() {
        if (outcome.index() == 2) std::rethrow_exception(std::get<2>(outcome));
        return std::move(std::get<1>(outcome));
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_) h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    // Awaiting a task runs it; the awaiting coroutine goes on with its value.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        h_.promise().continuation = awaiting;
        return h_;
    }
    T await_resume() { return h_.promise().Take(); }

    // Runs the task without a coroutine waiting for it: done gets its value, or the exception it
    // ended with, on the thread that finished it (possibly this one, before Start returns).
    friend void Start(Task task, std::function<void(std::variant<T, std::exception_ptr>)> done) {
        auto h = std::exchange(task.h_, {});
        h.promise().onDone = [h, done = std::move(done)](detail::TaskPromise<T>& p) {
            std::variant<T, std::exception_ptr> out = [&]() -> std::variant<T, std::exception_ptr> {
                if (p.outcome.index() == 2) return std::get<2>(p.outcome);
                return std::move(std::get<1>(p.outcome));
            }();
            h.destroy();
            done(std::move(out));
        };
        h.resume();
    }

  private:
    friend struct detail::TaskPromise<T>;
    explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

// Bridges a callback-style operation into an awaitable: start(resume) begins the operation,
// which must call resume(value) exactly once, from any thread, after start has returned or not.
template <class T, class Begin>
class Callback {
  public:
    explicit Callback(Begin begin) : begin_(std::move(begin)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        begin_([this, h](T value) {
            value_.emplace(std::move(value));
            h.resume();
        });
    }
    T await_resume() { return std::move(*value_); }

  private:
    Begin begin_;
    std::optional<T> value_;
};

template <class T, class Begin>
Callback<T, Begin> Await(Begin begin) {
    return Callback<T, Begin>(std::move(begin));
}

// Runs a task to its end, blocking the calling thread: for tests and tools, never on a thread
// that the task's waits need.
template <class T>
T Wait(Task<T> task) {
    std::promise<std::variant<T, std::exception_ptr>> ended;
    auto future = ended.get_future();
    Start(std::move(task),
          [&ended](std::variant<T, std::exception_ptr> out) { ended.set_value(std::move(out)); });
    auto out = future.get();
    if (out.index() == 1) std::rethrow_exception(std::get<1>(out));
    return std::move(std::get<0>(out));
}

}  // namespace zv
