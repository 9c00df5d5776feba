#pragma once
// The API's description as an OpenAPI 3.1 document, from the routes' own descriptions.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/route_doc.hpp"

namespace zv::http {

struct ApiInfo {
    std::string title{};
    std::string version{};
    std::string description{};
    std::vector<std::pair<std::string, std::string>> servers{};  // url, description
    std::vector<std::pair<std::string, std::string>> tags{};     // name, description
};

// Records with a name become components referred to where they occur; two different records
// of one name are told apart by a suffix. An operation without a summary is summed up by the
// last segment of its path.
nlohmann::ordered_json OpenApiDocument(const ApiInfo& info,
                                       const std::vector<Operation>& operations);

}  // namespace zv::http
