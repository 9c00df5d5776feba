// Listing commands with their buttons: through the table descriptors (pool, statements, row
// decoding, preload, JSON text) against a raw Connector/C loop running the same two queries.
// Usage: db_preload <port> <schema> [threads] [seconds]
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/raw_loop.hpp"

#include "app/models/migrate.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"

namespace {

const char* kCommands =
    "SELECT `id`,`command`,`content`,`remark`,`status`,`video_url`,`weight`,`deleted_at` FROM "
    "`my_bot_commands` WHERE status = ? ORDER BY weight desc,id asc";
const char* kButtonsHead =
    "SELECT `id`,`my_bot_command_id`,`name`,`command_content`,`fill_content`,`fill_tip`,`url`,"
    "`path`,`business`,`button_style_type`,`button_is_plain`,`button_is_round`,`status`,`weight`,"
    "`deleted_at` FROM `my_bot_command_buttons` WHERE "
    "(`my_bot_command_buttons`.`my_bot_command_id` "
    "IN (";

using bench::Rate;
using bench::Run;

// ---- through the descriptors ----

struct Orm {
    std::shared_ptr<zv::db::Database> db;
    bool json = true;
    struct State {};
    std::unique_ptr<State> make(int) const { return std::make_unique<State>(); }
    bool once(State&) const {
        const auto& table = myBotModel::MyBotCommandTable();
        auto list = table.Find()
                        .Where("status = ?", {1})
                        .Order("weight desc,id asc")
                        .Preload("buttons", {"status = ?", {1}, "weight  DESC"})
                        .All(*db);
        if (!list) return false;
        if (!json) return !list.value().empty();
        std::string text = table.ToJson(list.value()).dump();
        return !text.empty();
    }
};

// ---- raw Connector/C ----

struct Raw {
    unsigned port;
    std::string schema;

    struct State {
        bench::raw::Connection conn;
        bench::raw::Stmt commands;
        std::map<size_t, std::unique_ptr<bench::raw::Stmt>> buttons;  // by number of ids
        State(unsigned port, const std::string& schema) : conn(port, schema) {}
    };

    std::unique_ptr<State> make(int) const {
        auto st = std::make_unique<State>(port, schema);
        st->commands.s = bench::raw::Prepare(st->conn.m, kCommands);
        return st;
    }

    bool once(State& st) const {
        std::vector<long long> ids;
        if (!bench::raw::Exec(st.commands.s, {1}, &ids)) return false;
        if (ids.empty()) return true;
        auto& b = st.buttons[ids.size()];
        if (!b) {
            std::string sql = kButtonsHead;
            for (size_t i = 0; i < ids.size(); ++i) sql += i ? ",?" : "?";
            sql += ")) AND (status = ?) ORDER BY weight  DESC";
            b = std::make_unique<bench::raw::Stmt>(bench::raw::Prepare(st.conn.m, sql));
        }
        ids.push_back(1);
        return bench::raw::Exec(b->s, ids, nullptr);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <port> <schema> [threads] [seconds]\n", argv[0]);
        return 2;
    }
    unsigned port = static_cast<unsigned>(std::atoi(argv[1]));
    std::string schema = argv[2];
    int threads = argc > 3 ? std::atoi(argv[3]) : 8;
    double seconds = argc > 4 ? std::atof(argv[4]) : 5;

    zv::db::ConnectOptions o;
    o.port = port;
    o.user = "root";
    o.database = schema;
    auto db = zv::db::Database::Open(o, {.maxIdle = threads, .maxOpen = threads * 2}, {});
    if (!db) {
        std::fprintf(stderr, "%s\n", db.error().what().c_str());
        return 1;
    }
    if (auto st = models::MigrateTables(*db.value())) {
        std::fprintf(stderr, "%s\n", st->what().c_str());
        return 1;
    }
    if (auto st = databaseBootstrapTools::CreateMyBotCommand(*db.value())) {
        std::fprintf(stderr, "%s\n", st->what().c_str());
        return 1;
    }

    // Interleaved rounds, so that a busy neighbour on the machine hurts both sides alike.
    Rate raw, orm, rows;
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
        Rate a = Run(threads, seconds / rounds, Raw{port, schema});
        Rate b = Run(threads, seconds / rounds, Orm{db.value(), true});
        Rate c = Run(threads, seconds / rounds, Orm{db.value(), false});
        rows.perSecond += c.perSecond / rounds;
        rows.cpuMicrosEach += c.cpuMicrosEach / rounds;
        raw.perSecond += a.perSecond / rounds;
        raw.cpuMicrosEach += a.cpuMicrosEach / rounds;
        orm.perSecond += b.perSecond / rounds;
        orm.cpuMicrosEach += b.cpuMicrosEach / rounds;
    }
    std::printf("threads %d, %.1f s each side\n", threads, seconds);
    std::printf("raw Connector/C      %10.0f listings/s  %7.1f us client CPU each\n", raw.perSecond,
                raw.cpuMicrosEach);
    std::printf("descriptors + JSON   %10.0f listings/s  %7.1f us client CPU each\n", orm.perSecond,
                orm.cpuMicrosEach);
    std::printf("descriptors, no JSON %10.0f listings/s  %7.1f us client CPU each\n",
                rows.perSecond, rows.cpuMicrosEach);
    std::printf("ratio                %10.2f  (descriptors + JSON / raw)\n",
                orm.perSecond / raw.perSecond);
    return 0;
}
