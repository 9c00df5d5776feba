#pragma once
#include <cstdint>
#include <string>

#include "platform/http/binding.hpp"

namespace settingRequest {

// The site's title and description, changed on the row with this id.
struct UpdateSite {
    int64_t Id = 0;
    std::string Title;
    std::string Desc;

    static const zv::http::Schema<UpdateSite>& Schema();
};

}  // namespace settingRequest
