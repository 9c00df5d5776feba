/*
 * Serves the chat's read-only data: the bot's profile, default messages, commands, the listed
 * custom APIs and a random link. The lists come from two shared queries that keep enabled rows,
 * and database failures are replaced by a fixed text per list. The random links need no database;
 * they are drawn from text in the deployment configuration.
 */
#include "app/services/app/user/myBotService/my_bot_service.hpp"

#include "app/services/common/database.hpp"
#include "configuration/deployment.hpp"
#include "utils/randStr/rand_str.hpp"

namespace user::myBotService {
namespace {

using namespace myBotModel;

constexpr int64_t kBotUserId = 3;  // the third seeded user is the bot persona

// Shared by the owners' lists and the API list, so buttons are filtered and sorted alike in both.
const zv::db::PreloadSpec kEnabledByWeight{"status = ?", {1}, "weight  DESC"};

// Enabled owners by weight, then id, with their enabled buttons.
template <class T>
zv::Result<std::vector<T>> EnabledWithButtons(const zv::db::Table<T>& table, const char* failure) {
    // Works for any table with status, weight and id columns and a buttons relation.
    auto db = services::DB();
    if (!db) return zv::Error(failure);
    auto list = table.Find()
                    .Where("status = ?", {1})
                    .Order("weight desc,id asc")
                    .Preload("buttons", kEnabledByWeight)
                    .All(*db.value());
    if (!list) return zv::Error(failure);
    return std::move(list.value());
}

// Enabled APIs, free or paid, without the columns end users must not see; every form item and
// option of them.
zv::Result<std::vector<MyBotUserOwnApi>> ListedApis(bool paid) {
    constexpr const char* kFailure = "未找到api记录";
    auto db = services::DB();
    if (!db) return zv::Error(kFailure);
    auto list = MyBotUserOwnApiTable()
                    .Find()
                    .Where("status = ? AND require_price = ?", {1, paid})
                    .Omit({"url", "token", "authorization_name", "price"})
                    .Preload("buttons", kEnabledByWeight)
                    .Preload("form_items")
                    .Preload("form_items.options", {"", {}, "weight  DESC"})
                    .All(*db.value());
    if (!list) return zv::Error(kFailure);
    return std::move(list.value());
}

std::vector<std::string> SplitPieces(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The separator is a space followed by a newline, hence the step of 2: "a \nb" gives "a" and
    // "b", while "a\nb" stays one piece.
    for (size_t hit; (hit = text.find(" \n", start)) != std::string::npos; start = hit + 2) {
        pieces.push_back(text.substr(start, hit - start));
    }
    // Adds the rest after the last separator, even when it is empty, so the result holds at least
    // one piece and PickLink can index it.
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

zv::Result<std::string> PickLink(const std::string& links) {
    const auto pieces = SplitPieces(links);
    const int64_t n = static_cast<int64_t>(pieces.size());
    // With one or two pieces the first is taken without a draw; four pieces call RandomInt(1, 3).
    const int64_t index = n <= 2 ? 0 : randStr::RandomInt(1, n - 1);
    const std::string& link = pieces[static_cast<size_t>(index)];
    // An unset configuration arrives here as one empty piece and is reported as no data.
    if (link.empty()) return zv::Error("暂无数据");
    return link;
}

zv::Result<userModel::UserProfile> MyBotService::GetBotProfile() const {
    constexpr const char* kFailure = "不存在此id的机器人";
    auto db = services::DB();
    if (!db) return zv::Error(kFailure);
    auto profile =
        userModel::UserProfileTable().Find().Where("user_id = ?", {kBotUserId}).First(*db.value());
    if (!profile) return zv::Error(kFailure);
    // Applied to the loaded row before it is handed out; the database is not written.
    profile.value().FormatData();
    return std::move(profile.value());
}

zv::Result<std::string> MyBotService::RandomGirlVideo() const {
    return PickLink(configuration::Env().RandomVideoLinks);
}

zv::Result<std::string> MyBotService::RandomImage() const {
    return PickLink(configuration::Env().RandomImageLinks);
}

zv::Result<std::vector<MyBotDefaultMessage>> MyBotService::GetMyBotDefaultMessages() const {
    return EnabledWithButtons(MyBotDefaultMessageTable(), "获取默认消息失败");
}

zv::Result<std::vector<MyBotCommand>> MyBotService::GetMyBotCommands() const {
    return EnabledWithButtons(MyBotCommandTable(), "获取菜单指令失败");
}

zv::Result<std::vector<MyBotUserOwnApi>> MyBotService::GetMyBotUserOwnApis() const {
    return ListedApis(false);
}

zv::Result<std::vector<MyBotUserOwnApi>> MyBotService::GetMyBotUserOwnApisPrice() const {
    return ListedApis(true);
}

}  // namespace user::myBotService
