#pragma once
// Keeps an outage from flooding a log: the first of a failure is written at once, its repeats
// are counted, and at most one entry per interval then carries the count held back.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::log {

class Repeats {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Repeats(std::chrono::milliseconds every = std::chrono::seconds(5)) : every_(every) {}

    struct Verdict {
        bool write = true;
        uint64_t heldBack = 0;  // repeats not written since the last entry of this key
    };
    Verdict Pass(const std::string& key, Clock::time_point now = Clock::now());

  private:
    struct Seen {
        Clock::time_point written;
        uint64_t heldBack = 0;
    };
    static constexpr size_t kMaxKeys = 4096;  // beyond, quiet keys are forgotten first

    std::chrono::milliseconds every_;
    std::mutex mu_;
    std::unordered_map<std::string, Seen> seen_;
};

// " (repeated N times since the last entry)" or nothing.
std::string RepeatNote(uint64_t heldBack);

}  // namespace zv::log
