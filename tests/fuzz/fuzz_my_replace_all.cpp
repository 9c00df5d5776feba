// Template filling over arbitrary templates and answers. Input: template, a NUL byte, JSON.
// Checks that filling never fails on its own terms and that numbers print in a form that reads
// back as the same double.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "app/services/app/user/myBotService/tools.hpp"
#include "platform/json/value_text.hpp"
#include "platform/log/diagnostics.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\0');
    std::string tmpl = input.substr(0, cut);
    std::string jsonText = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    nlohmann::json answer = nlohmann::json::parse(jsonText, nullptr, false);
    if (answer.is_discarded() || answer.is_null()) answer = nlohmann::json::object();
    if (!answer.is_object()) return 0;  // the caller rejects any other answer

    auto [filled, err] = user::myBotService::myReplaceAll(tmpl, answer);
    if (!err.ok()) {
        static const std::string head = "<span style='color:red;'>返回格式中未包含这些字段：";
        if (err.error().what().rfind(head, 0) != 0) std::abort();
        if (filled.find("字段不存在]") == std::string::npos) std::abort();
    }
    // Text without a placeholder opening comes back unchanged.
    if (tmpl.find("{{") == std::string::npos && filled != tmpl) std::abort();

    for (const auto& element : user::myBotService::getSlice(tmpl, answer)) {
        (void)zv::json::FormatValue(*element);
    }

    if (size >= sizeof(double)) {
        double d;
        std::memcpy(&d, data, sizeof d);
        if (std::isfinite(d)) {
            std::string text = zv::json::FormatNumber(d);
            if (std::strtod(text.c_str(), nullptr) != d) std::abort();
        }
    }
    return 0;
}
