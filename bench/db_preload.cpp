// The listings of the end users' chat, through the service operations (pool, statements, row
// decoding, preloads one statement per level, JSON text), against a raw Connector/C loop that
// runs the same statements and reads every row.
// Usage: db_preload <port> <schema> [threads] [seconds]
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/raw_loop.hpp"

#include "app/models/migrate.hpp"
#include "app/services/app/user/myBotService/my_bot_service.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "global/application.hpp"
#include "platform/log/diagnostics.hpp"

namespace {

using bench::Rate;
using bench::Run;

// ---- raw Connector/C: a chain of statements, each later one over the ids (column 0) that
// an earlier one read ----

struct Step {
    std::string head;               // up to the IN list, or the whole statement for the first step
    std::string tail;               // after the IN list
    // Has to be smaller than the step's own index: RunChain fills the id lists in step order, and
    // a later step's list would still be empty, so this step would be skipped.
    int idsFrom = -1;               // the step whose ids fill the IN list; -1: none
    std::vector<long long> params;  // bound after the ids
};

// A connection with its prepared statements, cached by SQL text. conn is declared before stmts, so
// the statements are destroyed first, while their connection still exists.
struct RawConn {
    bench::raw::Connection conn;
    std::map<std::string, std::unique_ptr<bench::raw::Stmt>> stmts;
    RawConn(unsigned port, const std::string& schema) : conn(port, schema) {}
    MYSQL_STMT* Prepare(const std::string& sql) {
        // The lookup inserts an empty pointer for a new text, and the next line fills it. The
        // number of placeholders is part of the text, so lists of 10 and of 11 ids are two
        // statements, each prepared once per connection. The map keeps ownership of what is
        // returned.
        auto& s = stmts[sql];
        if (!s) s = std::make_unique<bench::raw::Stmt>(bench::raw::Prepare(conn.m, sql));
        return s->s;
    }
};

// Runs the steps in order on one connection and stops with false at the first statement that
// fails. A step skipped for lack of ids is not a failure.
bool RunChain(RawConn& c, const std::vector<Step>& steps) {
    std::vector<std::vector<long long>> ids(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        std::string sql = st.head;
        std::vector<long long> values;
        if (st.idsFrom >= 0) {
            const auto& in = ids[static_cast<size_t>(st.idsFrom)];
            // MySQL rejects an empty IN (). The skipped step leaves its own id list empty, so
            // steps that depend on it are skipped as well.
            if (in.empty()) continue;
            // One placeholder per id: three ids give "?,?,?".
            for (size_t k = 0; k < in.size(); ++k) sql += k ? ",?" : "?";
            sql += st.tail;
            values = in;
        }
        // Values are bound by position, so the ids come before the params, as in the SQL. With ids
        // 4 and 7 and params {1}, "IN (?,?)) AND (status = ?)" gets 4, 7, 1.
        values.insert(values.end(), st.params.begin(), st.params.end());
        if (!bench::raw::Exec(c.Prepare(sql), values, &ids[i])) return false;
    }
    return true;
}

// The two sides in the shape bench::Run takes.
struct RawSide {
    unsigned port;
    std::string schema;
    // Borrowed from the Case in main, which has to outlive the run.
    const std::vector<Step>* steps;
    std::unique_ptr<RawConn> make(int) const { return std::make_unique<RawConn>(port, schema); }
    bool once(RawConn& c) const { return RunChain(c, *steps); }
};
// The service operations take no connection from here; they reach the database through the global
// application. The int is a placeholder for the per-worker state that RawSide fills with a
// connection.
struct OurSide {
    const std::function<bool()>* op;
    std::unique_ptr<int> make(int) const { return std::make_unique<int>(0); }
    bool once(int&) const { return (*op)(); }
};

// Shared by the two button statements, which put their own key columns before it and further
// columns after it. The text before it is wrapped in std::string because + cannot join two char
// pointers.
const char* kButtonCols =
    "`name`,`command_content`,`fill_content`,`fill_tip`,`url`,`business`,`button_style_type`,"
    "`button_is_plain`,`button_is_round`,`status`,`weight`";

// Two levels: the commands with status 1, then the buttons of all of them in one statement. The id
// has to stay the first column of the first SELECT, as column 0 feeds the IN list.
std::vector<Step> CommandSteps() {
    return {
        {"SELECT `id`,`command`,`content`,`remark`,`status`,`video_url`,`weight`,`deleted_at` "
         "FROM `my_bot_commands` WHERE status = ? ORDER BY weight desc,id asc",
         "",
         -1,
         {1}},
        {std::string("SELECT `id`,`my_bot_command_id`,") + kButtonCols +
             ",`path`,`deleted_at` FROM `my_bot_command_buttons` WHERE "
             "(`my_bot_command_buttons`.`my_bot_command_id` IN (",
         ")) AND (status = ?) ORDER BY weight  DESC",
         0,
         {1}},
    };
}

// A single statement with no dependent level, so what it reads in column 0 is not used further.
std::vector<Step> ProfileSteps() {
    return {
        {"SELECT `user_id`,`avatar_url`,`src_type`,`nickname`,`biography`,`age`,`gender`,"
         "`hobby`,`hometown`,`avatar_frame_id`,`created_at`,`updated_at`,`deleted_at`,`ip`,"
         "`ip_location`,`last_login_at` FROM `user_profiles` WHERE user_id = ? ORDER BY "
         "`user_profiles`.`user_id` LIMIT 1",
         "",
         -1,
         {3}}};
}

// A tree rather than a straight chain: buttons (step 1) and form items (step 2) both take the API
// ids of step 0, while the options (step 3) take the form item ids of step 2. Inserting or
// reordering steps means adjusting these indexes.
std::vector<Step> ApiSteps() {
    return {
        {"SELECT `id`,`command`,`matching_rule`,`desc`,`submit_button_text`,"
         "`starting_execution`,`methods`,`json_response`,`require_price`,`require_query_param`,"
         "`content`,`image_url`,`images`,`video_url`,`audio_url`,`data`,`first_key_value`,"
         "`second_key_value`,`third_key_value`,`fourth_key_value`,`fifth_key_value`,"
         "`sixth_key_value`,`status`,`created_at`,`updated_at`,`deleted_at` FROM "
         "`my_bot_user_own_apis` WHERE status = ? AND require_price = ?",
         "",
         -1,
         {1, 0}},
        {std::string("SELECT `id`,`my_bot_user_own_api_id`,") + kButtonCols +
             ",`created_at`,`updated_at`,`deleted_at` FROM `my_bot_user_own_api_buttons` WHERE "
             "(`my_bot_user_own_api_buttons`.`my_bot_user_own_api_id` IN (",
         ")) AND (status = ?) ORDER BY weight  DESC",
         0,
         {1}},
        {"SELECT `id`,`my_bot_user_own_api_id`,`placeholder`,`default_value`,`param_name`,"
         "`param_index`,`param_index_name`,`type`,`status`,`weight`,`created_at`,`updated_at`,"
         "`deleted_at` FROM `my_bot_user_own_api_form_items` WHERE "
         "`my_bot_user_own_api_form_items`.`my_bot_user_own_api_id` IN (",
         ")",
         0,
         {}},
        {"SELECT `id`,`my_bot_user_own_api_form_item_id`,`label`,`value`,`weight`,`status`,"
         "`created_at`,`updated_at`,`deleted_at` FROM `my_bot_user_own_api_form_item_options` "
         "WHERE `my_bot_user_own_api_form_item_options`.`my_bot_user_own_api_form_item_id` IN (",
         ") ORDER BY weight  DESC",
         2,
         {}},
    };
}

// A fuller listing than the seed: ten free APIs with buttons, slots and options.
void AddApis(zv::db::Session& db) {
    using namespace myBotModel;
    // Each API carries 2 buttons and 2 form items with 3 options each, so the ten together hand
    // Insert 20 buttons, 20 form items and 60 options.
    for (int i = 0; i < 10; ++i) {
        MyBotUserOwnApi api;
        api.Command = "接口" + std::to_string(i);
        api.MatchingRule = "ExactMatchWithParam";
        api.Url = "http://127.0.0.1:1/x";
        api.Content = "{{.data.title}} 温度 {{.data.temp}}";
        api.Buttons = std::vector<MyBotUserOwnApiButton>(2);
        for (auto& b : *api.Buttons) {
            b.Name = "菜单";
            b.Business = "sendCommand";
            b.CommandContent = "菜单";
        }
        api.FormItems = std::vector<MyBotUserOwnApiFormItem>(2);
        int slot = 0;
        for (auto& f : *api.FormItems) {
            // The increment comes first, so the items are p1 and p2, and ParamIndex below gets the
            // same 1 and 2.
            f.ParamName = "p" + std::to_string(++slot);
            f.ParamIndex = slot;
            f.Placeholder = "请输入";
            f.Options = std::vector<MyBotUserOwnApiFormItemOption>(3);
            for (auto& o : *f.Options) o.Value = o.Label = "选项";
        }
        if (auto st = MyBotUserOwnApiTable().Insert(db, api); !st.ok()) {
            std::fprintf(stderr, "%s\n", st.error().what().c_str());
            std::exit(1);
        }
    }
}

// Calls one service operation through its member pointer and writes the result as JSON, so that
// the text's cost is part of the measured time. A failed operation gives false.
template <class Op>
bool Listed(Op op) {
    auto r = (user::myBotService::Service.*op)();
    if (!r) return false;
    std::string text;
    // Chosen at compile time: a single record has a TableOf overload of its own, whereas a list
    // goes through the table of its first element.
    if constexpr (requires { TableOf(r.value()); }) {
        TableOf(r.value()).WriteJson(r.value(), text);
    } else {
        TableOf(r.value().front()).WriteJson(r.value(), text);
    }
    // A bare pair of brackets is two characters long, so an answer without content counts as a
    // failure.
    return text.size() > 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <port> <schema> [threads] [seconds]\n", argv[0]);
        return 2;
    }
    unsigned port = static_cast<unsigned>(std::atoi(argv[1]));
    std::string schema = argv[2];
    int threads = argc > 3 ? std::atoi(argv[3]) : 8;
    double seconds = argc > 4 ? std::atof(argv[4]) : 6;
    zv::log::SetDiagnostics(false);

