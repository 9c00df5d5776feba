/*
 * Decides per key whether an entry is written or only counted, and words the count for the next
 * one written. The interval runs from the last entry written, not the last repeat, so a steady
 * failure still shows: with 5 seconds, calls at 0, 1, 2 and 6 give write, held, held, and write
 * with 2 held back.
 */
#include "platform/log/repeats.hpp"

namespace zv::log {

Repeats::Verdict Repeats::Pass(const std::string& key, Clock::time_point now) {
    std::lock_guard lk(mu_);
    auto it = seen_.find(key);
    if (it == seen_.end()) {
        if (seen_.size() >= kMaxKeys) {
            // Keys whose interval has passed go first, and their held-back counts go with them.
            std::erase_if(seen_, [&](const auto& e) { return now - e.second.written >= every_; });
            if (seen_.size() >= kMaxKeys) seen_.clear();  // a new failure is never held back
        }
        seen_.emplace(key, Seen{now, 0});
        return {true, 0};
    }
    Seen& s = it->second;
    if (now - s.written < every_) {
        ++s.heldBack;
        return {false, 0};
    }
    Verdict v{true, s.heldBack};
    s = Seen{now, 0};
    return v;
}

std::string RepeatNote(uint64_t heldBack) {
    if (heldBack == 0) return {};
    return " (repeated " + std::to_string(heldBack) + " times since the last entry)";
}

}  // namespace zv::log
