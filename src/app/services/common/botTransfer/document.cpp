/*
 * Turns the bot's content into the JSON document and back. Writing goes from rows to items, with
 * the children nested under their parent, and can put a marker in place of a custom API's secrets.
 * Reading checks size, nesting, format and version before it looks at the lists, then builds the
 * rows and stops at the first refusal, which carries the path of the offending place. The item
 * writers also serve ItemText, so two rows can be compared by the text the document would hold for
 * them.
 */
#include "app/services/common/botTransfer/document.hpp"

#include <map>
#include <set>

#include "app/services/common/botTransfer/document_format.hpp"
#include "app/services/common/botTransfer/items.hpp"
#include "app/services/common/botTransfer/url_secrets.hpp"
#include "platform/json/parse.hpp"

namespace botTransfer {
namespace {

using namespace myBotModel;

// The columns by which a child row points at its parent. ItemOf and ReadItem get the one that
// belongs to the child's table, while top-level rows pass an empty link.
constexpr const char* kMessageLink = "my_bot_default_message_id";
constexpr const char* kCommandLink = "my_bot_command_id";
constexpr const char* kApiLink = "my_bot_user_own_api_id";
constexpr const char* kFormItemLink = "my_bot_user_own_api_form_item_id";

// ---- writing ----

template <class C>
Json ListOf(const zv::db::Table<C>& table, const std::optional<std::vector<C>>& list,
            std::string_view link) {
    Json out = Json::array();
    // A list that was not loaded is written as [], the same as one that was loaded and found
    // empty.
    if (!list) return out;
    for (const auto& c : *list) out.push_back(ItemOf(table, c, link));
    return out;
}

Json MessageItem(const MyBotDefaultMessage& m) {
    Json item = ItemOf(MyBotDefaultMessageTable(), m, "");
    item["buttons"] = ListOf(MyBotDefaultMessageButtonTable(), m.Buttons, kMessageLink);
    return item;
}

Json CommandItem(const MyBotCommand& c) {
    Json item = ItemOf(MyBotCommandTable(), c, "");
    item["buttons"] = ListOf(MyBotCommandButtonTable(), c.Buttons, kCommandLink);
    return item;
}

Json ApiItem(const MyBotUserOwnApi& a, bool withSecrets) {
    const auto& table = MyBotUserOwnApiTable();
    Json item = ItemOf(table, a, "");
    if (!withSecrets) {
        for (const auto& c : table.schema().columns) {
            auto it = item.find(c.name);
            if (!c.secret || it == item.end() || !it->is_string()) continue;
            // An empty secret stays empty instead of becoming the marker, so an import can tell
            // "there was none" from "there was one, not exported" and asks for a value only in the
            // second case.
            if (!it->get_ref<const std::string&>().empty()) *it = std::string(kWithheld);
        }
        // The address is masked in its secret parts alone, which lets an import compare the rest
        // of it with a stored address. It is worked out from the row's own Url, whatever the loop
        // above left in the item.
        item["url"] = WithholdUrlSecrets(a.Url);
    }
    item["buttons"] = ListOf(MyBotUserOwnApiButtonTable(), a.Buttons, kApiLink);
    Json forms = Json::array();
    if (a.FormItems) {
        for (const auto& f : *a.FormItems) {
            Json form = ItemOf(MyBotUserOwnApiFormItemTable(), f, kApiLink);
            form["options"] =
                ListOf(MyBotUserOwnApiFormItemOptionTable(), f.Options, kFormItemLink);
            forms.push_back(std::move(form));
        }
    }
    item["form_items"] = std::move(forms);
    return item;
}

// ---- reading ----

using Refusal = std::optional<std::string>;

// The array under key: absent counts as empty for children; anything but an array is refused.
Refusal ArrayAt(const Json& item, const char* key, const std::string& where, size_t max,
                const Json*& out) {
    static const Json empty = Json::array();
    auto it = item.find(key);
    // The result points either at this shared empty array or into item, so item must outlive its
    // use. Setting it first means that an absent or null key reads as no children, without a
    // special case in the callers.
    out = &empty;
    if (it == item.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) return where + "." + key + " is not a list";
    if (it->size() > max) {
        return where + "." + key + " has " + std::to_string(it->size()) + " entries (at most " +
               std::to_string(max) + ")";
    }
    out = &*it;
    return std::nullopt;
}

template <class C>
Refusal ReadChildren(const Json& item, const char* key, const zv::db::Table<C>& table,
                     std::string_view link, const std::string& where, size_t max,
                     std::optional<std::vector<C>>& out) {
    const Json* list = nullptr;
    if (auto r = ArrayAt(item, key, where, max, list)) return r;
    // The list is engaged even when the key is absent. A row read from the document then looks
    // like one loaded from the database, where having no children is an empty list.
    out.emplace();
    for (size_t i = 0; i < list->size(); ++i) {
        C c{};
        // Paths grow as the reader descends, so a refusal can name a place such as
        // commands[2].buttons[0].
        const std::string at = where + "." + key + "[" + std::to_string(i) + "]";
        if (auto r = ReadItem(table, (*list)[i], link, {}, at, c)) return r;
        out->push_back(std::move(c));
    }
    return std::nullopt;
}

Refusal ReadMessage(const Json& item, const std::string& where, MyBotDefaultMessage& m) {
    if (auto r = ReadItem(MyBotDefaultMessageTable(), item, "", {"buttons"}, where, m)) return r;
    return ReadChildren(item, "buttons", MyBotDefaultMessageButtonTable(), kMessageLink, where,
                        kMaxButtons, m.Buttons);
}

Refusal ReadCommand(const Json& item, const std::string& where, MyBotCommand& c) {
    if (auto r = ReadItem(MyBotCommandTable(), item, "", {"buttons"}, where, c)) return r;
    return ReadChildren(item, "buttons", MyBotCommandButtonTable(), kCommandLink, where,
                        kMaxButtons, c.Buttons);
}

Refusal ReadApi(const Json& item, const std::string& where, MyBotUserOwnApi& a) {
    if (auto r = ReadItem(MyBotUserOwnApiTable(), item, "", {"buttons", "form_items"}, where, a))
        return r;
    if (auto r = ReadChildren(item, "buttons", MyBotUserOwnApiButtonTable(), kApiLink, where,
                              kMaxButtons, a.Buttons))
        return r;
    const Json* forms = nullptr;
    if (auto r = ArrayAt(item, "form_items", where, kMaxFormItems, forms)) return r;
    a.FormItems.emplace();
    // The param_index values this API has used so far; two form items may not claim the same one.
    std::set<int64_t> slots;
    for (size_t i = 0; i < forms->size(); ++i) {
        MyBotUserOwnApiFormItem f{};
        const std::string at = where + ".form_items[" + std::to_string(i) + "]";
        if (auto r =
                ReadItem(MyBotUserOwnApiFormItemTable(), (*forms)[i], kApiLink, {"options"}, at, f))
            return r;
        // With the range 1 to 6 and no repeats, an API can hold six form items at most, which
        // agrees with kMaxFormItems.
        if (f.ParamIndex < 1 || f.ParamIndex > 6) {
            return at + ".param_index " + std::to_string(f.ParamIndex) + " is not 1 to 6";
        }
        if (!slots.insert(f.ParamIndex).second) {
            return at + ".param_index " + std::to_string(f.ParamIndex) + " repeats";
        }
        // Options are read into f before it is moved into the list, and their path continues that
        // of the form item.
        if (auto r = ReadChildren((*forms)[i], "options", MyBotUserOwnApiFormItemOptionTable(),
                                  kFormItemLink, at, kMaxOptions, f.Options))
            return r;
        a.FormItems->push_back(std::move(f));
    }
    return std::nullopt;
}

// Reads one top-level list; a row's key must be given and must not repeat.
template <class T, class Read>
Refusal ReadList(const Json& doc, const char* key, const char* keyName, size_t max, Read read,
                 std::vector<T>& out) {
    auto it = doc.find(key);
    // Unlike a child list, a top-level list has to be present: a document that lacks one is
    // refused rather than read as having no such rows, which would matter to an import that
    // deletes what is missing.
    if (it == doc.end()) return std::string("the document has no \"") + key + "\" list";
    if (!it->is_array()) return std::string(key) + " is not a list";
    if (it->size() > max) {
        return std::string(key) + " has " + std::to_string(it->size()) + " entries (at most " +
               std::to_string(max) + ")";
    }
    // Maps each key to the index where it first stood, so that a repeat can name both places, as
    // in: commands[3].command "start" repeats commands[0].
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < it->size(); ++i) {
        const std::string where = std::string(key) + "[" + std::to_string(i) + "]";
        T row{};
        if (auto r = read((*it)[i], where, row)) return r;
        // This reference looks into row, so its last use has to come before row is moved into out.
        const std::string& k = KeyOf(row);
        if (k.empty()) return where + "." + keyName + " is empty";
        auto [at, fresh] = seen.emplace(k, i);
        if (!fresh) {
            return where + "." + keyName + " \"" + k + "\" repeats " + key + "[" +
                   std::to_string(at->second) + "]";
        }
        out.push_back(std::move(row));
    }
    return std::nullopt;
}

}  // namespace

