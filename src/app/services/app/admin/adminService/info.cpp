/*
 * Serves an administrator's own info and records when it was last asked for. AdminInfo calls
 * GetAdminInfo, which reads the account with its profile and queues a last-login update; the
 * worker later calls UpdatePostLastLoginAt on its own thread. The role and permission codes are
 * not read from the account: JsonOf adds them while the answer is written.
 */
#include <charconv>

#include "app/services/app/admin/adminService/admin_service.hpp"
#include "app/services/common/database.hpp"
#include "platform/core/coalescing_worker.hpp"
#include "platform/json/text_writer.hpp"
#include "platform/log/diagnostics.hpp"

namespace admin::adminService {
namespace {

// The whole text must be a number: "42" gives 42, while "", "42x" and a value too large for
// int64_t give 0.
int64_t ParseId(const std::string& id) {
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    return ec == std::errc() && ptr == id.data() + id.size() ? n : 0;
}

// Last-login updates run after the answer on one background thread. An administrator's update
// that is still waiting is not queued twice, and one administrator is written at most once a
// second: the time written is taken when the update runs, after every request it covers.
zv::CoalescingWorker& LastLoginUpdates() {
    // The request may be answered by the time this runs, so nobody is left to receive the status
    // and it is dropped.
    static zv::CoalescingWorker worker([](int64_t id) { (void)Service.UpdatePostLastLoginAt(id); },
                                       std::chrono::seconds(1));
    return worker;
}

}  // namespace

const std::vector<std::string>& PermissionCodes() {
    static const std::vector<std::string> codes{
        "sys:menu:delete",
        "sys:dept:edit",
        "sys:dict_type:add",
        "sys:dict:edit",
        "sys:dict:delete",
        "sys:dict_type:edit",
        "sys:menu:add",
        "sys:user:add",
        "sys:role:edit",
        "sys:dept:delete",
        "sys:user:edit",
        "sys:user:delete",
        "sys:user:password:reset",
        "sys:dept:add",
        "sys:role:delete",
        "sys:dict_type:delete",
        "sys:menu:edit",
        "sys:dict:add",
        "sys:role:add",
        "sys:user:query",
        "sys:user:export",
    };
    return codes;
}

const zv::json::Fields<AdminInfoResponse>& JsonOf(const AdminInfoResponse&) {
    // The role and the permission codes are the same for every administrator: written once.
    static const std::string perms = [] {
        // Built on the first call and kept as finished JSON text, so each later answer only
        // appends the string.
        std::string text;
        zv::json::AppendValue(text, PermissionCodes());
        return text;
    }();
    using zv::json::Shape;
    // The writers for roles and perms ignore the response they are given; only info reads from it.
    // The second function of each Add describes the shape of the value and must be kept in step
    // with what the first one writes.
    static const auto fields =
        zv::json::Fields<AdminInfoResponse>()
            .Add(
                "roles", [](const AdminInfoResponse&, std::string& out) { out += R"(["ROOT"])"; },
                [] {
                    Shape role = Shape::Of(Shape::Kind::String);
                    role.texts = {"ROOT"};
                    return Shape::ArrayOf(role);
                })
            .Add(
                "perms", [](const AdminInfoResponse&, std::string& out) { out += perms; },
                [] {
                    Shape code = Shape::Of(Shape::Kind::String);
                    code.texts = PermissionCodes();
                    return Shape::ArrayOf(code);
                })
            .Object("info", &AdminInfoResponse::Info);
    return fields;
}

zv::Result<AdminInfoResponse> AdminService::AdminInfo(contextValues::AdminID admin) const {
    auto info = GetAdminInfo(std::to_string(admin.value));
    if (!info) return info.error();
    return AdminInfoResponse{std::move(info).value()};
}

zv::Result<adminModel::Admin> AdminService::GetAdminInfo(const std::string& id) const {
    const int64_t adminID = ParseId(id);
    // Run as a lambda so that a missing database and a failed query end up in one result, and the
    // code below has a single check for both.
    auto admin = [&]() -> zv::Result<adminModel::Admin> {
        auto db = services::DB();
        if (!db) return db.error();
        return adminModel::AdminTable()
            .Find()
            .Omit({"password"})
            .Where("id = ?", {adminID})
            .Preload("profile")
            .First(*db.value());
    }();
    // Posted after the query has finished, so the answer shows the last-login time from before
    // this request's own update.
    LastLoginUpdates().Post(adminID);
    if (!admin) return zv::Error("管理员数据不存在");
    admin.value().FormatData();
    return admin;
}

zv::Status AdminService::UpdatePostLastLoginAt(int64_t adminID) const {
    auto db = services::DB();
    if (!db) return db.error();
    const auto& table = adminModel::AdminProfileTable();
    // The row is read in full and saved back under the same admin_id condition, with only
    // LastLoginAt changed here. The lookup's cause goes to the log because the returned text is
    // fixed.
    auto profile = table.Find().Where("admin_id = ?", {adminID}).First(*db.value());
    if (!profile) {
        zv::log::Diagnostic("管理员信息查询失败", profile.error().what());
        return zv::Error("管理员信息查询失败");
    }
    profile.value().LastLoginAt = zv::db::NowMillis();
    if (!(table.SaveWhere(*db.value(), profile.value(), "admin_id = ?", {adminID})).ok()) {
        return zv::Error("管理员登录信息更新失败");
    }
    return std::nullopt;
}

}  // namespace admin::adminService
