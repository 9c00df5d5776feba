#include "app/services/common/botTransfer/bot_content.hpp"

namespace botTransfer {
namespace {

using namespace myBotModel;

// Heaviest first, then in the order they were made: the order the chat shows them in.
const zv::db::PreloadSpec kByWeight{"", {}, "weight DESC,id ASC"};

}  // namespace

zv::Result<BotContent> LoadContent(zv::db::Session& s) {
    BotContent content;
    auto messages = MyBotDefaultMessageTable()
                        .Find()
                        .Order("weight DESC,id ASC")
                        .Preload("buttons", kByWeight)
                        .All(s);
    if (!messages) return messages.error();
    content.defaultMessages = std::move(messages).value();
    auto commands =
        MyBotCommandTable().Find().Order("weight DESC,id ASC").Preload("buttons", kByWeight).All(s);
    if (!commands) return commands.error();
    content.commands = std::move(commands).value();
    auto apis = MyBotUserOwnApiTable()
                    .Find()
                    .Order("id ASC")
                    .Preload("buttons", kByWeight)
                    .Preload("form_items", {"", {}, "param_index ASC,id ASC"})
                    .Preload("form_items.options", kByWeight)
                    .All(s);
    if (!apis) return apis.error();
    content.customApis = std::move(apis).value();
    // A row without children was loaded with an empty list, which the document writes as [].
    return content;
}

}  // namespace botTransfer
