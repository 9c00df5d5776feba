#pragma once
// Counters, gauges and histograms with labels, kept in memory and written in the Prometheus text
// exposition format. Recording is lock-free once a label set exists; a new label set takes a
// short exclusive lock. Values that already live elsewhere (pool sizes, the process) are sampled
// by collectors at scrape time instead.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv::metrics {

using Labels = std::vector<std::string>;

class Counter {
  public:
    void Add(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t Value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> value_{0};
};

class Gauge {
  public:
    void Add(int64_t n) { value_.fetch_add(n, std::memory_order_relaxed); }
    int64_t Value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> value_{0};
};

// Upper bounds in ascending order; +Inf is implied.
class Histogram {
  public:
    explicit Histogram(const std::vector<double>* bounds);
    void Observe(double value);
    void Write(std::string& out, const std::string& name, const std::string& labels) const;

  private:
    const std::vector<double>* bounds_;
    std::unique_ptr<std::atomic<uint64_t>[]> counts_;  // per bucket, not cumulative; last: +Inf
    std::atomic<uint64_t> count_{0};
    std::atomic<int64_t> sumMicros_{0};  // the sum in millionths, so it can be atomic
};

// Seconds: from a millisecond to a minute.
const std::vector<double>& DurationBounds();

struct Sample {
    Labels labels;
    double value = 0;
};

class Family {
  public:
    Family(std::string name, std::string help, std::string type, Labels labelNames)
        : name_(std::move(name)),
          help_(std::move(help)),
          type_(std::move(type)),
          labelNames_(std::move(labelNames)) {}
    virtual ~Family() = default;
    void Write(std::string& out) const;

  protected:
    std::string LabelText(const Labels& values, std::string_view extra = {}) const;
    virtual void WriteSamples(std::string& out) const = 0;
    std::string name_;

  private:
    std::string help_;
    std::string type_;
    Labels labelNames_;
};

// One metric per label set, made on first use.
template <class M>
class Keyed : public Family {
  public:
    using Family::Family;
    template <class... Args>
    M& With(const Labels& values, Args&&... args) {
        {
            std::shared_lock lk(mu_);
            if (auto it = items_.find(values); it != items_.end()) return *it->second;
        }
        std::unique_lock lk(mu_);
        auto& slot = items_[values];
        if (!slot) slot = std::make_unique<M>(std::forward<Args>(args)...);
        return *slot;
    }

  protected:
    void WriteSamples(std::string& out) const override;

  private:
    mutable std::shared_mutex mu_;
    std::map<Labels, std::unique_ptr<M>> items_;
};

class CounterFamily : public Keyed<Counter> {
  public:
    using Keyed::Keyed;
};
class GaugeFamily : public Keyed<Gauge> {
  public:
    using Keyed::Keyed;
};
class HistogramFamily : public Keyed<Histogram> {
  public:
    HistogramFamily(std::string name, std::string help, Labels labelNames,
                    const std::vector<double>* bounds)
        : Keyed(std::move(name), std::move(help), "histogram", std::move(labelNames)),
          bounds_(bounds) {}
    Histogram& With(const Labels& values) { return Keyed::With(values, bounds_); }

  private:
    const std::vector<double>* bounds_;
};

// Values read when scraped.
class Collected : public Family {
  public:
    Collected(std::string name, std::string help, std::string type, Labels labelNames,
              std::function<std::vector<Sample>()> collect)
        : Family(std::move(name), std::move(help), std::move(type), std::move(labelNames)),
          collect_(std::move(collect)) {}

  protected:
    void WriteSamples(std::string& out) const override;

  private:
    std::function<std::vector<Sample>()> collect_;
};

class Registry {
  public:
    CounterFamily& Counters(std::string name, std::string help, Labels labelNames = {});
    GaugeFamily& Gauges(std::string name, std::string help, Labels labelNames = {});
    HistogramFamily& Histograms(std::string name, std::string help, Labels labelNames = {},
                                const std::vector<double>* bounds = &DurationBounds());
    // type: "counter" or "gauge".
    void Collect(std::string name, std::string help, std::string type, Labels labelNames,
                 std::function<std::vector<Sample>()> collect);

    std::string Exposition() const;

  private:
    template <class F>
    F& Add(std::unique_ptr<F> family);

    mutable std::mutex mu_;
    std::vector<std::unique_ptr<Family>> families_;
};

// The process's registry.
Registry& Default();

}  // namespace zv::metrics
