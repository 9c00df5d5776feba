#pragma once
// Pieces of a custom API's administration used by more than one member.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/core/result.hpp"

namespace admin::myBotService {

// Inserts the six fresh parameter slots of an API, all or none.
zv::Status InsertTemplateSlots(int64_t apiId);

// Keeps the values up to the first empty one and empties every later one.
void KeepLeadingRun(std::initializer_list<std::string*> values);

}  // namespace admin::myBotService
