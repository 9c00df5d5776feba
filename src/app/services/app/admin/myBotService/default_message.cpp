/*
 * Administers the bot's default messages and their buttons. Requests become row values in short
 * members, while reading, saving and most failure texts are left to the two helpers below.
 * Messages and buttons live in separate tables, linked by the message id stored in the button row;
 * the listing brings them together.
 */
#include "app/services/app/admin/myBotService/button_rows.hpp"
#include "app/services/app/admin/myBotService/my_bot_service.hpp"
#include "app/services/app/admin/myBotService/rows.hpp"

namespace admin::myBotService {

namespace {

// Written on add and on update, so an update replaces any other stored nickname.
constexpr const char* kNickname = "机器人";

constexpr Rows<MyBotDefaultMessage> Messages{&myBotModel::MyBotDefaultMessageTable,
                                             {.notFound = "找不到此默认消息",
                                              .addFailed = "默认消息添加失败：",
                                              .updateFailed = "默认消息更新失败：",
                                              .deleteFailed = "默认消息删除失败："}};

constexpr ButtonRows<MyBotDefaultMessageButton> MessageButtons{
    &myBotModel::MyBotDefaultMessageButtonTable,
    &MyBotDefaultMessageButton::MyBotDefaultMessageId,
    {.notFound = "找不到此消息按钮",
     .addFailed = "默认消息按钮添加失败：",
     .updateFailed = "默认消息按钮更新失败：",
     .deleteFailed = "默认消息按钮删除失败："}};

}  // namespace

zv::Result<std::vector<MyBotDefaultMessage>> MyBotService::GetMyBotDefaultMessages() const {
    auto list = ListWithButtons(Messages.Table());
    // The cause is dropped here; callers get the fixed text alone.
    if (!list) return zv::Error("获取默认消息失败");
    return list;
}

zv::Result<MyBotDefaultMessage> MyBotService::AddMyBotDefaultMessage(
    const req::AddMyBotDefaultMessage& r) const {
    // No test for equal content is made, and Status stays 0 for the column default.
    MyBotDefaultMessage row;
    row.Content = r.Content;
    row.Weight = r.Weight;
    row.Nickname = kNickname;
    return Messages.Add(std::move(row));
}

zv::Result<MyBotDefaultMessage> MyBotService::UpdateMyBotDefaultMessage(
    const req::UpdateMyBotDefaultMessage& r) const {
    // The row is read first, so a missing id ends the call before this change runs.
    return Messages.Update(r.Id, [&](MyBotDefaultMessage& row) {
        row.Nickname = kNickname;
        row.Content = r.Content;
        row.Weight = r.Weight;
        row.Status = r.Status;
    });
}

zv::Result<MyBotDefaultMessage> MyBotService::DeleteMyBotDefaultMessage(
    const req::DeleteMyBotDefaultMessage& r) const {
    // The answer is the message as it stood before the deletion.
    return Messages.Delete(r.Id);
}

zv::Result<MyBotDefaultMessageButton> MyBotService::AddMyBotDefaultMessageButton(
    const req::AddMyBotDefaultMessageButton& r) const {
    return MessageButtons.Add(r, r.MyBotDefaultMessageId);
}

zv::Result<MyBotDefaultMessageButton> MyBotService::UpdateMyBotDefaultMessageButton(
    const req::UpdateMyBotDefaultMessageButton& r) const {
    // The owner id is written too, so an update can move a button to another message.
    return MessageButtons.Update(r.Id, r, r.MyBotDefaultMessageId);
}

zv::Result<MyBotDefaultMessageButton> MyBotService::DeleteMyBotDefaultMessageButton(
    const req::DeleteMyBotDefaultMessageButton& r) const {
    return MessageButtons.Delete(r.Id);
}

}  // namespace admin::myBotService
