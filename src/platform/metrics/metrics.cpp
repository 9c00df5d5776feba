/*
 * Keeps metrics in memory and renders them as Prometheus text. Callers get a family from a
 * Registry and record through it; each family writes its HELP and TYPE lines and then its samples.
 * Keyed families print what their atomics hold, while Collected ones call back for their values at
 * that moment. Recording uses relaxed atomics, so a scrape that runs beside it may see one figure
 * of a histogram already updated and another not yet. Registry's mutex guards the list of
 * families, and each keyed family has a lock of its own for its label sets.
 */
#include "platform/metrics/metrics.hpp"

#include <cmath>
#include <cstdio>

namespace zv::metrics {
namespace {

void AppendNumber(std::string& out, double v) {
    if (std::isinf(v)) {
        out += v > 0 ? "+Inf" : "-Inf";
        return;
    }
    // The longest "%.15g" text, with sign, point and a three-digit exponent, is 22 characters, so
    // 32 bytes hold it. Fifteen digits keep 0.1 as "0.1"; seventeen would print
    // 0.10000000000000001.
    char text[32];
    int n = std::snprintf(text, sizeof text, "%.15g", v);
    out.append(text, static_cast<size_t>(n));
}

// Backslash, quote and newline would end or break a quoted label value, so these three are written
// as two characters each.
void AppendEscaped(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

}  // namespace

Histogram::Histogram(const std::vector<double>* bounds)
    : bounds_(bounds), counts_(std::make_unique<std::atomic<uint64_t>[]>(bounds->size() + 1)) {}

void Histogram::Observe(double value) {
    // A value equal to a bound belongs to that bound's bucket. With DurationBounds, 0.003 passes
    // 0.001 and 0.0025 and stops at index 2, le="0.005"; a value above 60 ends at the extra last
    // slot.
    size_t i = 0;
    while (i < bounds_->size() && value > (*bounds_)[i]) ++i;
    counts_[i].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sumMicros_.fetch_add(std::llround(value * 1e6), std::memory_order_relaxed);
}

void Histogram::Write(std::string& out, const std::string& name, const std::string& labels) const {
    // labels: "a=\"x\"," style prefix (possibly empty) for the le label to follow.
    uint64_t cumulative = 0;
    // The buckets are stored separately but the format wants running totals: counts 2, 3, 1 come
    // out as 2, 5, 6. The pass at i == size writes the +Inf bucket.
    for (size_t i = 0; i <= bounds_->size(); ++i) {
        cumulative += counts_[i].load(std::memory_order_relaxed);
        out += name + "_bucket{" + labels + "le=\"";
        AppendNumber(out, i < bounds_->size() ? (*bounds_)[i] : INFINITY);
        out += "\"} " + std::to_string(cumulative) + "\n";
    }
    // Without an le label to follow, the trailing comma of the prefix has to go.
    std::string plain = labels.empty() ? "" : "{" + labels.substr(0, labels.size() - 1) + "}";
    out += name + "_sum" + plain + " ";
    AppendNumber(out, static_cast<double>(sumMicros_.load(std::memory_order_relaxed)) / 1e6);
    out += "\n" + name + "_count" + plain + " " +
           std::to_string(count_.load(std::memory_order_relaxed)) + "\n";
}

const std::vector<double>& DurationBounds() {
    static const std::vector<double> bounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                            0.5,   1,      2.5,   5,    10,    30,   60};
    return bounds;
}

void Family::Write(std::string& out) const {
    out += "# HELP " + name_ + " " + help_ + "\n# TYPE " + name_ + " " + type_ + "\n";
    WriteSamples(out);
}

std::string Family::LabelText(const Labels& values, std::string_view extra) const {
    std::string text;
    // Stops at the shorter list, so a surplus name or value is left out.
    for (size_t i = 0; i < labelNames_.size() && i < values.size(); ++i) {
        text += labelNames_[i] + "=\"";
        AppendEscaped(text, values[i]);
        text += "\",";
    }
    text += extra;
    return text;
}

template <class M>
void Keyed<M>::WriteSamples(std::string& out) const {
    // Shared, so threads recording to existing label sets go on during a scrape; only the making
    // of a new set waits.
    std::shared_lock lk(mu_);
    for (const auto& [values, metric] : items_) {
        std::string labels = LabelText(values);
        if constexpr (std::is_same_v<M, Histogram>) {
            metric->Write(out, name_, labels);
        } else {
            out += name_;
            if (!labels.empty()) out += "{" + labels.substr(0, labels.size() - 1) + "}";
            out += " " + std::to_string(metric->Value()) + "\n";
        }
    }
}

// The template's body is in this file, so these instantiations are what other files link against.
template class Keyed<Counter>;
template class Keyed<Gauge>;
template class Keyed<Histogram>;

void Collected::WriteSamples(std::string& out) const {
    for (const Sample& s : collect_()) {
        std::string labels = LabelText(s.labels);
        out += name_;
        if (!labels.empty()) out += "{" + labels.substr(0, labels.size() - 1) + "}";
        out += " ";
        AppendNumber(out, s.value);
        out += "\n";
    }
}

template <class F>
F& Registry::Add(std::unique_ptr<F> family) {
    std::lock_guard lk(mu_);
    // The reference stays valid as the vector grows, because only the owning pointers move, not
    // the families.
    F& ref = *family;
    families_.push_back(std::move(family));
    return ref;
}

CounterFamily& Registry::Counters(std::string name, std::string help, Labels labelNames) {
    return Add(std::make_unique<CounterFamily>(std::move(name), std::move(help), "counter",
                                               std::move(labelNames)));
}

GaugeFamily& Registry::Gauges(std::string name, std::string help, Labels labelNames) {
    return Add(std::make_unique<GaugeFamily>(std::move(name), std::move(help), "gauge",
                                             std::move(labelNames)));
}

HistogramFamily& Registry::Histograms(std::string name, std::string help, Labels labelNames,
                                      const std::vector<double>* bounds) {
    return Add(std::make_unique<HistogramFamily>(std::move(name), std::move(help),
                                                 std::move(labelNames), bounds));
}

void Registry::Collect(std::string name, std::string help, std::string type, Labels labelNames,
                       std::function<std::vector<Sample>()> collect) {
    Add(std::make_unique<Collected>(std::move(name), std::move(help), std::move(type),
                                    std::move(labelNames), std::move(collect)));
}

std::string Registry::Exposition() const {
    std::string out;
    // Collectors run under this non-recursive lock, so a collect function must not register in, or
    // scrape, the same registry.
    std::lock_guard lk(mu_);
    for (const auto& f : families_) f->Write(out);
    return out;
}

Registry& Default() {
    static Registry registry;
    return registry;
}

}  // namespace zv::metrics
