/*
 * Seeds the bot's starting content: two default messages, two commands and three callable
 * interfaces, each with buttons where needed. The three Create functions share one pattern: leave
 * a non-empty table alone, build the rows in memory, then store them through InsertAll. The sets
 * are tied together by text: a button carries a command string that must equal the Command of a
 * seeded row, so renaming one means changing the other as well.
 */
#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "configuration/deployment.hpp"

namespace databaseBootstrapTools {

namespace {

using namespace myBotModel;

// Every seeded button: enabled, weight 1, square corners.
template <class B>
B Button(const char* name, const char* business, const char* commandContent, const char* style,
         bool plain) {
    // Url is not set here; a button that opens a page gets it from the caller. The button type is
    // a template parameter because each of the three tables has its own.
    B b;
    b.Name = name;
    b.Business = business;
    b.CommandContent = commandContent;
    b.ButtonStyleType = style;
    b.ButtonIsPlain = plain;
    b.ButtonIsRound = false;
    b.Status = 1;
    b.Weight = 1;
    return b;
}

template <class B>
B SendCommand(const char* name, const char* command, const char* style, bool plain) {
    return Button<B>(name, "sendCommand", command, style, plain);
}

// Inserts all rows (each with its buttons) in one transaction.
template <class T>
zv::Status InsertAll(zv::db::Session& db, const zv::db::Table<T>& table, std::vector<T>& rows) {
    return db.Transaction([&](zv::db::Session& tx) -> zv::Status {
        for (auto& r : rows) {
            // Returning the error fails the whole transaction. The table then stays empty, so the
            // next start counts zero rows and tries the seed again.
            if (auto st = table.Insert(tx, r); !st.ok()) return st;
        }
        // An empty status means success, here and in the early returns below.
        return std::nullopt;
    });
}

}  // namespace

zv::Status CreateMyBotDefaultMessage(zv::db::Session& db) {
    const auto& table = MyBotDefaultMessageTable();
    // One existing row is enough to skip the seed, so content edited or partly deleted by the
    // operator is not filled up again at a restart.
    if (CountRows(db, table.name()) != 0) return std::nullopt;
    using Btn = MyBotDefaultMessageButton;
    std::vector<MyBotDefaultMessage> rows(2);
    // One text per row: the loop below reads this array by row index, so it needs at least as many
    // entries as there are rows.
    const char* contents[] = {
        "当你看到此条消息时，恭喜你，已经部署<span style='color:green;'>成功</span>了。"
        "请管理员登录后台进行详细配置。",
        "你好，我是机器人小助理，点击下方<strong>[菜单]</strong>按钮，开启您的机器人之旅吧！",
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].Content = contents[i];
        rows[i].IsBotMessage = true;
        rows[i].Nickname = "默认消息机器人昵称为用户ID3的昵称";
        rows[i].Status = 1;
        rows[i].Weight = 1;
    }
    // Only the second message has buttons. Their commands are the two that CreateMyBotCommand
    // seeds.
    rows[1].Buttons = std::vector<Btn>{
        SendCommand<Btn>("菜单", "菜单", "success", false),
        SendCommand<Btn>("程序介绍", "程序介绍", "warning", false),
    };
    if (!InsertAll(db, table, rows).ok())
        return zv::Error("failed to insert myBotDefaultMessages data");
    return std::nullopt;
}

zv::Status CreateMyBotCommand(zv::db::Session& db) {
    const auto& table = MyBotCommandTable();
    if (CountRows(db, table.name()) != 0) return std::nullopt;
    using Btn = MyBotCommandButton;
    std::vector<MyBotCommand> rows(2);
    rows[0].Id = 1;
    rows[0].Command = "菜单";
    rows[0].Content = "当前功能:<br>随机小姐姐，随机一言，随机图片";
    // These three commands are not in this table; they are the Command values of the rows from
    // CreateMyBotUserOwnApi.
    rows[0].Buttons = std::vector<Btn>{
        SendCommand<Btn>("随机小姐姐", "随机小姐姐", "success", true),
        SendCommand<Btn>("随机一言", "随机一言", "warning", true),
        SendCommand<Btn>("随机图片", "随机图片", "primary", true),
    };
    rows[1].Id = 2;
    rows[1].Command = "程序介绍";
    rows[1].Content =
        "人性化的操作页面，方便快捷的菜单按钮，丝滑的页面体验，强大的后台管理，灵活的自定义接口功能"
        "，你想要的功能，这里都可以实现！<br><br>主要功能：<br>自定义默认消息<br>关键词自动回复<br>"
        "调用自定义接口";
    // Built with Button directly, as it opens a page instead of sending a command: the command
    // stays empty and the target goes into Url.
    Btn detail = Button<Btn>("查看详细介绍", "openUrl", "", "warning", true);
    detail.Url = configuration::Env().ProductPageUrl;
    rows[1].Buttons = std::vector<Btn>{
        SendCommand<Btn>("菜单", "菜单", "success", true),
        detail,
    };
    if (auto st = InsertAll(db, table, rows); !st.ok()) {
        return zv::Error("Failed to insert myBotCommands data:" + st.error().what());
    }
    return std::nullopt;
}

zv::Status CreateMyBotUserOwnApi(zv::db::Session& db) {
    const auto& table = MyBotUserOwnApiTable();
    if (CountRows(db, table.name()) != 0) return std::nullopt;
    using Btn = MyBotUserOwnApiButton;
    const std::string publicUrl = PublicUrl();
    std::vector<MyBotUserOwnApi> rows(3);
    for (auto& r : rows) {
        // The rule is shared by all three rows, so each Command below has to match the text its
        // buttons send, character for character.
        r.MatchingRule = "ExactMatch";
        r.Methods = "GET";
    }
    rows[0].Command = "随机小姐姐";
    rows[0].Url = publicUrl + "/zv/api/user/my_bot/random_girl_video";
    rows[0].Content =
        "视频直链（不需要显示可以在后台配置，这里做演示用）：<span "
        "style='color:blue'>{{.data}}</span>";
    // The braces are stored literally as a placeholder; nothing in this function replaces them.
    rows[0].VideoUrl = "{{.data}}";
    rows[0].Buttons = std::vector<Btn>{
        SendCommand<Btn>("菜单", "菜单", "success", false),
        SendCommand<Btn>("再来一个", "随机小姐姐", "primary", false),
    };
    rows[1].Command = "随机一言";
    // This row calls the configured quote service, while the other two call this instance.
    rows[1].Url =
        configuration::Env().QuoteServiceUrl + "/api/1/api.php?format=json&type=朋友圈文案";
    rows[1].Content = "{{.text}}";
    rows[1].Buttons = std::vector<Btn>{
        SendCommand<Btn>("菜单", "菜单", "success", false),
        SendCommand<Btn>("再来一条", "随机一言", "primary", false),
    };
    rows[2].Command = "随机图片";
    rows[2].Url = publicUrl + "/zv/api/user/my_bot/random_image";
    rows[2].ImageUrl = "{{.data}}";
    rows[2].Buttons = std::vector<Btn>{
        SendCommand<Btn>("菜单", "菜单", "success", false),
        SendCommand<Btn>("再来一张", "随机图片", "primary", false),
    };
    if (auto st = InsertAll(db, table, rows); !st.ok()) {
        return zv::Error("Failed to insert myBotUserOwnApis data:" + st.error().what());
    }
    return std::nullopt;
}

}  // namespace databaseBootstrapTools
