#pragma once
// Text from many threads, written in batches off the request path: one flusher thread writes
// every batch a few times a second, or sooner when one grows large, so a busy server spends one
// write on many lines. What is held is written when the process exits, and before an interrupt
// or termination signal ends it.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zv::log {

class BatchWriter {
  public:
    // sink receives whole batches, in order, on the flusher thread (or the thread that flushes).
    explicit BatchWriter(std::function<void(std::string_view)> sink);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    void Append(std::string_view text);
    // Writes what is held now.
    void Flush();

  private:
    static constexpr size_t kSoonBytes = 32 << 10;

    std::function<void(std::string_view)> sink_;
    std::mutex writeMu_;  // batches leave whole and in order
    std::mutex mu_;
    std::string buffer_;
};

// The process's standard output: the access log and the diagnostic lines share it, so their
// lines keep their order.
BatchWriter& StandardOutput();

}  // namespace zv::log
