/*
 * Administers the preset options of an API's parameter slots through one row helper. Adding tests
 * the label first, while updating and deleting find their row by id. An option's slot is set when
 * it is added and not changed here afterwards.
 */
#include "app/services/app/admin/myBotService/my_bot_service.hpp"
#include "app/services/app/admin/myBotService/rows.hpp"

namespace admin::myBotService {

namespace {

// updateNotFound is given, so a missing id is answered differently by update and delete.
constexpr Rows<MyBotUserOwnApiFormItemOption> Options{
    &myBotModel::MyBotUserOwnApiFormItemOptionTable,
    {.notFound = "找不到此预选项",
     .addFailed = "参数预选项添加失败：",
     .updateFailed = "参数预选项更新失败：",
     .deleteFailed = "预选项删除失败：",
     .updateNotFound = "此预选项不存在"}};

}  // namespace

// Labels are unique over the whole table, every slot of every API; the slot is not checked.
zv::Result<MyBotUserOwnApiFormItemOption> MyBotService::AddMyBotUserOwnApiFormItemOption(
    const req::AddMyBotUserOwnApiFormItemOption& r) const {
    if (Options.Exists("label", r.Label)) return zv::Error("标签名已存在，请更换");
    // Weight and Status are left at zero, so the insert takes their column defaults.
    MyBotUserOwnApiFormItemOption row;
    row.MyBotUserOwnApiFormItemId = r.MyBotUserOwnApiFormItemId;
    row.Label = r.Label;
    row.Value = r.Value;
    return Options.Add(std::move(row));
}

// No label test here; the owning slot is kept.
zv::Result<MyBotUserOwnApiFormItemOption> MyBotService::UpdateMyBotUserOwnApiFormItemOption(
    const req::UpdateMyBotUserOwnApiFormItemOption& r) const {
    // This request names the option's id in full; the delete request calls it Id.
    return Options.Update(r.MyBotUserOwnApiFormItemOptionId,
                          [&](MyBotUserOwnApiFormItemOption& row) {
                              row.Label = r.Label;
                              row.Value = r.Value;
                              row.Weight = r.Weight;
                              row.Status = r.Status;
                          });
}

zv::Result<MyBotUserOwnApiFormItemOption> MyBotService::DeleteMyBotUserOwnApiFormItemOption(
    const req::DeleteMyBotUserOwnApiFormItemOption& r) const {
    return Options.Delete(r.Id);
}

}  // namespace admin::myBotService
