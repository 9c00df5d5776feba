/*
 * Administers commands and their buttons through two row helpers, one per table. Members turn a
 * request into row values and hand them to a helper, which opens the database, runs the statement
 * and words the failure. The one check made here is that a new command's text is not yet taken.
 */
#include "app/services/app/admin/myBotService/button_rows.hpp"
#include "app/services/app/admin/myBotService/my_bot_service.hpp"
#include "app/services/app/admin/myBotService/rows.hpp"

namespace admin::myBotService {

namespace {

// With updateNotFound left empty, an update of a missing id answers with notFound. The table is
// passed as a function, so its descriptor is fetched when a member runs.
constexpr Rows<MyBotCommand> Commands{&myBotModel::MyBotCommandTable,
                                      {.notFound = "找不到此指令",
                                       .addFailed = "指令添加失败：",
                                       .updateFailed = "指令更新失败：",
                                       .deleteFailed = "指令删除失败："}};

// The member pointer tells the helper which column holds the owning command's id.
constexpr ButtonRows<MyBotCommandButton> CommandButtons{&myBotModel::MyBotCommandButtonTable,
                                                        &MyBotCommandButton::MyBotCommandId,
                                                        {.notFound = "找不到此指令按钮",
                                                         .addFailed = "指令按钮添加失败：",
                                                         .updateFailed = "指令按钮更新失败：",
                                                         .deleteFailed = "指令按钮删除失败："}};

}  // namespace

zv::Result<std::vector<MyBotCommand>> MyBotService::GetMyBotCommands() const {
    auto list = ListWithButtons(Commands.Table());
    if (!list) return Failed("获取菜单指令失败：", list.error());
    return list;
}

zv::Result<MyBotCommand> MyBotService::AddMyBotCommand(const req::AddMyBotCommand& r) const {
    if (Commands.Exists("command", r.Command)) return zv::Error("指令已存在，请更换指令名称");
    // Status is not set, so the insert gives it the column default.
    MyBotCommand row;
    row.Command = r.Command;
    row.Content = r.Content;
    row.Weight = r.Weight;
    return Commands.Add(std::move(row));
}

// The new command text is not tested for uniqueness; remark and video_url keep their values.
zv::Result<MyBotCommand> MyBotService::UpdateMyBotCommand(const req::UpdateMyBotCommand& r) const {
    // The change runs between the read and the save of the whole row, so a column not assigned
    // here is written back as it was read.
    return Commands.Update(r.Id, [&](MyBotCommand& row) {
        row.Command = r.Command;
        row.Content = r.Content;
        row.Weight = r.Weight;
        row.Status = r.Status;
    });
}

zv::Result<MyBotCommand> MyBotService::DeleteMyBotCommand(const req::DeleteMyBotCommand& r) const {
    return Commands.Delete(r.Id);
}

zv::Result<MyBotCommandButton> MyBotService::AddMyBotCommandButton(
    const req::AddMyBotCommandButton& r) const {
    // The request doubles as the button fields; the owner's id is passed apart because its column
    // differs by owner kind.
    return CommandButtons.Add(r, r.MyBotCommandId);
}

// path is no button field: it keeps its stored value.
zv::Result<MyBotCommandButton> MyBotService::UpdateMyBotCommandButton(
    const req::UpdateMyBotCommandButton& r) const {
    return CommandButtons.Update(r.Id, r, r.MyBotCommandId);
}

zv::Result<MyBotCommandButton> MyBotService::DeleteMyBotCommandButton(
    const req::DeleteMyBotCommandButton& r) const {
    return CommandButtons.Delete(r.Id);
}

}  // namespace admin::myBotService
