/*
 * Registers the shared button columns on a table descriptor in two halves, so that a table can
 * place a column of its own between them. Callers run AddButtonHead first and AddButtonTail second
 * on the same descriptor. The command buttons use the gap for path, which gives name to url, then
 * path, then business to weight.
 */
#pragma once
// The button columns shared by the three button tables, added in place by each descriptor.
#include "app/models/common/common.hpp"
#include "platform/db/table.hpp"

namespace myBotModel {

// name, command_content, fill_content, fill_tip, url
template <class T>
void AddButtonHead(zv::db::Table<T>& t) {
    using namespace zv::db;
    // T needs the members of ButtonFields. When T inherits them, &T::Name is a pointer to a member
    // of ButtonFields, which converts to a pointer to a member of T.
    t.Col(&T::Name, {.name = "name", .type = Varchar(), .notNull = true, .comment = "按钮名称"});
    t.Col(&T::CommandContent,
          {.name = "command_content", .type = Varchar(), .comment = "指令名称"});
    t.Col(&T::FillContent, {.name = "fill_content", .type = Varchar(), .comment = "填充内容"});
    t.Col(&T::FillTip, {.name = "fill_tip", .type = Varchar(), .comment = "填充提示"});
    t.Col(&T::Url, {.name = "url", .type = Varchar(), .comment = "目标url"});
}

// business, button_style_type, button_is_plain, button_is_round, status, weight
template <class T>
void AddButtonTail(zv::db::Table<T>& t) {
    using namespace zv::db;
    t.Col(&T::Business,
          {.name = "business", .type = Varchar(), .notNull = true, .comment = "业务"});
    t.Col(&T::ButtonStyleType,
          {.name = "button_style_type", .type = Varchar(), .comment = "按钮风格"});
    // The two flags declare no default, unlike status and weight below, so a row has to bring its
    // own values; ButtonFields starts both at false.
    t.Col(&T::ButtonIsPlain,
          {.name = "button_is_plain", .type = Boolean(), .notNull = true, .comment = "是否朴素"});
    t.Col(&T::ButtonIsRound,
          {.name = "button_is_round", .type = Boolean(), .notNull = true, .comment = "是否圆角"});
    t.Col(&T::Status, {.name = "status",
                       .type = BigInt(),
                       .notNull = true,
                       .def = Value(int64_t{1}),
                       .comment = "状态"});
    t.Col(&T::Weight, {.name = "weight",
                       .type = BigInt(),
                       .notNull = true,
                       .def = Value(int64_t{0}),
                       .comment = "权重"});
}

}  // namespace myBotModel
