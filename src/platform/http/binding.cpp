/*
 * Turns JSON values and form text into typed fields and runs comma-separated rule lists over the
 * results. The conversion helpers take one pointer per field type and write through the first that
 * is not null, reporting a mismatch by returning false. Rules live in one process-wide registry
 * behind a shared mutex, so checks run side by side and registration waits for them. An atomic
 * flag, also process-wide, picks the name under which a failure is reported.
 */
#include "platform/http/binding.hpp"

#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace zv::http {

namespace validation {
namespace {

struct Registry {
    std::shared_mutex mu;
    std::map<std::string, Rule, std::less<>> rules;
};

bool IsZero(const FieldValue& v) {
    return std::visit(
        [](auto p) -> bool {
            using P = std::remove_cv_t<std::remove_pointer_t<decltype(p)>>;
            // The zero value of a type counts as missing, so "required" also rejects a number sent
            // as 0 and a bool sent as false.
            if constexpr (std::is_same_v<P, std::string>)
                return p->empty();
            else
                return *p == P{};
        },
        v);
}

Registry& Rules() {
    static Registry registry;
    static std::once_flag once;
    // The built-in rule goes in before any caller gets the registry, so a later
    // RegisterRule("required", ...) replaces it and is not overwritten.
    std::call_once(once, [] {
        registry.rules["required"] = [](const FieldValue& v, std::string_view) {
            return !IsZero(v);
        };
    });
    return registry;
}

std::atomic<bool> jsonNames{false};

}  // namespace

void RegisterRule(const std::string& name, Rule rule) {
    auto& r = Rules();
    std::unique_lock lk(r.mu);
    r.rules[name] = std::move(rule);
}

void UseJsonFieldNames(bool on) {
    jsonNames.store(on);
}
bool UsingJsonFieldNames() {
    return jsonNames.load();
}

std::string FirstFailingRule(const FieldValue& value, std::string_view rules) {
    auto& r = Rules();
    // The lock stays held while the rules run, so a rule must not call RegisterRule, which wants
    // the same mutex exclusively.
    std::shared_lock lk(r.mu);
    while (!rules.empty()) {
        auto comma = rules.find(',');
        std::string_view item = rules.substr(0, comma);
        rules = comma == std::string_view::npos ? std::string_view{} : rules.substr(comma + 1);
        if (item.empty()) continue;
        // For "min=3" the name is "min" and the parameter "3"; without "=" the whole item is the
        // name. The parameter is not part of what is returned on failure.
        auto eq = item.find('=');
        std::string_view name = item.substr(0, eq);
        std::string_view param = eq == std::string_view::npos ? "" : item.substr(eq + 1);
        auto it = r.rules.find(name);
        // An unknown rule is a programming error; it fails so that it cannot pass unnoticed.
        if (it == r.rules.end() || !it->second(value, param)) return std::string(name);
    }
    return {};
}

}  // namespace validation

namespace detail {

std::string FailureName(const std::string& ownName, const std::string& json) {
    if (!validation::UsingJsonFieldNames()) return ownName;
    // Text after a comma is cut: "age,omitempty" gives "age", while an empty name or "-" falls
    // back to ownName.
    std::string name = json.substr(0, json.find(','));
    return name.empty() || name == "-" ? ownName : name;
}

const nlohmann::json* FindMember(const nlohmann::json& object, const std::string& name) {
    if (auto it = object.find(name); it != object.end()) return &*it;
    const nlohmann::json* found = nullptr;
    // There is no break, so among keys that differ only in case the last in iteration order wins.
    // The value must be a JSON object, since key() throws on an array's iterator.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().size() == name.size() &&
            strncasecmp(it.key().data(), name.data(), name.size()) == 0)
            found = &it.value();
    }
    return found;
}

bool AssignJson(std::string* s, int64_t* i, bool* b, double* d, const nlohmann::json& v) {
    if (v.is_null()) return true;  // null leaves the field as it is
    if (s) {
        if (!v.is_string()) return false;
        *s = v.get<std::string>();
    } else if (i) {
        if (v.is_number_integer()) {
            // An unsigned 9223372036854775808 would turn negative in an int64_t, so it is refused.
            // A number such as 3.0 is parsed as a float and is refused below.
            if (v.is_number_unsigned() &&
                v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return false;
            *i = v.get<int64_t>();
        } else {
            return false;
        }
    } else if (b) {
        if (!v.is_boolean()) return false;
        *b = v.get<bool>();
    } else if (d) {
        if (!v.is_number()) return false;
        *d = v.get<double>();
    }
    return true;
}

bool AssignText(std::string* s, int64_t* i, bool* b, double* d, const std::string& v) {
    if (s) {
        *s = v;
        return true;
    }
    if (i) {
        if (v.empty()) {
            *i = 0;
            return true;
        }
        // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
        // number. "12x" fails because end stops at the x.
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(v.c_str(), &end, 10);
        if (end == v.c_str() || *end != '\0' || errno == ERANGE) return false;
        *i = n;
        return true;
    }
    if (b) {
        static const char* kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
        static const char* kFalse[] = {"", "0", "f", "F", "FALSE", "false", "False"};
        for (const char* t : kTrue) {
            if (v == t) return *b = true, true;
        }
        for (const char* f : kFalse) {
            if (v == f) return *b = false, true;
        }
        return false;
    }
    if (d) {
        if (v.empty()) {
            *d = 0;
            return true;
        }
        char* end = nullptr;
        double x = std::strtod(v.c_str(), &end);
        if (end == v.c_str() || *end != '\0') return false;
        *d = x;
    }
    return true;
}

std::optional<nlohmann::json> ParseBody(const std::string& body, std::string& error) {
    if (body.empty()) {
        error = "EOF";
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

std::multimap<std::string, std::string> FormValues(const Context& c) {
    std::multimap<std::string, std::string> values;
    // A GET body is ignored. Comparing only the first 33 characters lets a parameter such as ";
    // charset=utf-8" follow the type.
    if (c.Method() != "GET" &&
        c.GetHeader("Content-Type").substr(0, 33) == "application/x-www-form-urlencoded") {
        values = ParseQuery(c.Req().body);
    }
    // Values from the body come first, as their first value wins.
    for (auto& kv : c.QueryValues()) values.insert(values.end(), std::move(kv));
    return values;
}

}  // namespace detail
}  // namespace zv::http
