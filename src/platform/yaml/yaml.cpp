/*
 * Loads YAML through yaml-cpp and reads single values from it, turning parse failures and nodes of
 * the wrong kind into Error results. The conversions accept scalars only, and an empty scalar
 * counts as 0, false or empty text.
 */
#include "platform/yaml/yaml.hpp"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zv::yaml {

Result<YAML::Node> LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error("open " + path + ": " + std::strerror(errno));
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return Error("read " + path + ": " + std::strerror(errno));
    try {
        return YAML::Load(buffer.str());
    } catch (const YAML::Exception& e) {
        return Error("parse " + path + ": " + e.what());
    }
}

std::optional<YAML::Node> FindKey(const YAML::Node& map, std::string_view key) {
    if (!map.IsMap()) return std::nullopt;
    std::optional<YAML::Node> found;
    for (const auto& kv : map) {
        if (!kv.first.IsScalar()) continue;
        const std::string& k = kv.first.Scalar();
        // The sizes must agree first: strncasecmp stops at key.size(), so "port" would otherwise
        // match "portable" too.
        if (k.size() == key.size() && strncasecmp(k.data(), key.data(), key.size()) == 0) {
            found = kv.second;
            if (k == key) break;
        }
    }
    return found;
}

Result<int64_t> ToInt(const YAML::Node& node) {
    if (!node.IsScalar()) return Error("expected a number");
    const std::string& text = node.Scalar();
    if (text.empty()) return int64_t{0};
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    // Base 0 goes by the prefix: "0x10" gives 16 and "010" gives 8. Text left over, as in "12ms",
    // is an error.
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) {
        return Error("strconv.ParseInt: parsing \"" + text + "\": invalid syntax");
    }
    return static_cast<int64_t>(v);
}

Result<bool> ToBool(const YAML::Node& node) {
    if (!node.IsScalar()) return Error("expected a boolean");
    const std::string& t = node.Scalar();
    // Words are compared exactly, so a spelling outside these two lists, such as "tRUE", is an
    // error rather than false.
    for (const char* yes : {"1", "t", "T", "true", "TRUE", "True", "yes", "Yes", "YES", "on", "On", "ON"})
        if (t == yes) return true;
    for (const char* no : {"", "0", "f", "F", "false", "FALSE", "False", "no", "No", "NO", "off", "Off", "OFF"})
        if (t == no) return false;
    return Error("strconv.ParseBool: parsing \"" + t + "\": invalid syntax");
}

Result<std::string> ToText(const YAML::Node& node) {
    if (!node.IsScalar()) return Error("expected a text");
    return node.Scalar();
}

}  // namespace zv::yaml
