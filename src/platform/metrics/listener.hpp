#pragma once
// A listener of its own for the metrics, so that the public port (and a proxy in front of it)
// never exposes them: GET /metrics answers the exposition, anything else 404. One thread, one
// short connection at a time; scrapes are rare.
#include <memory>
#include <string>
#include <thread>

#include "platform/core/result.hpp"
#include "platform/metrics/metrics.hpp"

namespace zv::metrics {

class Listener {
  public:
    // hostPort: "127.0.0.1:9464", "[::1]:9464" or ":9464" (every address).
    static Result<std::unique_ptr<Listener>> Start(const std::string& hostPort,
                                                   const Registry& registry);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    Listener(int fd, const Registry& registry);

  private:
    void Serve(std::stop_token stop);
    void Answer(int client);

    int fd_;
    const Registry& registry_;
    std::jthread thread_;
};

}  // namespace zv::metrics
