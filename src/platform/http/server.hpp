#pragma once
// HTTP/1.1 server: asynchronous I/O threads read and write, a bounded worker pool runs the
// handlers (they block on MySQL, Redis and outgoing HTTP). Idle keep-alive connections hold a
// socket and a buffer, never a thread.
#include <cstdint>
#include <memory>

#include "platform/core/result.hpp"
#include "platform/http/router.hpp"

namespace zv::http {

struct ServerOptions {
    int64_t port = 0;
    size_t ioThreads = 0;  // 0: one per core
    size_t workers = 64;
    uint64_t maxBodyBytes = 32 << 20;
    uint32_t maxHeaderBytes = 16 << 10;
};

class Server {
  public:
    Server(ServerOptions options, std::shared_ptr<Router> router);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on every local address and serves until Shutdown (no error) or until the
    // listener fails (the error, e.g. "listen tcp :61202: bind: address already in use").
    Status ListenAndServe();
    void Shutdown();

    struct Impl;  // defined with the connection code

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv::http
