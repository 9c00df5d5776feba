// Latency histogram for the load generator: exact to the microsecond below 1 ms, then 1/512
// relative steps, so a long soak keeps every answer in a fixed few hundred kilobytes.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace bench {

class Histogram {
  public:
    void Add(double ms) {
        const auto us = static_cast<uint64_t>(std::max(0.0, ms * 1000.0));
        const size_t i = std::min(Index(us), kBuckets - 1);
        if (counts_.empty()) counts_.assign(kBuckets, 0);
        ++counts_[i];
        ++total_;
        maxMs_ = std::max(maxMs_, ms);
    }
    void Merge(const Histogram& o) {
        if (o.total_ == 0) return;
        if (counts_.empty()) counts_.assign(kBuckets, 0);
        for (size_t i = 0; i < kBuckets; ++i) counts_[i] += o.counts_[i];
        total_ += o.total_;
        maxMs_ = std::max(maxMs_, o.maxMs_);
    }
    uint64_t Count() const { return total_; }
    double MaxMs() const { return maxMs_; }
    // The value at quantile q in milliseconds (the middle of its bucket).
    double PercentileMs(double q) const {
        if (total_ == 0) return 0;
        const auto rank = static_cast<uint64_t>(q * static_cast<double>(total_ - 1));
        uint64_t seen = 0;
        for (size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            if (seen > rank) return std::min(Middle(i) / 1000.0, maxMs_);
        }
        return maxMs_;
    }

  private:
    static constexpr unsigned kSubBits = 9;  // 512 steps per power of two above 1 ms
    static constexpr uint64_t kExact = 1024;
    static constexpr size_t kBuckets = kExact + (40 - 10) * (1u << kSubBits);

    static size_t Index(uint64_t us) {
        if (us < kExact) return us;
        const unsigned e = static_cast<unsigned>(std::bit_width(us)) - 1;  // >= 10
        const uint64_t sub = (us >> (e - kSubBits)) & ((1u << kSubBits) - 1);
        return kExact + (e - 10) * (1u << kSubBits) + sub;
    }
    static double Middle(size_t i) {
        if (i < kExact) return static_cast<double>(i);
        const size_t k = i - kExact;
        const unsigned e = static_cast<unsigned>(k >> kSubBits) + 10;
        const double step = static_cast<double>(uint64_t{1} << (e - kSubBits));
        const double low = static_cast<double>(uint64_t{1} << e) +
                           static_cast<double>(k & ((1u << kSubBits) - 1)) * step;
        return low + step / 2;
    }

    std::vector<uint64_t> counts_;
    uint64_t total_ = 0;
    double maxMs_ = 0;
};

}  // namespace bench
