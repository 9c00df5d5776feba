#pragma once
// The reply record of a custom API call, as the chat renders it.
#include <cstdint>
#include <string>
#include <vector>

#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "platform/json/fields.hpp"

namespace user::myBotService {

struct Image {
    int64_t SrcType = 2;  // always an outside link
    std::string Url;
};
const zv::json::Fields<Image>& JsonOf(const Image&);

struct Data {
    std::string Did;  // random, 10 characters
    std::string FirstKeyValue;
    std::string SecondKeyValue;
    std::string ThirdKeyValue;
    std::string FourthKeyValue;
    std::string FifthKeyValue;
    std::string SixthKeyValue;
};
const zv::json::Fields<Data>& JsonOf(const Data&);

// The API's buttons are shown as they are stored, through a view of their fields.
using Button = myBotModel::MyBotUserOwnApiButton;

struct UserOwnApiResponse {
    std::string Content;
    std::vector<Image> Images;  // null in JSON when empty, as are Data and Buttons
    std::string VideoUrl;
    std::string AudioUrl;
    std::vector<user::myBotService::Data> Data;
    std::vector<Button> Buttons;
    std::string Expand;  // always empty
};
const zv::json::Fields<UserOwnApiResponse>& JsonOf(const UserOwnApiResponse&);

}  // namespace user::myBotService
