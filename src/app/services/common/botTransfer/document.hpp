#pragma once
// The bot document: {"format", "version", "secrets", "default_messages", "commands",
// "custom_apis"}, each item holding its table's content columns and its children.
#include <string>

#include "app/services/common/botTransfer/bot_content.hpp"
#include "platform/core/result.hpp"

namespace botTransfer {

// The document's text. Without secrets, a custom API's secret columns and the secret parts of
// its address are replaced by the withheld marker.
std::string WriteDocument(const BotContent& content, bool withSecrets);

// The stored content's document.
zv::Result<std::string> ExportDocument(zv::db::Session& s, bool withSecrets);

// Reads a whole document: its size, form, version, the bounds on counts and texts, and keys
// that repeat. A refusal says what and where.
zv::Result<BotContent> ReadDocument(const std::string& text);

// One item of a kind as the document writes it (with secrets), for comparing rows.
std::string ItemText(const myBotModel::MyBotDefaultMessage& m);
std::string ItemText(const myBotModel::MyBotCommand& c);
std::string ItemText(const myBotModel::MyBotUserOwnApi& a);

}  // namespace botTransfer
