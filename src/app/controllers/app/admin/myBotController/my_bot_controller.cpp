#include "app/controllers/app/admin/myBotController/my_bot_controller.hpp"

#include "app/common/endpoint/endpoint.hpp"
#include "app/services/app/admin/myBotService/my_bot_service.hpp"

namespace admin::myBotController {

using myBotService::MyBotService;
using myBotService::Service;

void GetMyBotDefaultMessages(zv::http::Context& c) {
    endpoint::Handle(c, "获取默认消息完成", Service, &MyBotService::GetMyBotDefaultMessages);
}

void AddMyBotDefaultMessage(zv::http::Context& c) {
    endpoint::Handle(c, "添加成功", Service, &MyBotService::AddMyBotDefaultMessage);
}

void UpdateMyBotDefaultMessage(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &MyBotService::UpdateMyBotDefaultMessage);
}

void DeleteMyBotDefaultMessage(zv::http::Context& c) {
    endpoint::Handle(c, "删除成功", Service, &MyBotService::DeleteMyBotDefaultMessage);
}

void AddMyBotDefaultMessageButton(zv::http::Context& c) {
    endpoint::Handle(c, "添加成功", Service, &MyBotService::AddMyBotDefaultMessageButton);
}

void UpdateMyBotDefaultMessageButton(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &MyBotService::UpdateMyBotDefaultMessageButton);
}

void DeleteMyBotDefaultMessageButton(zv::http::Context& c) {
    endpoint::Handle(c, "删除成功", Service, &MyBotService::DeleteMyBotDefaultMessageButton);
}

void GetMyBotCommands(zv::http::Context& c) {
    endpoint::Handle(c, "获取机器人指令完成", Service, &MyBotService::GetMyBotCommands);
}

void AddMyBotCommand(zv::http::Context& c) {
    endpoint::Handle(c, "添加成功", Service, &MyBotService::AddMyBotCommand);
}

void UpdateMyBotCommand(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &MyBotService::UpdateMyBotCommand);
}

void DeleteMyBotCommand(zv::http::Context& c) {
    endpoint::Handle(c, "删除成功", Service, &MyBotService::DeleteMyBotCommand);
}

void AddMyBotCommandButton(zv::http::Context& c) {
    endpoint::Handle(c, "添加成功", Service, &MyBotService::AddMyBotCommandButton);
}

void UpdateMyBotCommandButton(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &MyBotService::UpdateMyBotCommandButton);
}

void DeleteMyBotCommandButton(zv::http::Context& c) {
    endpoint::Handle(c, "删除成功", Service, &MyBotService::DeleteMyBotCommandButton);
}

void GetMyBotUserOwnApis(zv::http::Context& c) {
    endpoint::Handle(c, "获取自定义api完成", Service, &MyBotService::GetMyBotUserOwnApis);
}

void AddMyBotUserOwnApi(zv::http::Context& c) {
    endpoint::Handle(c, "添加成功", Service, &MyBotService::AddMyBotUserOwnApi);
}

void UpdateMyBotUserOwnApi(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &MyBotService::UpdateMyBotUserOwnApi);
}

void DeleteMyBotUserOwnApi(zv::http::Context& c) {
    endpoint::Handle(c, "删除成功", Service, &MyBotService::DeleteMyBotUserOwnApi);
}

void AddMyBotUserOwnApiButton(zv::http::Context& c) {
    endpoint::Handle(c, "添加成功", Service, &MyBotService::AddMyBotUserOwnApiButton);
}

void UpdateMyBotUserOwnApiButton(zv::http::Context& c) {
    endpoint::Handle(c, "更新成功", Service, &MyBotService::UpdateMyBotUserOwnApiButton);
}

void DeleteMyBotUserOwnApiButton(zv::http::Context& c) {
    endpoint::Handle(c, "删除成功", Service, &MyBotService::DeleteMyBotUserOwnApiButton);
}

void UpdateMyBotUserOwnApiFormItem(zv::http::Context& c) {
    endpoint::Handle(c, "参数更新成功", Service, &MyBotService::UpdateMyBotUserOwnApiFormItem);
}

void AddMyBotUserOwnApiFormItemOption(zv::http::Context& c) {
    endpoint::Handle(c, "预选项添加成功", Service, &MyBotService::AddMyBotUserOwnApiFormItemOption);
}

void UpdateMyBotUserOwnApiFormItemOption(zv::http::Context& c) {
    endpoint::Handle(c, "预选项更新成功", Service,
                     &MyBotService::UpdateMyBotUserOwnApiFormItemOption);
}

void DeleteMyBotUserOwnApiFormItemOption(zv::http::Context& c) {
    endpoint::Handle(c, "预选项删除成功", Service,
                     &MyBotService::DeleteMyBotUserOwnApiFormItemOption);
}

}  // namespace admin::myBotController
