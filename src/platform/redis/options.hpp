#pragma once
// Where and how a client connects. Database 0 is the server's default and is never changed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zv::redis {

class MasterLocator;

struct Options {
    std::string host = "127.0.0.1";
    int64_t port = 6379;
    std::string password;  // empty: no AUTH

    // A dead address must not hold a request for long; a busy server answers well within these.
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds commandTimeout{3000};  // each read and each write
    // Bounded so that a burst of requests cannot open unbounded sockets; a caller waits at most
    // poolTimeout for a connection to come free.
    size_t poolSize = 32;
    std::chrono::milliseconds poolTimeout{4000};

    // Set: the master is wherever the locator says (host and port above are not used), and a
    // command that finds it gone or demoted has it looked up again.
    std::shared_ptr<MasterLocator> locator;

    std::string Address() const { return host + ":" + std::to_string(port); }
};

}  // namespace zv::redis
