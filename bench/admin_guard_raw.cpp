// The reference of the administrator-route benchmark: what the route reads, done by a raw
// client loop without HTTP: the token's blacklist entry in Redis (hiredis) and the two
// statements of the account read (Connector/C).
// Usage: admin_guard_raw <mysql port> <schema> <redis port> <blacklist key> <admin id> <threads>
//        <seconds> [redis: 1 with the Redis read, 0 without]
#include <hiredis/hiredis.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/raw_loop.hpp"

namespace {

const char* kAdmin =
    "SELECT `id`,`role_id`,`account`,`password_tip`,`balance`,`email`,`phone_number`,"
    "`created_at`,`updated_at`,`deleted_at`,`status` FROM `admins` WHERE id = ? ORDER BY "
    "`admins`.`id` LIMIT 1";
const char* kProfile =
    "SELECT `id`,`admin_id`,`avatar_url`,`nickname`,`biography`,`src_type`,`created_at`,"
    "`updated_at`,`deleted_at`,`ip`,`ip_location`,`last_login_at` FROM `admin_profiles` WHERE "
    "`admin_profiles`.`admin_id` IN (?)";

struct Loop {
    unsigned mysqlPort;
    std::string schema;
    int redisPort;
    std::string key;
    long long adminId;
    bool withRedis;

    struct State {
        bench::raw::Connection conn;
        bench::raw::Stmt admin, profile;
        std::unique_ptr<redisContext, decltype(&redisFree)> redis{nullptr, &redisFree};
        State(unsigned port, const std::string& schema) : conn(port, schema) {}
    };

    std::unique_ptr<State> make(int) const {
        auto st = std::make_unique<State>(mysqlPort, schema);
        st->admin.s = bench::raw::Prepare(st->conn.m, kAdmin);
        st->profile.s = bench::raw::Prepare(st->conn.m, kProfile);
        st->redis.reset(redisConnect("127.0.0.1", redisPort));
        if (!st->redis || st->redis->err) {
            std::fprintf(stderr, "redis connect failed\n");
            std::exit(1);
        }
        return st;
    }

    bool once(State& st) const {
        if (withRedis) {
            auto* reply =
                static_cast<redisReply*>(redisCommand(st.redis.get(), "GET %s", key.c_str()));
            if (reply == nullptr) return false;
            freeReplyObject(reply);
        }
        std::vector<long long> ids;
        if (!bench::raw::Exec(st.admin.s, {adminId}, &ids) || ids.empty()) return false;
        return bench::raw::Exec(st.profile.s, ids, nullptr);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: %s <mysql port> <schema> <redis port> <key> <admin id> <threads> "
                     "<seconds> [with redis]\n",
                     argv[0]);
        return 2;
    }
    Loop loop{static_cast<unsigned>(std::atoi(argv[1])),
              argv[2],
              std::atoi(argv[3]),
              argv[4],
              std::atoll(argv[5]),
              argc < 9 || std::atoi(argv[8]) != 0};
    bench::Rate r = bench::Run(std::atoi(argv[6]), std::atof(argv[7]), loop);
    std::printf("%.0f %.1f\n", r.perSecond, r.cpuMicrosEach);
    return 0;
}
