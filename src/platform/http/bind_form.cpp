/*
 * Fills a record's fields from the text values of a request's query and, for some methods, its
 * form body. ReadForm gathers the pairs by name, looks up each slot and passes the text found to
 * AssignText, which parses it by the pointer type the slot holds. The first value that does not
 * parse ends the work with an error text, and fields assigned before it keep their new values.
 */
#include <cerrno>
#include <cstdlib>

#include "platform/http/binding.hpp"

namespace zv::http::detail {

bool AssignText(const FieldSlot& slot, const std::string& v) {
    struct Visitor {
        const std::string& v;
        bool operator()(std::string* s) const {
            *s = v;
            return true;
        }
        bool operator()(int64_t* i) const {
            if (v.empty()) return *i = 0, true;
            // strtoll sets errno on failure but does not clear it on success, so an old ERANGE
            // would reject a good number.
            errno = 0;
            char* end = nullptr;
            long long n = std::strtoll(v.c_str(), &end, 10);
            // The whole text must be a number: "abc" leaves end at the start, "12x" leaves it at
            // the x.
            if (end == v.c_str() || *end != '\0' || errno == ERANGE) return false;
            *i = n;
            return true;
        }
        bool operator()(bool* b) const {
            for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
                if (v == t) return *b = true, true;
            }
            // The empty text is in this list, so a name sent without a value reads as false; a
            // word in neither list, such as "yes", is an error.
            for (const char* f : {"", "0", "f", "F", "FALSE", "false", "False"}) {
                if (v == f) return *b = false, true;
            }
            return false;
        }
        bool operator()(double* d) const {
            if (v.empty()) return *d = 0, true;
            char* end = nullptr;
            double x = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0') return false;
            *d = x;
            return true;
        }
        // Text sent under a file field's name is ignored rather than failing the whole request.
        bool operator()(UploadedFile*) const { return true; }
    };
    return std::visit(Visitor{v}, slot);
}

std::optional<std::string> ReadForm(const Context& c, const std::vector<NamedSlot>& slots) {
    std::multimap<std::string, std::string> values;
    // Only methods whose body is a form by nature have theirs read: a DELETE is bound from its
    // query alone.
    const std::string_view method = c.Method();
    const bool formBody = method == "POST" || method == "PUT" || method == "PATCH";
    if (formBody &&
        c.GetHeader("Content-Type").substr(0, 33) == "application/x-www-form-urlencoded") {
        values = ParseQuery(c.Req().body);
    }
    // Values from the body come first, as the first value of a name wins.
    for (auto& kv : c.QueryValues()) values.insert(values.end(), std::move(kv));
    for (const auto& [name, slot] : slots) {
        auto it = values.find(std::string(name));
        // An absent name leaves the field as it was, unlike an empty value, which sets a number to
        // 0.
        if (it == values.end()) continue;
        if (!AssignText(slot, it->second)) return "invalid value for " + std::string(name);
    }
    return std::nullopt;
}

}  // namespace zv::http::detail
