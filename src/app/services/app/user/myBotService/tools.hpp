#pragma once
// Filling reply templates with values picked out of a remote JSON answer by dotted path.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/result.hpp"

namespace user::myBotService {

struct FilledText {
    std::string text;  // always filled, markers included
    zv::Status err;    // present when a required placeholder found no value
};

// Replaces {{.path}} and {{?.path}} placeholders by the values the paths reach in answer.
FilledText myReplaceAll(const std::string& text, const nlohmann::json& answer);

// The paths of a template's placeholders, split at the dots, in the form myReplaceAll looks
// them up.
std::vector<std::vector<std::string>> placeholderPaths(const std::string& text);

// The path of a list template such as {{.data.list}}, split at the dots.
std::vector<std::string> slicePath(const std::string& targetFieldName);

// The elements of the list named by a template such as {{.data.list}}, or none. They point into
// answer: nothing of it is copied.
std::vector<const nlohmann::json*> getSlice(const std::string& targetFieldName,
                                            const nlohmann::json& answer);

// Walks segments from value: member names in objects, indexes in lists. nullptr when the path
// leads nowhere; a JSON null that is reached is returned as found.
const nlohmann::json* getFieldValue(const nlohmann::json& value,
                                    std::span<const std::string> segments);

// The same walk, except that the value it starts from must be an object.
const nlohmann::json* getFieldValueSlice(const nlohmann::json& value,
                                         std::span<const std::string> segments);

// The decimal integer at the start of segment ("2abc" gives 2), or -1.
int64_t getIndex(const std::string& segment);

}  // namespace user::myBotService
