#pragma once
// What the framed chat needs to know about the sites that embed it: which of them it may talk
// to. The list is public already (the chat page's frame-ancestors names it).
#include <string>
#include <vector>

#include "platform/json/fields.hpp"

namespace common::embedService {

struct EmbedSetting {
    std::vector<std::string> Origins;  // as browsers write them; empty: no site embeds the chat
};
const zv::json::Fields<EmbedSetting>& JsonOf(const EmbedSetting&);

class EmbedService {
  public:
    EmbedSetting GetEmbedSetting() const;
};

inline const EmbedService Service;

}  // namespace common::embedService
