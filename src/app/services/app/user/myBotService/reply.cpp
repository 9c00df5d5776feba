#include "app/services/app/user/myBotService/reply.hpp"

#include "platform/json/text_writer.hpp"

namespace myBotService {
namespace {

using zv::json::AppendValue;

// "key":value, with a leading comma unless it is the first member.
template <class V>
void Member(std::string& out, const char* key, const V& value, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
    AppendValue(out, value);
}

void WriteItem(std::string& out, const Image& i) {
    Member(out, "src_type", i.SrcType, true);
    Member(out, "url", i.Url);
}

void WriteItem(std::string& out, const Data& d) {
    Member(out, "did", d.Did, true);
    Member(out, "first_key_value", d.FirstKeyValue);
    Member(out, "second_key_value", d.SecondKeyValue);
    Member(out, "third_key_value", d.ThirdKeyValue);
    Member(out, "fourth_key_value", d.FourthKeyValue);
    Member(out, "fifth_key_value", d.FifthKeyValue);
    Member(out, "sixth_key_value", d.SixthKeyValue);
}

void WriteItem(std::string& out, const Button& b) {
    Member(out, "name", b.Name, true);
    Member(out, "url", b.Url);
    Member(out, "business", b.Business);
    Member(out, "button_style_type", b.ButtonStyleType);
    Member(out, "button_is_plain", b.ButtonIsPlain);
    Member(out, "button_is_round", b.ButtonIsRound);
    Member(out, "fill_content", b.FillContent);
    Member(out, "fill_tip", b.FillTip);
    Member(out, "command_content", b.CommandContent);
    Member(out, "path", b.Path);
}

// An empty list is null.
template <class Item>
void List(std::string& out, const char* key, const std::vector<Item>& items) {
    out += ",\"";
    out += key;
    out += "\":";
    if (items.empty()) {
        out += "null";
        return;
    }
    char sep = '[';
    for (const auto& item : items) {
        out += sep;
        sep = ',';
        out += '{';
        WriteItem(out, item);
        out += '}';
    }
    out += ']';
}

}  // namespace

void WriteJson(const UserOwnApiResponse& r, std::string& out) {
    out += '{';
    Member(out, "content", r.Content, true);
    List(out, "images", r.Images);
    Member(out, "video_url", r.VideoUrl);
    Member(out, "audio_url", r.AudioUrl);
    List(out, "data", r.Data);
    List(out, "buttons", r.Buttons);
    Member(out, "expand", r.Expand);
    out += '}';
}

}  // namespace myBotService
