// A remote answer of arbitrary bytes through the whole reply builder of a custom API whose
// templates use text, images, media links, a list of images and a list of data items. A failure
// is a non-empty text that shows the answer; a reply has one image per link and listed element,
// one data item per listed element, the API's buttons, and writes as valid JSON.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/services/app/user/myBotService/custom_api.hpp"
#include "app/services/app/user/myBotService/tools.hpp"
#include "fuzz_support.hpp"
#include "platform/json/parse.hpp"
#include "platform/log/diagnostics.hpp"

namespace {

myBotModel::MyBotUserOwnApi MakeApi() {
    myBotModel::MyBotUserOwnApi api;
    api.Content = "温度{{?.data.temp}}℃ {{?.data.obj}} {{?.data.list.0.t}} <b>&</b>";
    api.ImageUrl = "{{?.data.cover}}";
    api.VideoUrl = "{{?.data.video}}";
    api.AudioUrl = "{{.data.audio}}";
    api.Images = "{{.data.pics}}";
    api.Data = "{{.data.list}}";
    api.FirstKeyValue = "{{.data.list.Zelvar.t}}";
    api.FourthKeyValue = "No.Zelvar={{.data.list.Zelvar.n}}";
    myBotModel::MyBotUserOwnApiButton button;
    button.Name = "more";
    button.Url = "https://example.com/more";
    button.Business = "openUrl";
    api.Buttons = std::vector{button};
    return api;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::log::SetDiagnostics(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const myBotModel::MyBotUserOwnApi api = MakeApi();
    const std::string body(reinterpret_cast<const char*>(data), size);

    auto reply = user::myBotService::FillReply(api, body);
    if (!reply) {
        const std::string& text = reply.error().what();
        FUZZ_CHECK(!text.empty());
        FUZZ_CHECK(text.find(body) != std::string::npos);
        return 0;
    }
    auto parsed = zv::json::Parse(body);
    FUZZ_CHECK(parsed.ok());
    nlohmann::json answer = std::move(parsed).value();
    if (answer.is_null()) answer = nlohmann::json::object();
    FUZZ_CHECK(answer.is_object());

    const auto& r = reply.value();
    const size_t pics = user::myBotService::getSlice(api.Images, answer).size();
    const size_t items = user::myBotService::getSlice(api.Data, answer).size();
    FUZZ_CHECK(r.Images.size() == 1 + pics);
    FUZZ_CHECK(r.Data.size() == items);
    for (const auto& d : r.Data) FUZZ_CHECK(d.Did.size() == 10);
    FUZZ_CHECK(r.Buttons.size() == 1 && r.Buttons[0].Name == "more");
    FUZZ_CHECK(r.Expand.empty());

    std::string out;
    user::myBotService::JsonOf(r).Write(r, out);
    const auto written = nlohmann::json::parse(out, nullptr, false);
    FUZZ_CHECK(!written.is_discarded() && written.is_object());
    FUZZ_CHECK(written.at("content").get<std::string>() == r.Content);
    return 0;
}
