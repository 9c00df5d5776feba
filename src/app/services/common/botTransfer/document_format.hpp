#pragma once
// The bot document's name, version and bounds, shared by its writer and its reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace botTransfer {

inline constexpr std::string_view kFormat = "vo-ded-ide/bot";
inline constexpr int64_t kVersion = 1;

// What stands in the document for a secret that was not exported.
inline constexpr std::string_view kWithheld = "__WITHHELD__";

// Bounds checked before anything is compared or written.
inline constexpr size_t kMaxDocumentBytes = 4u << 20;
inline constexpr size_t kMaxDepth = 16;
inline constexpr size_t kMaxDefaultMessages = 200;
inline constexpr size_t kMaxCommands = 2000;
inline constexpr size_t kMaxCustomApis = 500;
inline constexpr size_t kMaxButtons = 50;  // of one message, command or custom API
inline constexpr size_t kMaxFormItems = 6;
inline constexpr size_t kMaxOptions = 200;  // of one form item

}  // namespace botTransfer