std::string WriteDocument(const BotContent& content, bool withSecrets) {
    Json doc = Json::object();
    doc["format"] = std::string(kFormat);
    doc["version"] = kVersion;
    doc["secrets"] = withSecrets ? "included" : "withheld";
    // Each list is filled before the next key is added to doc, so none of these references has to
    // survive a later insertion.
    Json& messages = doc["default_messages"] = Json::array();
    for (const auto& m : content.defaultMessages) messages.push_back(MessageItem(m));
    Json& commands = doc["commands"] = Json::array();
    for (const auto& c : content.commands) commands.push_back(CommandItem(c));
    Json& apis = doc["custom_apis"] = Json::array();
    for (const auto& a : content.customApis) apis.push_back(ApiItem(a, withSecrets));
    return doc.dump(2) + "\n";
}

zv::Result<BotContent> ReadDocument(const std::string& text) {
    // The size is checked first because the steps after it scan or copy the whole text.
    if (text.size() > kMaxDocumentBytes) {
        return zv::Error("the document is " + std::to_string(text.size()) +
                         " bytes, more than the " + std::to_string(kMaxDocumentBytes) +
                         " bytes allowed");
    }
    // Nesting deeper than any document needs is refused before the parser builds it.
    if (zv::json::FindExcessNesting(text, kMaxDepth) != std::string::npos) {
        return zv::Error("the document nests deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return zv::Error(std::string("the document is not JSON: ") + e.what());
    }
    if (!doc.is_object()) return zv::Error("the document is not a JSON object");
    const auto format = doc.find("format");
    if (format == doc.end() || *format != std::string(kFormat)) {
        return zv::Error("not a bot document: \"format\" must be \"" + std::string(kFormat) + "\"");
    }
    const auto version = doc.find("version");
    // Only an integer will do: 1.0 parses as a floating-point number and is refused here.
    if (version == doc.end() || !version->is_number_integer()) {
        return zv::Error("the document has no integer \"version\"");
    }
    // The version is compared before unknown fields are looked for, so a document of another
    // version is refused for its version and not for some field this reader doesn't know.
    if (*version != kVersion) {
        return zv::Error("version " + version->dump() + " is not supported (this server reads " +
                         "version " + std::to_string(kVersion) + ")");
    }
    // A misspelt list name is reported here instead of being ignored. The "secrets" field is
    // accepted but its value is not used; an import finds withheld values by the marker itself.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        static const std::set<std::string> known = {"format",   "version",          "secrets",
                                                    "commands", "default_messages", "custom_apis"};
        if (!known.contains(it.key())) {
            return zv::Error("the document has an unknown field \"" + it.key() + "\"");
        }
    }
    BotContent content;
    // Rows already read are dropped with content when a later list is refused, so the caller gets
    // a whole document or an error.
    if (auto r = ReadList(doc, "default_messages", "content", kMaxDefaultMessages, ReadMessage,
                          content.defaultMessages))
        return zv::Error(*r);
    if (auto r = ReadList(doc, "commands", "command", kMaxCommands, ReadCommand, content.commands))
        return zv::Error(*r);
    if (auto r =
            ReadList(doc, "custom_apis", "command", kMaxCustomApis, ReadApi, content.customApis))
        return zv::Error(*r);
    return content;
}

zv::Result<std::string> ExportDocument(zv::db::Session& s, bool withSecrets) {
    auto content = LoadContent(s);
    if (!content) return content.error();
    return WriteDocument(content.value(), withSecrets);
}

std::string ItemText(const MyBotDefaultMessage& m) {
    return MessageItem(m).dump();
}

std::string ItemText(const MyBotCommand& c) {
    return CommandItem(c).dump();
}

// Secrets are kept in this text, so a row that differs from the stored one only in a secret still
// counts as changed.
std::string ItemText(const MyBotUserOwnApi& a) {
    return ApiItem(a, true).dump();
}

}  // namespace botTransfer
