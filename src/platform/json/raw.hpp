#pragma once
#include <string>

namespace zv::json {

// JSON text written by its producer and placed into an answer as it stands.
struct Raw {
    std::string text;
};

}  // namespace zv::json
