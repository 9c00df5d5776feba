#pragma once
#include <cstdint>
#include <string>

namespace myBotModel {

// The fields the three button records share (their columns: buttons.hpp).
struct ButtonFields {
    std::string Name;
    std::string CommandContent;
    std::string FillContent;
    std::string FillTip;
    std::string Url;
    std::string Business;
    std::string ButtonStyleType;
    bool ButtonIsPlain = false;
    bool ButtonIsRound = false;
    int64_t Status = 0;
    int64_t Weight = 0;
};

}  // namespace myBotModel
