// config.yaml over arbitrary documents, decoded as the server decodes it after a load (a load
// that throws is what the server reports as no YAML). Decoding never throws and names every key
// it refuses; what was decoded, written back, loads and decodes to the same document; any text
// stored in a text key (an installer's password, say) survives writing and reading.
#include <cstdint>
#include <string>

#include <yaml-cpp/yaml.h>

#include "configuration/config_keys.hpp"
#include "configuration/config_writer.hpp"
#include "fuzz_support.hpp"
#include "platform/log/diagnostics.hpp"

namespace {

using configuration::ConfigurationWriter;

// Writing then reading gives the same record (compared through its written form).
void CheckRoundTrip(const ConfigurationWriter& writer) {
    const std::string text = configuration::EncodeConfigurationWriter(writer);
    ConfigurationWriter reread;
    const auto errors = configuration::DecodeConfigurationWriter(YAML::Load(text), reread);
    FUZZ_CHECK(errors.empty());
    FUZZ_CHECK(configuration::EncodeConfigurationWriter(reread) == text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    ConfigurationWriter stored;
    for (const auto& k : configuration::ConfigKeys()) {
        FUZZ_CHECK(configuration::AssignConfigText(stored, k.section, k.key, input));
    }
    CheckRoundTrip(stored);

    YAML::Node root;
    try {
        root = YAML::Load(input);
    } catch (const YAML::Exception&) {
        return 0;
    }
    ConfigurationWriter decoded;
    for (const std::string& error : configuration::DecodeConfigurationWriter(root, decoded)) {
        FUZZ_CHECK(error.rfind("cannot parse '", 0) == 0);
    }
    CheckRoundTrip(decoded);
    return 0;
}
