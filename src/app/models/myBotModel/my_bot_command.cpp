/*
 * Builds the table descriptors for commands and their buttons. Each accessor fills a descriptor in
 * a lambda on its first call and keeps it in a function-local static, so later calls return a
 * reference to the same const object. The command descriptor refers to the button descriptor
 * through a one-to-many relation. The explicit instantiations at the end supply the template code
 * that the header declares extern.
 */
#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/common/columns.hpp"

#include "app/models/myBotModel/buttons.hpp"

namespace myBotModel {

using namespace zv::db;

const Table<MyBotCommandButton>& MyBotCommandButtonTable() {
    // Initialization of a local static is thread-safe since C++11, so concurrent first callers
    // wait for one build.
    static const Table<MyBotCommandButton> table = [] {
        using B = MyBotCommandButton;
        Table<B> t("my_bot_command_buttons");
        models::AddId(t);
        t.Col(
            &B::MyBotCommandId,
            {.name = "my_bot_command_id", .type = BigInt(), .notNull = true, .comment = "指令ID"});
        AddButtonHead(t);
        t.Col(&B::Path, {.name = "path", .type = Varchar(), .comment = "站内页面路径"});
        AddButtonTail(t);
        models::AddSoftDeletes(t, "my_bot_command_buttons");
        return t;
    }();
    return table;
}

const Table<MyBotCommand>& MyBotCommandTable() {
    static const Table<MyBotCommand> table = [] {
        using M = MyBotCommand;
        Table<M> t("my_bot_commands");
        models::AddId(t);
        t.Col(&M::Command,
              {.name = "command", .type = Varchar(), .notNull = true, .comment = "指令"});
        t.Col(&M::Content,
              {.name = "content", .type = Text(), .notNull = true, .comment = "回复内容"});
        t.Col(&M::Remark, {.name = "remark", .type = Varchar(), .comment = "备注"});
        t.Col(&M::Status, {.name = "status",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{1}),
                           .comment = "状态"});
        t.Col(&M::VideoUrl, {.name = "video_url", .type = Varchar(), .comment = "视频链接"});
        // Passes the accessor function itself, not its result. The key string has to equal the
        // column name given in MyBotCommandButtonTable; the compiler does not compare the two.
        t.HasMany(&M::Buttons, "buttons", "my_bot_command_id", &MyBotCommandButtonTable);
        t.Col(&M::Weight, {.name = "weight",
                           .type = BigInt(),
                           .notNull = true,
                           .def = Value(int64_t{0}),
                           .comment = "权重"});
        models::AddSoftDeletes(t, "my_bot_commands");
        return t;
    }();
    return table;
}

}  // namespace myBotModel

// An explicit instantiation of a zv::db template has to stand in a namespace that encloses zv::db,
// hence after myBotModel is closed.
template class zv::db::Table<myBotModel::MyBotCommandButton>;
template class zv::db::Query<myBotModel::MyBotCommandButton>;
template class zv::db::Table<myBotModel::MyBotCommand>;
template class zv::db::Query<myBotModel::MyBotCommand>;
