/*
 * Turns a custom API's configuration into the address to call, and the remote answer into a chat
 * reply. The matching rule decides whether the address gets a query from the message, from the
 * numbered parameters, or none. For the reply, the paths named by the templates are collected
 * first, the body is parsed for just those, and the templates are then filled from the result. The
 * form items must be loaded before the address is built, and the buttons before the reply is
 * filled.
 */
#include "app/services/app/user/myBotService/custom_api.hpp"

#include <nlohmann/json.hpp>

#include "app/services/app/user/myBotService/tools.hpp"
#include "configuration/deployment.hpp"
#include "platform/json/selection.hpp"
#include "platform/json/value_text.hpp"
#include "platform/log/diagnostics.hpp"
#include "platform/net/url.hpp"
#include "utils/myUrlParse/my_url_parse.hpp"
#include "utils/randStr/rand_str.hpp"

namespace user::myBotService {
namespace {

using myBotModel::MyBotUserOwnApi;
using zv::log::Diagnostic;

constexpr const char* kSubstringNeedsOneParam = "子串匹配有且只能一个参数，请管理员前往后台配置";

bool HasShortVideoLink(const std::string& content) {
    // The prefix may stand anywhere in the message, since shared links often come with text around
    // them.
    for (const auto& prefix : configuration::Env().ShortVideoPrefixes) {
        if (content.find(prefix) != std::string::npos) return true;
    }
    return false;
}

const std::string* ParamAt(const myBotRequest::MyBotUserOwnApiResponse& p, int64_t index) {
    switch (index) {
        case 1:
            return &p.FirstParam;
        case 2:
            return &p.SecondParam;
        case 3:
            return &p.ThirdParam;
        case 4:
            return &p.FourthParam;
        case 5:
            return &p.FifthParam;
        case 6:
            return &p.SixthParam;
        // An index outside 1 to 6 has no parameter; ParamQuery skips such a slot.
        default:
            return nullptr;
    }
}

bool FirstItemNamed(const MyBotUserOwnApi& api) {
    // Covers three cases at once: items not loaded, no items, and a first item without a name. The
    // first item is the lowest slot only because the caller loads them in slot order.
    return api.FormItems && !api.FormItems->empty() && !api.FormItems->front().ParamName.empty();
}

// "SubstringMatching": one pair, the first slot's key and the message (or the first link of a
// message that carries a short-video link).
zv::Result<std::string> SubstringQuery(const MyBotUserOwnApi& api, const std::string& content) {
    std::string value = content;
    if (HasShortVideoLink(content)) {
        auto links = myUrlParse::ExtractURLs(content);
        // If no link can be extracted despite the matching prefix, the whole message stays the
        // value.
        if (!links.empty()) {
            value = links.front();
            Diagnostic("子串匹配提取到的链接的为：", value);
        }
    }
    if (!FirstItemNamed(api)) return zv::Error(kSubstringNeedsOneParam);
    // The value can be a link with its own "?" and "&"; unescaped, those would be read as parts of
    // the outer query.
    return api.FormItems->front().ParamName + "=" + zv::net::QueryEscape(value);
}

// "ExactMatchWithParam": one pair per named slot 1 to 6, in the slots' order.
std::string ParamQuery(const MyBotUserOwnApi& api,
                       const myBotRequest::MyBotUserOwnApiResponse& params) {
    // An unnamed first slot gives an empty query even when later slots have names.
    if (!FirstItemNamed(api)) return {};
    std::string query;
    for (const auto& item : *api.FormItems) {
        if (item.ParamName.empty()) continue;
        const std::string* value = ParamAt(params, item.ParamIndex);
        if (value == nullptr) continue;
        if (!query.empty()) query += '&';
        // With slot 1 named city, slot 3 named day, FirstParam "rome" and ThirdParam "2", this
        // builds "city=rome&day=2". An empty parameter is still sent, as "day=".
        query += item.ParamName + "=" + zv::net::QueryEscape(*value);
    }
    Diagnostic("我是参数paramUrl:", query);
    return query;
}

// What of an answer the API's templates read: each placeholder's value whole, the image list
// whole, and the item list's length. In the items' templates, a name with Zelvar in it stands for
// every position (and every name), since the item's index takes its place.
zv::json::Selection SelectionOf(const MyBotUserOwnApi& api) {
    using zv::json::Selection;
    // Must cover all that FillReply reads. A template field filled there but not added here would
    // find its value missing from the parsed answer.
    Selection selection;
    auto add = [&selection](const std::vector<std::string>& path, Selection::End end,
                            bool itemTemplate) {
        std::vector<Selection::Step> steps;
        steps.reserve(path.size());
        for (const auto& segment : path) {
            // The third member marks a wildcard step. For an item path of data, Zelvar, title the
            // middle step matches any position, because DataItem puts the real index there only
            // after parsing.
            steps.push_back({segment, getIndex(segment),
                             itemTemplate && segment.find("Zelvar") != std::string::npos});
        }
        selection.Add(steps, end);
    };
    for (const std::string* text : {&api.Content, &api.ImageUrl, &api.VideoUrl, &api.AudioUrl}) {
        for (const auto& path : placeholderPaths(*text)) add(path, Selection::End::Whole, false);
    }
    for (const std::string* text : {&api.FirstKeyValue, &api.SecondKeyValue, &api.ThirdKeyValue,
                                    &api.FourthKeyValue, &api.FifthKeyValue, &api.SixthKeyValue}) {
        for (const auto& path : placeholderPaths(*text)) add(path, Selection::End::Whole, true);
    }
    add(slicePath(api.Images), Selection::End::Whole, false);
    // The list's length is enough: DataItem reads the values through its own templates, whose
    // paths were added above.
    add(slicePath(api.Data), Selection::End::Shape, false);
    return selection;
}

// The answer as an object: null counts as an empty one; anything else fails with the parser's
// reason.
zv::Result<nlohmann::json> ParseObject(const std::string& body,
                                       const zv::json::Selection& selection) {
    auto parsed = zv::json::ParseSelected(body, selection);
    if (!parsed) return parsed.error();
    nlohmann::json answer = std::move(parsed).value();
    if (answer.is_null()) return nlohmann::json::object();
    // Valid JSON of another kind is refused here; a top-level array gives "cannot unmarshal array
    // into an object".
    if (!answer.is_object())
        return zv::Error(std::string("cannot unmarshal ") + answer.type_name() + " into an object");
    return answer;
}

std::string ReplaceWord(const std::string& text, std::string_view word, const std::string& by) {
    std::string out;
    size_t pos = 0;
    // A single pass that resumes after each hit, so inserted text is not searched again. The word
    // must not be empty, or pos would never advance. "a.Zelvar.b" with "3" becomes "a.3.b".
    for (size_t hit; (hit = text.find(word, pos)) != std::string::npos; pos = hit + word.size()) {
        out.append(text, pos, hit - pos);
        out += by;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// One item of the object list: the key-value templates with the element's index in place of
// Zelvar, filled over the whole answer; missing values keep their markers.
Data DataItem(const MyBotUserOwnApi& api, size_t index, const nlohmann::json& answer) {
    Data d;
    d.Did = randStr::RandStringBytesMaskImprSrcUnsafe2(10);
    const std::string k = std::to_string(index);
    // Pairs each template with the field it fills, so the loop below treats all six alike.
    const std::pair<const std::string*, std::string*> slots[] = {
        {&api.FirstKeyValue, &d.FirstKeyValue}, {&api.SecondKeyValue, &d.SecondKeyValue},
        {&api.ThirdKeyValue, &d.ThirdKeyValue}, {&api.FourthKeyValue, &d.FourthKeyValue},
        {&api.FifthKeyValue, &d.FifthKeyValue}, {&api.SixthKeyValue, &d.SixthKeyValue},
    };
    for (const auto& [tmpl, slot] : slots) {
        // An empty template leaves its field empty. For the others the index goes in first, since
        // the placeholder names a real element only then; the fill's error is not read, so one
        // incomplete item does not fail the reply.
        if (tmpl->empty()) continue;
        *slot = myReplaceAll(ReplaceWord(*tmpl, "Zelvar", k), answer).text;
    }
    return d;
}

}  // namespace

std::string JoinQuery(std::string url, const std::string& query) {
    while (!url.empty() && url.back() == '?') url.pop_back();
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += query;
    return url;
}

zv::Result<std::string> BuildRequestUrl(const MyBotUserOwnApi& api,
                                        const myBotRequest::MyBotUserOwnApiResponse& params) {
    if (api.MatchingRule == "SubstringMatching") {
        auto query = SubstringQuery(api, params.Content);
        // The one rule that can fail: without a named first slot there is no key to send the
        // message under.
        if (!query) return query.error();
        return JoinQuery(api.Url, query.value());
    }
    if (api.MatchingRule == "ExactMatchWithParam")
        return JoinQuery(api.Url, ParamQuery(api, params));
    // Other matching rules send no parameters, so the configured url is used unchanged.
    return api.Url;
}

zv::Result<UserOwnApiResponse> FillReply(const MyBotUserOwnApi& api, const std::string& body,
                                         ReplyFault* fault) {
    auto blame = [fault](bool notJson, std::string reason) {
        // The fault gets the bare reason, while the returned errors also quote the body. Callers
        // that keep no figures pass null.
        if (fault != nullptr) *fault = {notJson, std::move(reason)};
    };
    auto parsed = ParseObject(body, SelectionOf(api));
    if (!parsed) {
        Diagnostic("解析 JSON 出错:", parsed.error().what());
        // Counted as not JSON also when the body is valid JSON but neither an object nor null,
        // since ParseObject refuses both alike.
        blame(true, "解析 JSON 出错:" + parsed.error().what());
        return zv::Error("解析 JSON 出错:" + parsed.error().what() +
                         "<br><br><span style='color:red;'>接口响应结果为：" + body + "</span>");
    }
    const nlohmann::json& answer = parsed.value();
    auto responded = [&] { return "<span style='color:red;'>接口响应为：" + body + "</span>"; };

    UserOwnApiResponse reply;
    // The four single templates are filled in turn, and the first that fails ends the call, so no
    // partly filled reply is returned. An empty template is skipped and leaves its part of the
    // reply empty.
    if (!api.Content.empty()) {
        Diagnostic("文本内容需要替换的字符串为：", api.Content);
        auto filled = myReplaceAll(api.Content, answer);
        if (!filled.err.ok()) {
            blame(false, filled.err.error().what());
            return zv::Error(filled.err.error().what() + filled.text + "<br><br>" + responded());
        }
        reply.Content = std::move(filled.text);
        Diagnostic("文本内容替换之后的为:", reply.Content);
    }
    if (!api.ImageUrl.empty()) {
        auto filled = myReplaceAll(api.ImageUrl, answer);
        if (!filled.err.ok()) {
            blame(false, filled.err.error().what());
            return zv::Error(filled.err.error().what() + responded());
        }
        reply.Images.push_back({2, std::move(filled.text)});
    }
    if (!api.VideoUrl.empty()) {
        auto filled = myReplaceAll(api.VideoUrl, answer);
        if (!filled.err.ok()) {
            blame(false, filled.err.error().what());
            return zv::Error(filled.err.error().what() + responded());
        }
        reply.VideoUrl = std::move(filled.text);
    }
    if (!api.AudioUrl.empty()) {
        Diagnostic("audio需要替换的字符串为：", api.AudioUrl);
        auto filled = myReplaceAll(api.AudioUrl, answer);
        if (!filled.err.ok()) {
            blame(false, filled.err.error().what());
            return zv::Error(filled.err.error().what() + responded());
        }
        reply.AudioUrl = std::move(filled.text);
        Diagnostic("替换完成之后的audio字符串为：", reply.AudioUrl);
    }
    // Appended after the image of the ImageUrl template, so that one stays first when both are
    // configured.
    for (const nlohmann::json* element : getSlice(api.Images, answer)) {
        reply.Images.push_back({2, zv::json::FormatValue(*element)});
    }
    const auto items = getSlice(api.Data, answer);
    // The list sets only the number of items; k runs from 0, matching JSON array positions, and
    // the whole answer is passed because the item templates start at its root.
    for (size_t k = 0; k < items.size(); ++k) reply.Data.push_back(DataItem(api, k, answer));
    if (api.Buttons) reply.Buttons = *api.Buttons;
    return reply;
}

}  // namespace user::myBotService
