/*
 * Maps the keys of config.yaml to fields of the configuration record through one table. Decoding a
 * document, assigning a single text and encoding the record all walk that table, and std::visit
 * picks the conversion from the type of the field: text, integer or boolean. A key added to the
 * table is therefore read, assigned and written without further code. The functions keep no state
 * besides the table, which is built on first use.
 */
#include "configuration/config_keys.hpp"

#include <charconv>

#include "platform/yaml/yaml.hpp"

namespace configuration {

// Each accessor returns a pointer into the record it is given, valid only while that record lives.
// Rows of one section must stay next to each other: the encoder opens a new map whenever the
// section changes, so a scattered section would be written twice.
const std::vector<ConfigKey>& ConfigKeys() {
    using W = ConfigurationWriter;
    static const std::vector<ConfigKey> keys = {
        {"zv_app", "port", [](W& w) -> ConfigField { return &w.ZvApp.Port; }},
        {"database", "driver", [](W& w) -> ConfigField { return &w.Database.Driver; }},
        {"database", "host", [](W& w) -> ConfigField { return &w.Database.Host; }},
        {"database", "port", [](W& w) -> ConfigField { return &w.Database.Port; }},
        {"database", "database", [](W& w) -> ConfigField { return &w.Database.Database; }},
        {"database", "username", [](W& w) -> ConfigField { return &w.Database.Username; }},
        {"database", "password", [](W& w) -> ConfigField { return &w.Database.Password; }},
        {"database", "charset", [](W& w) -> ConfigField { return &w.Database.Charset; }},
        {"database", "max_idle_conns",
         [](W& w) -> ConfigField { return &w.Database.MaxIdleConns; }},
        {"database", "max_open_conns",
         [](W& w) -> ConfigField { return &w.Database.MaxOpenConns; }},
        {"database", "log_mode", [](W& w) -> ConfigField { return &w.Database.LogMode; }},
        {"database", "enable_file_log_writer",
         [](W& w) -> ConfigField { return &w.Database.EnableFileLogWriter; }},
        {"database", "log_filename", [](W& w) -> ConfigField { return &w.Database.LogFilename; }},
        {"redis", "host", [](W& w) -> ConfigField { return &w.Redis.Host; }},
        {"redis", "port", [](W& w) -> ConfigField { return &w.Redis.Port; }},
        {"redis", "db", [](W& w) -> ConfigField { return &w.Redis.DB; }},
        {"redis", "password", [](W& w) -> ConfigField { return &w.Redis.Password; }},
        {"admin", "path", [](W& w) -> ConfigField { return &w.Admin.Path; }},
        {"admin", "desc", [](W& w) -> ConfigField { return &w.Admin.Desc; }},
    };
    return keys;
}

bool AssignConfigText(ConfigurationWriter& into, std::string_view section, std::string_view key,
                      const std::string& text) {
    // Names are compared exactly here, letter case included, unlike the lookup in a document.
    for (const auto& k : ConfigKeys()) {
        if (k.section != section || k.key != key) continue;
        std::visit(
            [&](auto* field) {
                using F = std::remove_pointer_t<decltype(field)>;
                if constexpr (std::is_same_v<F, std::string>) {
                    *field = text;
                } else if constexpr (std::is_same_v<F, int64_t>) {
                    int64_t n = 0;
                    // The whole text must be consumed: "3306" gives 3306, while "33a" stops at the
                    // letter and gives 0. Empty text, a leading space or plus sign, and a number
                    // too large for 64 bits also give 0.
                    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
                    *field = ec == std::errc() && end == text.data() + text.size() ? n : 0;
                } else {
                    *field = text == "true";
                }
            },
            k.field(into));
        // True tells that the key exists, not that its text could be converted.
        return true;
    }
    return false;
}

std::vector<std::string> DecodeConfigurationWriter(const YAML::Node& root,
                                                   ConfigurationWriter& into) {
    std::vector<std::string> errors;
    for (const auto& k : ConfigKeys()) {
        auto section = zv::yaml::FindKey(root, k.section);
        if (!section) continue;
        auto value = zv::yaml::FindKey(*section, k.key);
        // A key written without a value, such as a bare "password:", counts as absent and leaves
        // the field as it was.
        if (!value || value->IsNull()) continue;
        std::string name = std::string(k.section) + "." + std::string(k.key);
        std::visit(
            [&](auto* field) {
                using F = std::remove_pointer_t<decltype(field)>;
                // Only the branch for the field's type is compiled, so the lambda returns a
                // different result type for each kind of field.
                auto converted = [&] {
                    if constexpr (std::is_same_v<F, std::string>)
                        return zv::yaml::ToText(*value);
                    else if constexpr (std::is_same_v<F, int64_t>)
                        return zv::yaml::ToInt(*value);
                    else
                        return zv::yaml::ToBool(*value);
                }();
                // A failure costs only its own field: the old value stays and the walk goes on, so
                // one pass reports every bad value.
                if (converted.ok()) {
                    *field = converted.value();
                } else {
                    errors.push_back("cannot parse '" + name + "': " + converted.error().what());
                }
            },
            k.field(into));
    }
    return errors;
}

std::string EncodeConfigurationWriter(const ConfigurationWriter& writer) {
    // The accessors need a record they may modify, so a copy stands in for the const argument;
    // nothing is written to it.
    ConfigurationWriter copy = writer;
    YAML::Emitter out;
    out.SetIndent(4);
    out << YAML::BeginMap;
    // The section whose map is currently open, empty before the first row. Going from "zv_app" to
    // "database" closes one map and opens the next.
    std::string_view open;
    for (const auto& k : ConfigKeys()) {
        if (k.section != open) {
            if (!open.empty()) out << YAML::EndMap;
            out << YAML::Key << std::string(k.section) << YAML::Value << YAML::BeginMap;
            open = k.section;
        }
        out << YAML::Key << std::string(k.key) << YAML::Value;
        std::visit(
            [&](auto* field) {
                using F = std::remove_pointer_t<decltype(field)>;
                // Texts stay texts even when they look like numbers or booleans.
                if constexpr (std::is_same_v<F, std::string>)
                    out << YAML::DoubleQuoted << *field;
                else
                    out << *field;
            },
            k.field(copy));
    }
    // Sections are closed when the next one begins, so the last one has to be closed here, before
    // the outer map.
    if (!open.empty()) out << YAML::EndMap;
    out << YAML::EndMap;
    return std::string(out.c_str()) + "\n";
}

}  // namespace configuration
