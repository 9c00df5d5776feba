// Listing commands with their buttons: through the table descriptors (pool, statements, row
// decoding, preload, JSON text) against a raw Connector/C loop running the same two queries.
// Usage: db_preload <port> <schema> [threads] [seconds]
#include <mysql.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/models/migrate.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const char* kCommands =
    "SELECT `id`,`command`,`content`,`remark`,`status`,`video_url`,`weight`,`deleted_at` FROM "
    "`my_bot_commands` WHERE status = ? ORDER BY weight desc,id asc";
const char* kButtonsHead =
    "SELECT `id`,`my_bot_command_id`,`name`,`command_content`,`fill_content`,`fill_tip`,`url`,"
    "`path`,`business`,`button_style_type`,`button_is_plain`,`button_is_round`,`status`,`weight`,"
    "`deleted_at` FROM `my_bot_command_buttons` WHERE "
    "(`my_bot_command_buttons`.`my_bot_command_id` "
    "IN (";

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Rate {
    double perSecond = 0;
    double cpuMicrosEach = 0;  // client CPU per listing
};

template <class Fn>
Rate Run(int threads, double seconds, Fn body) {
    const double cpu0 = CpuSeconds();
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> pool;
    auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            auto state = body.make(t);
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (!body.once(*state)) {
                    std::fprintf(stderr, "iteration failed\n");
                    std::exit(1);
                }
                ++n;
            }
            done += n;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& th : pool) th.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double n = static_cast<double>(done.load());
    return {n / elapsed, (CpuSeconds() - cpu0) * 1e6 / n};
}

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

    struct Stmt {
        MYSQL_STMT* s = nullptr;
        ~Stmt() {
            if (s) mysql_stmt_close(s);
        }
    };
    struct State {
        MYSQL* m = nullptr;
        Stmt commands;
        std::map<size_t, std::unique_ptr<Stmt>> buttons;  // by number of ids
        ~State() {
            buttons.clear();
            if (commands.s) mysql_stmt_close(commands.s);
            commands.s = nullptr;
            if (m) mysql_close(m);
        }
    };

    std::unique_ptr<State> make(int) const {
        auto st = std::make_unique<State>();
        st->m = mysql_init(nullptr);
        mysql_optionsv(st->m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(st->m, "127.0.0.1", "root", "", schema.c_str(), port, nullptr, 0)) {
            std::fprintf(stderr, "connect: %s\n", mysql_error(st->m));
            std::exit(1);
        }
        st->commands.s = Prepare(st->m, kCommands);
        return st;
    }

    static MYSQL_STMT* Prepare(MYSQL* m, const std::string& sql) {
        MYSQL_STMT* s = mysql_stmt_init(m);
        if (mysql_stmt_prepare(s, sql.data(), sql.size()) != 0) {
            std::fprintf(stderr, "prepare: %s\n", mysql_stmt_error(s));
            std::exit(1);
        }
        my_bool update = 1;
        mysql_stmt_attr_set(s, STMT_ATTR_UPDATE_MAX_LENGTH, &update);
        return s;
    }

    // Executes with integer parameters and reads every row; ids collects column 0.
    static bool Exec(MYSQL_STMT* s, const std::vector<long long>& params,
                     std::vector<long long>* ids) {
        std::vector<long long> values = params;
        std::vector<MYSQL_BIND> pb(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            pb[i] = MYSQL_BIND{};
            pb[i].buffer_type = MYSQL_TYPE_LONGLONG;
            pb[i].buffer = &values[i];
        }
        if (mysql_stmt_bind_param(s, pb.data()) || mysql_stmt_execute(s)) return false;
        if (mysql_stmt_store_result(s)) return false;
        unsigned n = mysql_stmt_field_count(s);
        MYSQL_RES* meta = mysql_stmt_result_metadata(s);
        MYSQL_FIELD* f = mysql_fetch_fields(meta);
        std::vector<MYSQL_BIND> rb(n);
        std::vector<std::string> bufs(n);
        std::vector<unsigned long> lens(n);
        std::vector<my_bool> nulls(n);
        for (unsigned i = 0; i < n; ++i) {
            bufs[i].resize(f[i].max_length + 16);
            rb[i] = MYSQL_BIND{};
            rb[i].buffer_type = MYSQL_TYPE_STRING;
            rb[i].buffer = bufs[i].data();
            rb[i].buffer_length = bufs[i].size();
            rb[i].length = &lens[i];
            rb[i].is_null = &nulls[i];
        }
        mysql_free_result(meta);
        mysql_stmt_bind_result(s, rb.data());
        while (mysql_stmt_fetch(s) == 0) {
            if (ids) ids->push_back(std::atoll(std::string(bufs[0].data(), lens[0]).c_str()));
        }
        mysql_stmt_free_result(s);
        return true;
    }

    bool once(State& st) const {
        std::vector<long long> ids;
        if (!Exec(st.commands.s, {1}, &ids)) return false;
        if (ids.empty()) return true;
        auto& b = st.buttons[ids.size()];
        if (!b) {
            std::string sql = kButtonsHead;
            for (size_t i = 0; i < ids.size(); ++i) sql += i ? ",?" : "?";
            sql += ")) AND (status = ?) ORDER BY weight  DESC";
            b = std::make_unique<Stmt>();
            b->s = Prepare(st.m, sql);
        }
        ids.push_back(1);
        return Exec(b->s, ids, nullptr);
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
