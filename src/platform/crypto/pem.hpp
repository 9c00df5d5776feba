#pragma once
// PEM armour: "-----BEGIN <type>-----", standard Base64 in 64-column lines, "-----END <type>-----".
#include <optional>
#include <string>
#include <string_view>

namespace zv::crypto {

struct PemBlock {
    std::string type;
    std::string bytes;
};

std::string PemEncode(const PemBlock& block);

// The first well-formed block of the text; malformed candidates are skipped. Header lines
// ("Name: value" up to a blank line) are accepted and ignored.
std::optional<PemBlock> PemDecode(std::string_view text);

}  // namespace zv::crypto
