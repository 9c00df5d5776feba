#pragma once
// A listener of its own for the metrics, so that the public port (and a proxy in front of it)
// never exposes them: GET /metrics answers the exposition, anything else 404. One thread serves
// every connection at once, each under the main listener's header deadline, so a client that
// trickles its request holds neither the thread nor other scrapes.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/result.hpp"
#include "platform/http/file_access.hpp"
#include "platform/metrics/metrics.hpp"

namespace zv::metrics {

struct ListenerOptions {
    std::chrono::seconds headerTimeout{30};  // from a connection's opening to its request's end
    std::chrono::seconds writeTimeout{60};   // for the answer
    size_t maxClients = 64;                  // connections at once; others wait to be accepted
};

class Listener {
  public:
    // hostPort: "127.0.0.1:9464", "[::1]:9464" or ":9464" (every address).
    static Result<std::unique_ptr<Listener>> Start(const std::string& hostPort,
                                                   const Registry& registry,
                                                   ListenerOptions options = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    Listener(zv::http::Fd fd, const Registry& registry, ListenerOptions options);

  private:
    void Serve(const std::stop_token& stop);

    zv::http::Fd fd_;
    const Registry& registry_;
    const ListenerOptions options_;
    std::jthread thread_;
};

}  // namespace zv::metrics
