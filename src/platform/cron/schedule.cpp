/*
 * Turns a cron text into a schedule that computes the next run after a given time. A field text
 * becomes a 64-bit mask with one bit per allowed value, and the search tests local calendar time
 * against the six masks. "@every" texts bypass the masks and add a fixed interval instead. Bad
 * text comes back as an Error before a schedule exists.
 */
#include "platform/cron/schedule.hpp"

#include <array>
#include <cctype>
#include <ctime>
#include <sstream>
#include <string_view>
#include <vector>

namespace zv::cron {
namespace {

struct Bounds {
    int min, max;
    std::vector<std::string_view> names;  // names[i] stands for min + i
};

const Bounds kSeconds{0, 59, {}};
const Bounds kMinutes{0, 59, {}};
const Bounds kHours{0, 23, {}};
const Bounds kDom{1, 31, {}};
const Bounds kMonths{1, 12, {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep",
                             "oct", "nov", "dec"}};
// Counts from Sunday as 0, like tm_wday, so 7 is out of range.
const Bounds kDow{0, 6, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}};

// Field values stop at 59, so bit 63 is free for this mark.
constexpr uint64_t kStar = 1ULL << 63;  // the field was "*" or "?"

// Names match in any case: "Mar" is at index 2, giving 1 + 2 = 3. Nine digits at most keep the sum
// within an int. The range is left to ParseField.
Result<int> Number(std::string_view text, const Bounds& b) {
    std::string lower(text);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (size_t i = 0; i < b.names.size(); ++i) {
        if (b.names[i] == lower) return b.min + static_cast<int>(i);
    }
    if (text.empty() || text.size() > 9) return Error("bad number '" + std::string(text) + "'");
    int v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return Error("bad number '" + std::string(text) + "'");
        v = v * 10 + (ch - '0');
    }
    return v;
}

// Each comma part adds its values to one mask: "10-20/5" sets bits 10, 15 and 20.
Result<uint64_t> ParseField(std::string_view field, const Bounds& b) {
    uint64_t bits = 0;
    std::stringstream ss{std::string(field)};
    std::string part;
    while (std::getline(ss, part, ',')) {
        std::string_view expr = part;
        int step = 1;
        if (auto slash = expr.find('/'); slash != std::string_view::npos) {
            // Empty bounds, so a month or day name is no step. Zero is refused because the loop
            // below would never advance.
            auto s = Number(expr.substr(slash + 1), {0, 0, {}});
            if (!s || s.value() == 0) return Error("bad step in '" + part + "'");
            step = s.value();
            expr = expr.substr(0, slash);
        }
        int lo = b.min, hi = b.max;
        bool star = expr == "*" || expr == "?";
        if (!star) {
            auto dash = expr.find('-');
            auto a = Number(expr.substr(0, dash), b);
            if (!a) return a.error();
            lo = a.value();
            hi = lo;
            if (dash != std::string_view::npos) {
                auto z = Number(expr.substr(dash + 1), b);
                if (!z) return z.error();
                hi = z.value();
            } else if (part.find('/') != std::string::npos) {
                // A single value with a step runs to the field's end: "5/20" in minutes gives 5,
                // 25 and 45.
                hi = b.max;
            }
        }
        // Also keeps the shift below within the 64 bits.
        if (lo < b.min || hi > b.max || lo > hi) return Error("out of range: '" + part + "'");
        for (int v = lo; v <= hi; v += step) bits |= 1ULL << v;
        if (star && step == 1) bits |= kStar;
    }
    return bits;
}

class SpecSchedule : public Schedule {
public:
    std::array<uint64_t, 6> f{};  // second, minute, hour, dom, month, dow

    // With both day fields restricted, either may match: day 13 and Friday together mean each 13th
    // and each Friday. A starred field has all its bits set, so there the "and" leaves the
    // decision to the other field.
    bool DayMatches(const std::tm& tm) const {
        bool dom = (f[3] >> tm.tm_mday) & 1, dow = (f[5] >> tm.tm_wday) & 1;
        if ((f[3] & kStar) || (f[5] & kStar)) return dom && dow;
        return dom || dow;
    }

