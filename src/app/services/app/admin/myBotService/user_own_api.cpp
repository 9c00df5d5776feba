/*
 * Administers custom APIs, their buttons and their parameter slots. An API's slots are made right
 * after its row is added, or by the listing when it finds none, and are later filled by
 * UpdateMyBotUserOwnApiFormItem. An API update and a slot update both pass six ordered values
 * through KeepLeadingRun before saving. Plain row work goes to the helpers below; slots differ, as
 * InsertTemplateSlots creates them and their saves carry a text per index.
 */
#include <array>
#include <string_view>

#include "app/services/app/admin/myBotService/button_rows.hpp"
#include "app/services/app/admin/myBotService/my_bot_service.hpp"
#include "app/services/app/admin/myBotService/rows.hpp"
#include "app/services/app/admin/myBotService/user_own_api_parts.hpp"

namespace admin::myBotService {

namespace {

constexpr Rows<MyBotUserOwnApi> Apis{&myBotModel::MyBotUserOwnApiTable,
                                     {.notFound = "找不到此接口",
                                      .addFailed = "自定义接口添加失败：",
                                      .updateFailed = "接口更新失败：",
                                      .deleteFailed = "接口删除失败："}};

constexpr ButtonRows<MyBotUserOwnApiButton> ApiButtons{&myBotModel::MyBotUserOwnApiButtonTable,
                                                       &MyBotUserOwnApiButton::MyBotUserOwnApiId,
                                                       {.notFound = "找不到此接口按钮",
                                                        .addFailed = "指令按钮添加失败：",
                                                        .updateFailed = "接口按钮更新失败：",
                                                        .deleteFailed = "接口按钮删除失败："}};

// The texts are empty because Save takes its prefix from the caller; Read, Add or Delete through
// this helper would have no text of its own to answer with.
constexpr Rows<MyBotUserOwnApiFormItem> Slots{&myBotModel::MyBotUserOwnApiFormItemTable, {}};

// The failure prefix of a slot's save, by its index.
constexpr std::array<std::string_view, 6> kSlotSaveFailed = {
    "接口第一个参数更新失败：", "接口第二个参数更新失败：", "接口第三个参数更新失败：",
    "接口第四个参数更新失败：", "接口第五个参数更新失败：", "接口第六个参数更新失败："};

}  // namespace

// Newest first; an API found without slots gets its six, which show from the next listing on.
zv::Result<std::vector<MyBotUserOwnApi>> MyBotService::GetMyBotUserOwnApis() const {
    auto db = services::DB();
    if (!db) return Failed("获取自定义api失败：", db.error());
    auto apis = Apis.Table()
                    .Find()
                    .Order("id desc")
                    .Preload("buttons", kByWeight)
                    .Preload("form_items")
                    .Preload("form_items.options", kByWeight)
                    .All(*db.value());
    if (!apis) return Failed("获取自定义api失败：", apis.error());
    for (const auto& api : apis.value()) {
        // A null list and an empty one both count as having no slots.
        if (api.FormItems && !api.FormItems->empty()) continue;
        // One failure here turns the whole listing into an error.
        if (auto failed = InsertTemplateSlots(api.Id); !failed.ok())
            return Failed("未含有自定义参数，新增参数时失败：", failed.error());
    }
    return apis;
}

zv::Result<MyBotUserOwnApi> MyBotService::AddMyBotUserOwnApi(
    const req::AddMyBotUserOwnApi& r) const {
    if (Apis.Exists("command", r.Command)) return zv::Error("指令已存在，请更换指令名称");
    MyBotUserOwnApi row;
    // Copies the fields that request and row have in common in one assignment; the rest of the row
    // keeps its defaults.
    static_cast<myBotModel::UserOwnApiFields&>(row) = r;
    // The API goes in first because its slots need the id of the stored row.
    auto added = Apis.Add(std::move(row));
    if (!added) return added;
    // The API stays stored when its slots fail; the listing gives it slots later.
    if (auto failed = InsertTemplateSlots(added.value().Id); !failed.ok())
        return Failed("自定义接口的参数添加失败：", failed.error());
    return added;
}

zv::Result<MyBotUserOwnApi> MyBotService::UpdateMyBotUserOwnApi(
    const req::UpdateMyBotUserOwnApi& r) const {
    return Apis.Update(r.Id, [&](MyBotUserOwnApi& row) {
        static_cast<myBotModel::UserOwnApiFields&>(row) = r;
        // The copy above brings in the request's price, so this has to follow it: Price 5 with
        // RequirePrice false is saved as 0.
        if (!row.RequirePrice) row.Price = 0;
        row.Status = r.Status;
        // The keys are passed by address in their numbered order, and after the copy, which would
        // otherwise overwrite the outcome.
        KeepLeadingRun({&row.FirstKeyValue, &row.SecondKeyValue, &row.ThirdKeyValue,
                        &row.FourthKeyValue, &row.FifthKeyValue, &row.SixthKeyValue});
    });
}

zv::Result<MyBotUserOwnApi> MyBotService::DeleteMyBotUserOwnApi(
    const req::DeleteMyBotUserOwnApi& r) const {
    return Apis.Delete(r.Id);
}

// Each slot takes the group of its index and is saved whole, one by one: a failed save leaves
// the slots saved before it. An API without slots is answered as it is.
zv::Result<MyBotUserOwnApi> MyBotService::UpdateMyBotUserOwnApiFormItem(
    const req::UpdateMyBotUserOwnApiFormItem& r) const {
    // Loads slots and options for the answer as well as for the loop. Slots are asked for without
    // an order, so the loop goes by ParamIndex, not by position.
    auto api = Apis.Read(r.MyBotUserOwnApiId, [](zv::db::Query<MyBotUserOwnApi>& q) {
        q.Preload("form_items").Preload("form_items.options", kByWeight);
    });
    if (!api) return api;
    // A local copy, since the names are handed on by address and the request is const.
    auto params = r.Params();
    KeepLeadingRun({&params[0].Name, &params[1].Name, &params[2].Name, &params[3].Name,
                    &params[4].Name, &params[5].Name});
    for (auto& slot : *api.value().FormItems) {
        // ParamIndex counts from 1: slot 6 uses params[5] and the sixth failure text, while 0 or 7
        // would fall outside the six texts and is skipped.
        if (slot.ParamIndex < 1 || slot.ParamIndex > 6) continue;
        const auto& p = params[slot.ParamIndex - 1];
        slot.ParamName = p.Name;
        slot.Placeholder = p.Placeholder;
        slot.DefaultValue = p.DefaultValue;
        slot.Type = p.Type;
        if (auto failed = Slots.Save(slot, kSlotSaveFailed[slot.ParamIndex - 1]); !failed.ok())
            return failed.error();
    }
    // The loop changed the slots in place, so the answer shows the new values without another
    // read.
    return api;
}

zv::Result<MyBotUserOwnApiButton> MyBotService::AddMyBotUserOwnApiButton(
    const req::AddMyBotUserOwnApiButton& r) const {
    return ApiButtons.Add(r, r.MyBotUserOwnApiId);
}

zv::Result<MyBotUserOwnApiButton> MyBotService::UpdateMyBotUserOwnApiButton(
    const req::UpdateMyBotUserOwnApiButton& r) const {
    // Fields and owner are both replaced, so the button can change its API.
    return ApiButtons.Update(r.Id, r, r.MyBotUserOwnApiId);
}

zv::Result<MyBotUserOwnApiButton> MyBotService::DeleteMyBotUserOwnApiButton(
    const req::DeleteMyBotUserOwnApiButton& r) const {
    return ApiButtons.Delete(r.Id);
}

}  // namespace admin::myBotService
