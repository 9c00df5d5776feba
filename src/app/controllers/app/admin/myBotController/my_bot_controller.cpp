/*
 * Binds the back office's routes for the bot's content to the admin bot service: default messages,
 * commands and custom APIs with their buttons, and the APIs' form items and options. A handler
 * here does no work of its own; it pairs a success message with a service method, and Declare
 * turns the pair into an endpoint. No route here passes options, so Declare's defaults for the
 * input source and the body limit apply throughout.
 */
#include "app/controllers/app/admin/myBotController/my_bot_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/myBotService/my_bot_service.hpp"

namespace admin::myBotController {

using myBotService::MyBotService;
using myBotService::Service;

// The user side has a handler with the same name and message; here MyBotService is the one of
// admin::myBotService, so the two run different methods.
zv::http::Endpoint GetMyBotDefaultMessages() {
    return endpoint::Declare("获取默认消息完成", Service, &MyBotService::GetMyBotDefaultMessages);
}

// The add routes for messages, commands, APIs and their buttons share this text, so the message
// alone does not tell which route answered.
zv::http::Endpoint AddMyBotDefaultMessage() {
    return endpoint::Declare("添加成功", Service, &MyBotService::AddMyBotDefaultMessage);
}

zv::http::Endpoint UpdateMyBotDefaultMessage() {
    return endpoint::Declare("更新成功", Service, &MyBotService::UpdateMyBotDefaultMessage);
}

zv::http::Endpoint DeleteMyBotDefaultMessage() {
    return endpoint::Declare("删除成功", Service, &MyBotService::DeleteMyBotDefaultMessage);
}

// Buttons of messages, commands and APIs go to three separate sets of service methods, so a change
// to how buttons work must be checked against the three.
zv::http::Endpoint AddMyBotDefaultMessageButton() {
    return endpoint::Declare("添加成功", Service, &MyBotService::AddMyBotDefaultMessageButton);
}

zv::http::Endpoint UpdateMyBotDefaultMessageButton() {
    return endpoint::Declare("更新成功", Service, &MyBotService::UpdateMyBotDefaultMessageButton);
}

zv::http::Endpoint DeleteMyBotDefaultMessageButton() {
    return endpoint::Declare("删除成功", Service, &MyBotService::DeleteMyBotDefaultMessageButton);
}

zv::http::Endpoint GetMyBotCommands() {
    return endpoint::Declare("获取机器人指令完成", Service, &MyBotService::GetMyBotCommands);
}

zv::http::Endpoint AddMyBotCommand() {
    return endpoint::Declare("添加成功", Service, &MyBotService::AddMyBotCommand);
}

zv::http::Endpoint UpdateMyBotCommand() {
    return endpoint::Declare("更新成功", Service, &MyBotService::UpdateMyBotCommand);
}

zv::http::Endpoint DeleteMyBotCommand() {
    return endpoint::Declare("删除成功", Service, &MyBotService::DeleteMyBotCommand);
}

zv::http::Endpoint AddMyBotCommandButton() {
    return endpoint::Declare("添加成功", Service, &MyBotService::AddMyBotCommandButton);
}

zv::http::Endpoint UpdateMyBotCommandButton() {
    return endpoint::Declare("更新成功", Service, &MyBotService::UpdateMyBotCommandButton);
}

zv::http::Endpoint DeleteMyBotCommandButton() {
    return endpoint::Declare("删除成功", Service, &MyBotService::DeleteMyBotCommandButton);
}

zv::http::Endpoint GetMyBotUserOwnApis() {
    return endpoint::Declare("获取自定义api完成", Service, &MyBotService::GetMyBotUserOwnApis);
}

// A route apart from the list above, with its own service method and message.
zv::http::Endpoint GetMyBotUserOwnApisHealth() {
    return endpoint::Declare("获取接口健康数据完成", Service,
                             &MyBotService::GetMyBotUserOwnApisHealth);
}

zv::http::Endpoint AddMyBotUserOwnApi() {
    return endpoint::Declare("添加成功", Service, &MyBotService::AddMyBotUserOwnApi);
}

zv::http::Endpoint UpdateMyBotUserOwnApi() {
    return endpoint::Declare("更新成功", Service, &MyBotService::UpdateMyBotUserOwnApi);
}

zv::http::Endpoint DeleteMyBotUserOwnApi() {
    return endpoint::Declare("删除成功", Service, &MyBotService::DeleteMyBotUserOwnApi);
}

zv::http::Endpoint AddMyBotUserOwnApiButton() {
    return endpoint::Declare("添加成功", Service, &MyBotService::AddMyBotUserOwnApiButton);
}

zv::http::Endpoint UpdateMyBotUserOwnApiButton() {
    return endpoint::Declare("更新成功", Service, &MyBotService::UpdateMyBotUserOwnApiButton);
}

zv::http::Endpoint DeleteMyBotUserOwnApiButton() {
    return endpoint::Declare("删除成功", Service, &MyBotService::DeleteMyBotUserOwnApiButton);
}

// Form items have only an update here: no route in this controller adds or deletes one. Their
// preset options, below, can be added, updated and deleted.
zv::http::Endpoint UpdateMyBotUserOwnApiFormItem() {
    return endpoint::Declare("参数更新成功", Service, &MyBotService::UpdateMyBotUserOwnApiFormItem);
}

// The option routes name the preset option in their messages, unlike the plain add, update and
// delete texts used above.
zv::http::Endpoint AddMyBotUserOwnApiFormItemOption() {
    return endpoint::Declare("预选项添加成功", Service,
                             &MyBotService::AddMyBotUserOwnApiFormItemOption);
}

zv::http::Endpoint UpdateMyBotUserOwnApiFormItemOption() {
    return endpoint::Declare("预选项更新成功", Service,
                             &MyBotService::UpdateMyBotUserOwnApiFormItemOption);
}

zv::http::Endpoint DeleteMyBotUserOwnApiFormItemOption() {
    return endpoint::Declare("预选项删除成功", Service,
                             &MyBotService::DeleteMyBotUserOwnApiFormItemOption);
}

}  // namespace admin::myBotController
