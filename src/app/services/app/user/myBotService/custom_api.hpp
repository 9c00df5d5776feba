#pragma once
// The steps of a custom API call that do not touch the database or the network: the address
// built by the matching rule, and the reply filled from the remote answer. The chat, the back
// office's preview and its live test all run these.
#include <string>

#include "app/common/request/myBotRequest/my_bot_request.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/services/app/user/myBotService/reply.hpp"
#include "platform/core/result.hpp"

namespace user::myBotService {

// The address to call: the API's url with the query its matching rule builds from the
// parameters or from the message. The API's form items must be loaded (enabled ones, by slot).
zv::Result<std::string> BuildRequestUrl(const myBotModel::MyBotUserOwnApi& api,
                                        const myBotRequest::MyBotUserOwnApiResponse& params);

// Appends query to url exactly once: trailing "?" removed, then "?" or "&" and the query.
std::string JoinQuery(std::string url, const std::string& query);

// Why an answer made no reply, without the answer itself (kept for the API's health figures).
struct ReplyFault {
    bool notJson = false;  // otherwise a template named what the answer lacks
    std::string reason;
};

// The reply the API's templates make of a remote answer body; a failure's text is HTML for the
// chat. The API's buttons must be loaded.
zv::Result<UserOwnApiResponse> FillReply(const myBotModel::MyBotUserOwnApi& api,
                                         const std::string& body, ReplyFault* fault = nullptr);

}  // namespace user::myBotService
