#pragma once
// The reply record of a custom API call, as the chat renders it.
#include <cstdint>
#include <string>
#include <vector>

namespace myBotService {

struct Image {
    int64_t SrcType = 2;  // always an outside link
    std::string Url;
};

struct Data {
    std::string Did;  // random, 10 characters
    std::string FirstKeyValue;
    std::string SecondKeyValue;
    std::string ThirdKeyValue;
    std::string FourthKeyValue;
    std::string FifthKeyValue;
    std::string SixthKeyValue;
};

struct Button {
    std::string Name;
    std::string Url;
    std::string Business;
    std::string ButtonStyleType;
    bool ButtonIsPlain = false;
    bool ButtonIsRound = false;
    std::string FillContent;
    std::string FillTip;
    std::string CommandContent;
    std::string Path;  // always empty
};

struct UserOwnApiResponse {
    std::string Content;
    std::vector<Image> Images;  // null in JSON when empty, as are Data and Buttons
    std::string VideoUrl;
    std::string AudioUrl;
    std::vector<myBotService::Data> Data;
    std::vector<Button> Buttons;
    std::string Expand;  // always empty
};

// Appends the record as JSON text in the answers' escaping.
void WriteJson(const UserOwnApiResponse& reply, std::string& out);

}  // namespace myBotService
