#pragma once
// What the end users' chat asks of the bot: its profile, greetings, commands, custom APIs and
// the two demonstration feeds, and the execution of a custom API. The back office's preview
// and live test of a custom API run the same execution.
#include <optional>
#include <string>
#include <vector>

#include "app/common/request/myBotRequest/my_bot_request.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/models/userModel/user_model.hpp"
#include "app/services/app/user/myBotService/reply.hpp"
#include "platform/core/result.hpp"

namespace user::myBotService {

// The back office's live call of a custom API.
struct UserOwnApiTest {
    int64_t Status = 0;  // the remote's HTTP status; 0 when no answer came
    int64_t ElapsedMs = 0;
    std::string Answer;  // the remote's body, cut at 64 KB
    std::optional<UserOwnApiResponse> Reply;
    std::string Error;  // the failure text the chat would show, or empty
};
const zv::json::Fields<UserOwnApiTest>& JsonOf(const UserOwnApiTest&);

class MyBotService {
  public:
    zv::Result<userModel::UserProfile> GetBotProfile() const;
    zv::Result<std::string> RandomGirlVideo() const;
    zv::Result<std::string> RandomImage() const;
    zv::Result<std::vector<myBotModel::MyBotDefaultMessage>> GetMyBotDefaultMessages() const;
    zv::Result<std::vector<myBotModel::MyBotCommand>> GetMyBotCommands() const;
    zv::Result<std::vector<myBotModel::MyBotUserOwnApi>> GetMyBotUserOwnApis() const;
    zv::Result<std::vector<myBotModel::MyBotUserOwnApi>> GetMyBotUserOwnApisPrice() const;

    // Waits on the remote without holding a thread.
    zv::Result<UserOwnApiResponse> GetMyBotUserOwnApiResponse(
        const myBotRequest::MyBotUserOwnApiResponse& req) const;

    // Back office: any stored API, enabled or not, free or paid.
    zv::Result<UserOwnApiResponse> PreviewMyBotUserOwnApi(
        const myBotRequest::PreviewMyBotUserOwnApi& req) const;
    zv::Result<UserOwnApiTest> TestMyBotUserOwnApi(
        const myBotRequest::MyBotUserOwnApiResponse& req) const;
};

inline const MyBotService Service;

// The link at a drawn position of a list text ("暂无数据" for an empty piece): pieces are split
// at a blank and a line feed; index 0 when there are at most two, else drawn from 1 to n-1.
zv::Result<std::string> PickLink(const std::string& links);

}  // namespace user::myBotService
