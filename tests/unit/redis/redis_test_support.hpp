/*
 * Gives the Redis tests their servers, clients and key names. The shared server is found through
 * an environment variable, and tests that need it skip themselves when the variable is not set.
 * PrivateServer starts a redis-server process of its own, waits until it answers, and stops it on
 * destruction; Stop followed by Start restarts it on the same port.
 */
#pragma once
// Shared pieces of the Redis tests: the server of scripts/with-servers, a private server when a
// test needs its own configuration, and unique key names so runs do not collide.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/redis/client.hpp"

extern char** environ;

namespace redistest {

// Port of the shared test server, or 0 when the tests run without servers.
inline int64_t SharedPort() {
    const char* p = std::getenv("ZV_TEST_REDIS_PORT");
    // Text that is not a number also gives 0, so it counts as no server.
    return p != nullptr && *p != '\0' ? std::atoll(p) : 0;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would not leave the test. The do/while wrapper makes it one statement that takes a semicolon.
#define ZV_REQUIRE_REDIS()                                                                   \
    do {                                                                                     \
        if (redistest::SharedPort() == 0)                                                    \
            GTEST_SKIP() << "ZV_TEST_REDIS_PORT is not set; run under scripts/with-servers"; \
    } while (0)

inline std::shared_ptr<zv::redis::Client> SharedClient(std::string password = "") {
    zv::redis::Options o;
    o.port = SharedPort();
    o.password = std::move(password);
    return std::make_shared<zv::redis::Client>(o);
}

// A text unlikely to repeat between runs, for key names.
inline std::string Unique() {
    // One generator serves the whole process. Draws from it are not synchronised, so call this
    // from one thread at a time.
    static std::mt19937_64 rng(std::random_device{}());
    return std::to_string(rng());
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// socket is closed again, so the number is not reserved. Tests use it for a server of their own or
// as an address where nothing listens.
inline int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A redis-server of our own on loopback, stopped when the object goes away.
class PrivateServer {
  public:
    PrivateServer(int port, std::string password) : port_(port), password_(std::move(password)) {
        dir_ = std::filesystem::temp_directory_path() / ("zv-redis-test-" + Unique());
        std::filesystem::create_directories(dir_);
        Start();
    }
    ~PrivateServer() {
        // The server has to be gone before its directory is removed. The error_code overload keeps
        // a failed removal from throwing out of the destructor.
        Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would stop the same process and delete the same directory a second time.
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Call it when no server is running, because pid_ is overwritten. Saving is turned off, so a
    // restarted server comes up empty.
    bool Start() {
        std::vector<std::string> args{"redis-server",
                                      "--port",
                                      std::to_string(port_),
                                      "--bind",
                                      "127.0.0.1",
                                      "--save",
                                      "",
                                      "--appendonly",
                                      "no",
                                      "--dir",
                                      dir_.string(),
                                      "--logfile",
                                      (dir_ / "redis.log").string()};
        if (!password_.empty()) {
            args.push_back("--requirepass");
            args.push_back(password_);
        }
        // The pointers refer to the strings in args, so args must not change from here on. The
        // null at the end marks the end of the list for the new process.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "redis-server", nullptr, nullptr, argv.data(), environ) != 0) {
            // Marks that there is no child, so that Stop does nothing.
            pid_ = -1;
            return false;
        }
        zv::redis::Options o;
        o.port = port_;
        o.password = password_;
        // The process exists before it accepts connections, so it is probed up to 100 times with
        // 50 ms between, about five seconds in sleeps. After a timeout pid_ stays set, and Stop
        // can still end the process.
        for (int i = 0; i < 100; ++i) {
            zv::redis::Client probe(o);
            if (probe.Ping().ok()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Stop() {
        // The guard matters, since kill with 0 or -1 would signal a whole group of processes. The
        // wait below collects the child and returns after it has exited, which frees the port for
        // the next Start.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }

  private:
    int port_;
    std::string password_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

}  // namespace redistest
