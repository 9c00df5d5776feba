// Shared pieces of the benchmarks: a timed loop over many threads and a raw Connector/C client
// that prepares statements, binds integer parameters and reads every row.
#pragma once
#include <mysql.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Rate {
    double perSecond = 0;
    // For example, 2 CPU seconds over 100000 iterations give 20.
    double cpuMicrosEach = 0;  // client CPU per iteration
};

// Runs body.once(state) on `threads` threads for `seconds`; each thread has its own
// body.make(thread index) state.
template <class Fn>
Rate Run(int threads, double seconds, Fn body) {
    // The figure covers the whole process, so starting the threads and body.make count towards it
    // as well.
    const double cpu0 = CpuSeconds();
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> pool;
    auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. The other references stay
        // valid because all threads are joined before Run returns.
        pool.emplace_back([&, t] {
            auto state = body.make(t);
            long n = 0;
            // Relaxed order is enough: the flag only ends the loop and publishes no other data.
            while (!stop.load(std::memory_order_relaxed)) {
                if (!body.once(*state)) {
                    std::fprintf(stderr, "iteration failed\n");
                    std::exit(1);
                }
                ++n;
            }
            // Each thread counts locally and adds its total once, so the shared counter costs
            // nothing during the measurement.
            done += n;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& th : pool) th.join();
    // Taken after the joins, since iterations under way at the stop still count. If the last one
    // ends at 1.05 s of a 1 s run, the rate is divided by 1.05.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double n = static_cast<double>(done.load());
    return {n / elapsed, (CpuSeconds() - cpu0) * 1e6 / n};
}

namespace raw {

// Owns the statement handle; copying is disabled so that it is closed only once.
struct Stmt {
    MYSQL_STMT* s = nullptr;
    Stmt() = default;
    explicit Stmt(MYSQL_STMT* stmt) : s(stmt) {}
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() {
        if (s) mysql_stmt_close(s);
    }
};

struct Connection {
    MYSQL* m = nullptr;
    Connection(unsigned port, const std::string& schema) : m(mysql_init(nullptr)) {
        mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(m, "127.0.0.1", "root", "", schema.c_str(), port, nullptr, 0)) {
            std::fprintf(stderr, "connect: %s\n", mysql_error(m));
            std::exit(1);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { mysql_close(m); }
};

// The caller owns the returned handle and must close it, for instance through Stmt.
inline MYSQL_STMT* Prepare(MYSQL* m, const std::string& sql) {
    MYSQL_STMT* s = mysql_stmt_init(m);
    if (mysql_stmt_prepare(s, sql.data(), sql.size()) != 0) {
        std::fprintf(stderr, "prepare: %s\n", mysql_stmt_error(s));
        std::exit(1);
    }
    my_bool update = 1;
    // Makes mysql_stmt_store_result work out each column's max_length, from which Exec sizes its
    // buffers.
    mysql_stmt_attr_set(s, STMT_ATTR_UPDATE_MAX_LENGTH, &update);
    return s;
}

// Executes with integer parameters and reads every row; ids collects column 0.
inline bool Exec(MYSQL_STMT* s, const std::vector<long long>& params, std::vector<long long>* ids) {
    std::vector<long long> values = params;
    std::vector<MYSQL_BIND> pb(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        pb[i] = MYSQL_BIND{};
        pb[i].buffer_type = MYSQL_TYPE_LONGLONG;
        // The binding keeps only this address, so values must not be resized before the execute.
        pb[i].buffer = &values[i];
    }
    if (mysql_stmt_bind_param(s, pb.data()) || mysql_stmt_execute(s)) return false;
    // Has to come before the metadata is read, because max_length is known only once the rows are
    // stored on the client.
    if (mysql_stmt_store_result(s)) return false;
    unsigned n = mysql_stmt_field_count(s);
    MYSQL_RES* meta = mysql_stmt_result_metadata(s);
    MYSQL_FIELD* f = mysql_fetch_fields(meta);
    std::vector<MYSQL_BIND> rb(n);
    std::vector<std::string> bufs(n);
    std::vector<unsigned long> lens(n);
    std::vector<my_bool> nulls(n);
    for (unsigned i = 0; i < n; ++i) {
        // The longest value plus 16 spare bytes: a max_length of 5 gives a 21-byte buffer, reused
        // for every row.
        bufs[i].resize(f[i].max_length + 16);
        rb[i] = MYSQL_BIND{};
        // Columns are fetched as text whatever their type, so one kind of buffer serves them all.
        rb[i].buffer_type = MYSQL_TYPE_STRING;
        rb[i].buffer = bufs[i].data();
        rb[i].buffer_length = bufs[i].size();
        rb[i].length = &lens[i];
        rb[i].is_null = &nulls[i];
    }
    // f points into meta and must not be used from here on; the sizes needed are already in bufs.
    mysql_free_result(meta);
    mysql_stmt_bind_result(s, rb.data());
    while (mysql_stmt_fetch(s) == 0) {
        // lens[0] limits the copy to this row's bytes, since the buffer is larger than the value.
        if (ids) ids->push_back(std::atoll(std::string(bufs[0].data(), lens[0]).c_str()));
    }
    mysql_stmt_free_result(s);
    return true;
}

}  // namespace raw
}  // namespace bench
