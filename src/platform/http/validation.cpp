/*
 * Checks a bound field against a comma-separated list of named rules. The rules sit in one
 * process-wide registry, made on first use with "required" already in it; lookups share its lock
 * and registration takes it alone.
 */
#include "platform/http/binding.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace zv::http {

namespace validation {
namespace {

struct Registry {
    std::shared_mutex mu;
    // std::less<> lets find take a string_view without building a string.
    std::map<std::string, Rule, std::less<>> rules;
};

// Zero is an empty string or the type's default value, so 0 and false fail "required".
bool IsZero(const FieldValue& v) {
    return std::visit(
        [](auto p) -> bool {
            using P = std::remove_cv_t<std::remove_pointer_t<decltype(p)>>;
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
    std::call_once(once, [] {
        registry.rules["required"] = [](const FieldValue& v, std::string_view) {
            return !IsZero(v);
        };
    });
    return registry;
}

}  // namespace

// A name already present, "required" included, gets the new rule.
void RegisterRule(const std::string& name, Rule rule) {
    auto& r = Rules();
    std::unique_lock lk(r.mu);
    r.rules[name] = std::move(rule);
}

// "required,max=5" runs "required" with an empty parameter, then "max" with "5". The result is the
// failing rule's name without its parameter, or empty when all pass. Rules run under the shared
// lock, so they must not call RegisterRule.
std::string FirstFailingRule(const FieldValue& value, std::string_view rules) {
    auto& r = Rules();
    std::shared_lock lk(r.mu);
    while (!rules.empty()) {
        auto comma = rules.find(',');
        std::string_view item = rules.substr(0, comma);
        rules = comma == std::string_view::npos ? std::string_view{} : rules.substr(comma + 1);
        if (item.empty()) continue;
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
}  // namespace zv::http
