#pragma once
#include <cstdint>
#include <string>

#include "platform/http/binding.hpp"

namespace myBotRequest {

// One execution of a custom API: its id, the six parameters the user filled in, the message.
struct MyBotUserOwnApiResponse {
    int64_t Id = 0;
    std::string FirstParam;
    std::string SecondParam;
    std::string ThirdParam;
    std::string FourthParam;
    std::string FifthParam;
    std::string SixthParam;
    std::string Content;

    static const zv::http::Schema<MyBotUserOwnApiResponse>& Schema();
};

// The back office's preview: a stored API filled from a pasted answer, or from its own sample
// answer when none is pasted.
struct PreviewMyBotUserOwnApi {
    int64_t Id = 0;
    std::string JsonResponse;

    static const zv::http::Schema<PreviewMyBotUserOwnApi>& Schema();
};

}  // namespace myBotRequest
