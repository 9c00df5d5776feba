#pragma once
#include <cstdint>
#include <string>

namespace myBotModel {

// The fields of a custom API that the back office writes from its requests (their columns:
// my_bot_user_own_api.cpp).
struct UserOwnApiFields {
    std::string Command;
    std::string MatchingRule;
    std::string Url;
    std::string Desc;
    std::string SubmitButtonText;
    std::string StartingExecution;
    std::string Methods;
    std::string JsonResponse;
    bool RequirePrice = false;
    int64_t Price = 0;
    std::string AuthorizationName;
    std::string Token;
    std::string Content;
    std::string ImageUrl;
    std::string Images;
    std::string VideoUrl;
    std::string AudioUrl;
    std::string Data;
    std::string FirstKeyValue;
    std::string SecondKeyValue;
    std::string ThirdKeyValue;
    std::string FourthKeyValue;
    std::string FifthKeyValue;
    std::string SixthKeyValue;
};

}  // namespace myBotModel