    zv::db::ConnectOptions o;
    o.port = port;
    o.user = "root";
    o.database = schema;
    // Keeping as many idle connections as there are threads lets each thread find an open one
    // between operations; the default 8 threads give 8 idle and at most 16 open.
    auto db = zv::db::Database::Open(o, {.maxIdle = threads, .maxOpen = threads * 2}, {});
    if (!db) {
        std::fprintf(stderr, "%s\n", db.error().what().c_str());
        return 1;
    }
    auto& s = *db.value();
    // The braced list runs all four calls, left to right, before the loop checks the first result.
    // The tables have to come first, as the other calls fill them.
    for (auto step : {models::MigrateTables(s), databaseBootstrapTools::CreateUsers(s),
                      databaseBootstrapTools::CreateMyBotCommand(s),
                      databaseBootstrapTools::CreateMyBotUserOwnApi(s)}) {
        if (!step.ok()) {
            std::fprintf(stderr, "%s\n", step.error().what().c_str());
            return 1;
        }
    }
    AddApis(s);
    // Has to happen before the first measurement, because Listed passes the operations no session.
    global::App().DB.store(db.value());

    using Svc = user::myBotService::MyBotService;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::function<bool()> ours;
    };
    const Case cases[] = {
        {"bot profile", ProfileSteps(), [] { return Listed(&Svc::GetBotProfile); }},
        {"custom API listing", ApiSteps(), [] { return Listed(&Svc::GetMyBotUserOwnApis); }},
        {"command listing", CommandSteps(), [] { return Listed(&Svc::GetMyBotCommands); }},
    };
    std::printf("threads %d, %.1f s each side per listing, 3 interleaved rounds\n", threads,
                seconds);
    for (const auto& c : cases) {
        Rate raw, ours;
        const int rounds = 3;
        for (int r = 0; r < rounds; ++r) {
            // The sides alternate in short turns, so a drift in the machine's speed falls on both.
            // With the default 6 seconds a turn lasts 2, and a listing takes about 12 in all.
            Rate a = Run(threads, seconds / rounds, RawSide{port, schema, &c.steps});
            Rate b = Run(threads, seconds / rounds, OurSide{&c.ours});
            // Adding a third of each round gives the mean: 900, 1000 and 1100 per second add up to
            // 1000.
            raw.perSecond += a.perSecond / rounds;
            raw.cpuMicrosEach += a.cpuMicrosEach / rounds;
            ours.perSecond += b.perSecond / rounds;
            ours.cpuMicrosEach += b.cpuMicrosEach / rounds;
        }
        // The ratio is the service's rate over the raw one, so 0.80 means the service reaches 80%
        // of the raw loop's throughput.
        std::printf(
            "%-20s raw Connector/C %8.0f/s (%6.1f us CPU)  service + JSON %8.0f/s "
            "(%6.1f us CPU)  ratio %.2f\n",
            c.name, raw.perSecond, raw.cpuMicrosEach, ours.perSecond, ours.cpuMicrosEach,
            ours.perSecond / raw.perSecond);
    }
    return 0;
}