    TimePoint Next(TimePoint t) const override {
        std::time_t secs = std::chrono::system_clock::to_time_t(t) + 1;
        std::tm tm{};
        localtime_r(&secs, &tm);
        // Bounds the search for dates that never come, such as 30 February; TimePoint::max() then
        // means no run.
        int yearLimit = tm.tm_year + 5;
        auto normalise = [&] {
            // Lets mktime work out daylight saving anew for the moved time; it also carries
            // overflow, turning 32 January into 1 February.
            tm.tm_isdst = -1;
            std::time_t x = mktime(&tm);
            localtime_r(&x, &tm);
        };
        while (tm.tm_year <= yearLimit) {
            if (!((f[4] >> (tm.tm_mon + 1)) & 1)) {
                tm.tm_mon += 1, tm.tm_mday = 1, tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
                normalise();
                continue;
            }
            if (!DayMatches(tm)) {
                tm.tm_mday += 1, tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
                normalise();
                continue;
            }
            if (!((f[2] >> tm.tm_hour) & 1)) {
                tm.tm_hour += 1, tm.tm_min = tm.tm_sec = 0;
                normalise();
                continue;
            }
            if (!((f[1] >> tm.tm_min) & 1)) {
                tm.tm_min += 1, tm.tm_sec = 0;
                normalise();
                continue;
            }
            if (!((f[0] >> tm.tm_sec) & 1)) {
                tm.tm_sec += 1;
                normalise();
                continue;
            }
            tm.tm_isdst = -1;
            return std::chrono::system_clock::from_time_t(mktime(&tm));
        }
        return TimePoint::max();
    }
};

class EverySchedule : public Schedule {
public:
    explicit EverySchedule(std::chrono::milliseconds d) : every_(d) {}
    TimePoint Next(TimePoint t) const override {
        // Runs fall on whole seconds. Below one second the cut could land at or before t, hence
        // the extra second: 10.2 s plus 300 ms is 10.5, cut to 10, then 11.
        auto next = t + every_;
        return std::chrono::time_point_cast<std::chrono::seconds>(next) +
               (every_ < std::chrono::seconds(1) ? std::chrono::seconds(1)
                                                 : std::chrono::seconds(0));
    }

private:
    std::chrono::milliseconds every_;
};

// "1h30m", "5s", "1.5h", "300ms".
Result<std::chrono::milliseconds> ParseDuration(std::string_view s) {
    if (s.empty()) return Error("empty duration");
    double total = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (start == i) return Error("bad duration '" + std::string(s) + "'");
        double v = std::stod(std::string(s.substr(start, i - start)));
        size_t ustart = i;
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
        std::string_view unit = s.substr(ustart, i - ustart);
        double ms;
        if (unit == "ms") ms = 1;
        else if (unit == "s") ms = 1000;
        else if (unit == "m") ms = 60000;
        else if (unit == "h") ms = 3600000;
        else return Error("unknown unit in duration '" + std::string(s) + "'");
        // Units add up in any order: "1h30m" is 3600000 + 1800000 = 5400000 ms.
        total += v * ms;
    }
    return std::chrono::milliseconds(static_cast<int64_t>(total));
}

}  // namespace

Result<std::shared_ptr<const Schedule>> Parse(const std::string& spec) {
    static const std::pair<std::string_view, std::string_view> kDescriptors[] = {
        {"@yearly", "0 0 0 1 1 *"},  {"@annually", "0 0 0 1 1 *"}, {"@monthly", "0 0 0 1 * *"},
        {"@weekly", "0 0 0 * * 0"},  {"@daily", "0 0 0 * * *"},    {"@midnight", "0 0 0 * * *"},
        {"@hourly", "0 0 * * * *"},
    };
    std::string text = spec;
    if (!text.empty() && text[0] == '@') {
        if (text.rfind("@every ", 0) == 0) {
            auto d = ParseDuration(text.substr(7));
            if (!d) return d.error();
            // Catches fractions too: "0.5ms" is cut to 0.
            if (d.value().count() <= 0) return Error("non-positive @every duration");
            return std::shared_ptr<const Schedule>(std::make_shared<EverySchedule>(d.value()));
        }
        bool known = false;
        for (const auto& [name, expansion] : kDescriptors) {
            // The expansion goes through the field parser below like a written spec.
            if (text == name) text = expansion, known = true;
        }
        if (!known) return Error("unrecognized descriptor: " + spec);
    }
    std::vector<std::string> fields;
    std::stringstream ss(text);
    for (std::string f; ss >> f;) fields.push_back(f);
    // The optional field is the day of week, not the seconds: "0 30 9 * *" means 09:30:00 every
    // day.
    if (fields.size() == 5) fields.push_back("*");
    if (fields.size() != 6) {
        return Error("expected 5 to 6 fields, found " + std::to_string(fields.size()) + ": " + spec);
    }
    auto schedule = std::make_shared<SpecSchedule>();
    // Must keep the order of SpecSchedule::f, which Next and DayMatches read by index.
    const Bounds* bounds[] = {&kSeconds, &kMinutes, &kHours, &kDom, &kMonths, &kDow};
    for (size_t i = 0; i < 6; ++i) {
        auto bits = ParseField(fields[i], *bounds[i]);
        if (!bits) return bits.error();
        schedule->f[i] = bits.value();
    }
    return std::shared_ptr<const Schedule>(schedule);
}

}  // namespace zv::cron
