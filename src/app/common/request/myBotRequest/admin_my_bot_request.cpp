/*
 * Describes how requests on default messages, commands and their buttons are read into records,
 * and which empty values get a message. Message and command records list their fields in place.
 * Button records pass their leading fields to ButtonFieldList, which appends the shared ones, and
 * button updates then go through WithStatus. Delete records use IdSchema. Each table is a
 * function-local static, built on the first call with thread-safe initialisation and then shared
 * by reference.
 */
#include "app/common/request/myBotRequest/admin_my_bot_request.hpp"

#include "app/common/request/myBotRequest/admin_fields.hpp"

namespace admin::myBotRequest {

using zv::http::Field;
using zv::http::Schema;

const Schema<AddMyBotDefaultMessage>& AddMyBotDefaultMessage::Schema() {
    using R = AddMyBotDefaultMessage;
    // The full name zv::http::Schema is needed inside the body, where the member function Schema
    // hides the type from the using declaration. The return type above is looked up outside the
    // class, so the short name works there.
    static const zv::http::Schema<R> s{
        "AddMyBotDefaultMessage",
        {
            Field("content", &R::Content).Required("消息内容不能为空"),
            Field("weight", &R::Weight),
        }};
    return s;
}

const Schema<UpdateMyBotDefaultMessage>& UpdateMyBotDefaultMessage::Schema() {
    using R = UpdateMyBotDefaultMessage;
    // The inherited fields are listed again, since nothing is taken over from the add record's
    // table. Status is the one member here that the update record declares itself.
    static const zv::http::Schema<R> s{
        "UpdateMyBotDefaultMessage",
        {
            Field("id", &R::Id).Required("ID不能为空"),
            Field("content", &R::Content).Required("消息内容不能为空"),
            Field("weight", &R::Weight),
            Field("status", &R::Status),
        }};
    return s;
}

const Schema<DeleteMyBotDefaultMessage>& DeleteMyBotDefaultMessage::Schema() {
    // auto takes the type from IdSchema and so avoids the name Schema, which here means this
    // member function.
    static const auto s =
        IdSchema<DeleteMyBotDefaultMessage>("DeleteMyBotDefaultMessage", "ID不能为空");
    return s;
}

const Schema<AddMyBotDefaultMessageButton>& AddMyBotDefaultMessageButton::Schema() {
    using R = AddMyBotDefaultMessageButton;
    // Eleven fields: the owning message's id first, then the ten of ButtonFieldList.
    static const zv::http::Schema<R> s{
        "AddMyBotDefaultMessageButton",
        ButtonFieldList<R>({Field("my_bot_default_message_id", &R::MyBotDefaultMessageId)
                                .Required("所属消息ID不能为空")},
                           "按钮业务类型不能为空")};
    return s;
}

const Schema<UpdateMyBotDefaultMessageButton>& UpdateMyBotDefaultMessageButton::Schema() {
    using R = UpdateMyBotDefaultMessageButton;
    // Thirteen fields: two ids, the ten of ButtonFieldList, then status. WithStatus has to be the
    // outer call, as it appends to the list it is given.
    static const zv::http::Schema<R> s{
        "UpdateMyBotDefaultMessageButton",
        WithStatus<R>(
            ButtonFieldList<R>({Field("id", &R::Id).Required("ID不能为空"),
                                Field("my_bot_default_message_id", &R::MyBotDefaultMessageId)
                                    .Required("所属消息ID不能为空")},
                               "业务类型不能为空"))};
    return s;
}

const Schema<DeleteMyBotDefaultMessageButton>& DeleteMyBotDefaultMessageButton::Schema() {
    static const auto s =
        IdSchema<DeleteMyBotDefaultMessageButton>("DeleteMyBotDefaultMessageButton", "ID不能为空");
    return s;
}

const Schema<AddMyBotCommand>& AddMyBotCommand::Schema() {
    using R = AddMyBotCommand;
    static const zv::http::Schema<R> s{
        "AddMyBotCommand",
        {
            Field("command", &R::Command).Required("指令不能为空"),
            Field("content", &R::Content).Required("回复内容不能为空"),
            Field("weight", &R::Weight),
        }};
    return s;
}

const Schema<UpdateMyBotCommand>& UpdateMyBotCommand::Schema() {
    using R = UpdateMyBotCommand;
    static const zv::http::Schema<R> s{
        "UpdateMyBotCommand",
        {
            Field("id", &R::Id).Required("ID不能为空"),
            Field("command", &R::Command).Required("指令不能为空"),
            Field("content", &R::Content).Required("回复内容不能为空"),
            Field("weight", &R::Weight),
            Field("status", &R::Status),
        }};
    return s;
}

const Schema<DeleteMyBotCommand>& DeleteMyBotCommand::Schema() {
    static const auto s = IdSchema<DeleteMyBotCommand>("DeleteMyBotCommand", "ID不能为空");
    return s;
}

const Schema<AddMyBotCommandButton>& AddMyBotCommandButton::Schema() {
    using R = AddMyBotCommandButton;
    static const zv::http::Schema<R> s{
        "AddMyBotCommandButton",
        ButtonFieldList<R>(
            {Field("my_bot_command_id", &R::MyBotCommandId).Required("所属指令id不能为空")},
            "按钮业务类型不能为空")};
    return s;
}

const Schema<UpdateMyBotCommandButton>& UpdateMyBotCommandButton::Schema() {
    using R = UpdateMyBotCommandButton;
    // The same thirteen-field build as for default messages, with the owning command's id in
    // second place.
    static const zv::http::Schema<R> s{
        "UpdateMyBotCommandButton",
        WithStatus<R>(ButtonFieldList<R>(
            {Field("id", &R::Id).Required("指令id不能为空"),
             Field("my_bot_command_id", &R::MyBotCommandId).Required("所属指令id不能为空")},
            "按钮业务类型不能为空"))};
    return s;
}

const Schema<DeleteMyBotCommandButton>& DeleteMyBotCommandButton::Schema() {
    static const auto s =
        IdSchema<DeleteMyBotCommandButton>("DeleteMyBotCommandButton", "id不能为空");
    return s;
}

}  // namespace admin::myBotRequest
