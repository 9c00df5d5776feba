#include "platform/log/batch_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/core/termination.hpp"
#include "platform/core/thread_name.hpp"

namespace zv::log {
namespace {

// Set once the flusher is destroyed at exit. Writers owned by objects made before it (the
// application's) go after it, and must not reach it then. Constant-initialised, so it is never
// destroyed itself.
std::atomic<bool> flusherGone{false};

// The one thread that writes every batch writer's text.
class Flusher {
  public:
    static Flusher& Get() {
        static Flusher flusher;
        return flusher;
    }

    void Add(BatchWriter* w) {
        std::lock_guard lk(mu_);
        writers_.push_back(w);
    }
    void Remove(BatchWriter* w) {
        std::lock_guard lk(mu_);
        std::erase(writers_, w);
    }
    void Soon() {
        soon_ = true;
        cv_.notify_all();
    }
    void FlushAll() {
        std::lock_guard lk(mu_);
        for (auto* w : writers_) w->Flush();
    }

  private:
    Flusher() : thread_([this](std::stop_token st) { Loop(st); }) {
        // A signal ends the process at once: what is held goes out first.
        zv::core::OnTermination([this] { FlushAll(); });
    }
    ~Flusher() {
        thread_.request_stop();
        cv_.notify_all();
        thread_.join();
        FlushAll();
        flusherGone = true;
    }

    void Loop(std::stop_token stop) {
        zv::core::NameThisThread("zv-log");
        std::mutex waitMu;
        while (!stop.stop_requested()) {
            {
                std::unique_lock lk(waitMu);
                cv_.wait_for(lk, stop, std::chrono::milliseconds(100),
                             [this] { return soon_.load(); });
            }
            soon_ = false;
            FlushAll();
        }
    }

    std::mutex mu_;  // held while flushing, so a writer is never removed mid-flush
    std::vector<BatchWriter*> writers_;
    std::atomic<bool> soon_{false};
    std::condition_variable_any cv_;
    std::jthread thread_;
};

void WriteStandardOutput(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

BatchWriter::BatchWriter(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    Flusher::Get().Add(this);
}

BatchWriter::~BatchWriter() {
    if (!flusherGone) Flusher::Get().Remove(this);
    Flush();
}

void BatchWriter::Append(std::string_view text) {
    bool large;
    {
        std::lock_guard lk(mu_);
        buffer_.append(text);
        large = buffer_.size() >= kSoonBytes;
    }
    if (large && !flusherGone) Flusher::Get().Soon();
}

void BatchWriter::Flush() {
    std::lock_guard writing(writeMu_);
    std::string out;
    {
        std::lock_guard lk(mu_);
        out.swap(buffer_);
    }
    if (!out.empty()) sink_(out);
}

BatchWriter& StandardOutput() {
    static BatchWriter out(WriteStandardOutput);
    return out;
}

}  // namespace zv::log
