/*
 * Builds the table descriptors for default messages and their buttons. Each accessor constructs
 * its descriptor once, on first use, and then returns the same const object. The message
 * descriptor names the button accessor and the key column that joins the two tables. Explicit
 * instantiations at the end emit the Table and Query code for both row types.
 */
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/common/columns.hpp"

#include "app/models/myBotModel/buttons.hpp"

namespace myBotModel {

using namespace zv::db;

const Table<MyBotDefaultMessageButton>& MyBotDefaultMessageButtonTable() {
    static const Table<MyBotDefaultMessageButton> table = [] {
        using B = MyBotDefaultMessageButton;
        Table<B> t("my_bot_default_message_buttons");
        models::AddId(t);
        // This name is repeated as the key of the HasMany relation below; rename both together.
        t.Col(&B::MyBotDefaultMessageId, {.name = "my_bot_default_message_id",
                                          .type = BigInt(),
                                          .notNull = true,
                                          .comment = "默认消息id"});
        // Head and tail follow each other directly, because this button has no column of its own
        // to put between url and business.
        AddButtonHead(t);
        AddButtonTail(t);
        models::AddSoftDeletes(t, "my_bot_default_message_buttons");
        return t;
    }();
    return table;
}

const Table<MyBotDefaultMessage>& MyBotDefaultMessageTable() {
    static const Table<MyBotDefaultMessage> table = [] {
        using M = MyBotDefaultMessage;
        Table<M> t("my_bot_default_messages");
        models::AddId(t);
        t.Col(&M::Content,
              {.name = "content", .type = Text(), .notNull = true, .comment = "消息文本内容"});
        // The column default is true, while a freshly constructed MyBotDefaultMessage holds false;
        // code that fills the struct sets the flag itself if it wants a bot message.
        t.Col(&M::IsBotMessage, {.name = "is_bot_message",
                                 .type = Boolean(),
                                 .notNull = true,
                                 .def = Value(true),
                                 .comment = "是否是机器人消息"});
        t.Col(&M::Nickname, {.name = "nickname",
                             .type = Varchar(),
                             .notNull = true,
                             .def = Value("默认昵称"),
                             .comment = "昵称"});
        t.Col(&M::Status, {.name = "status",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{1}),
                           .comment = "状态"});
        // Registered between status and weight, the same place that Buttons has in the struct.
        t.HasMany(&M::Buttons, "buttons", "my_bot_default_message_id",
                  &MyBotDefaultMessageButtonTable);
        t.Col(&M::Weight, {.name = "weight",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{0}),
                           .comment = "权重"});
        // Messages have timestamp columns and their buttons do not, in step with the
        // models::Timestamps base that only the message struct has.
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "my_bot_default_messages");
        return t;
    }();
    return table;
}

}  // namespace myBotModel

// One Table and one Query instantiation per row type, pairing with the extern declarations in the
// header.
template class zv::db::Table<myBotModel::MyBotDefaultMessageButton>;
template class zv::db::Query<myBotModel::MyBotDefaultMessageButton>;
template class zv::db::Table<myBotModel::MyBotDefaultMessage>;
template class zv::db::Query<myBotModel::MyBotDefaultMessage>;
