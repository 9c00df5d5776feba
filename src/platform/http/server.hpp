#pragma once
// HTTP/1.1 server. Asynchronous I/O threads read, parse and write; handlers run on a bounded
// worker pool (they block on MySQL and Redis) or inline on the I/O thread (routes that only read
// memory). A handler that waits on a remote service suspends its request and frees its worker;
// the wait is a socket on the connection's loop, and the answer is written when it ends. Every
// connection lives under deadlines and a connection cap, and a full pool answers 503 at once.
// Idle keep-alive connections hold a socket and a small buffer, never a thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/result.hpp"
#include "platform/http/router.hpp"
#include "platform/net/address_ranges.hpp"

namespace zv::http {

struct ServerOptions {
    int64_t port = 0;
    std::string listenAddress;  // empty: every address
    // Peers whose X-Forwarded-For names the client; and whether requests carry an X-Request-Id.
    std::shared_ptr<const zv::net::AddressRanges> trustedProxies;
    bool requestIds = false;
    size_t ioThreads = 0;  // 0: one per core
    // Requests in progress that wait on backends (each a fiber on its connection's loop); 503
    // beyond.
    size_t queueLength = 1024;
    size_t cpuThreads = 0;  // CPU-heavy work of handlers (zv::core::RunOnCpuPool); 0: one per core
    size_t cpuQueueLength = 256;  // work waiting for a CPU thread; refused beyond
    // The backend calls of a request end within this of its start; zero leaves each call only its
    // own bound.
    std::chrono::milliseconds backendDeadline{0};
    size_t outgoingCalls = 1024;  // requests of callsOut routes in progress; 503 beyond
    size_t maxConnections = 10000;
    uint64_t maxBodyBytes = 1 << 20;                 // a route's limit unless it sets its own
    uint64_t maxUploadBytes = 32 << 20;              // the same for routes with bodyToFile
    uint64_t maxBodiesInFlightBytes = 512ull << 20;  // bodyToFile bodies on disk together
    uint32_t maxHeaderBytes = 16 << 10;
    std::chrono::seconds headerTimeout{30};  // from a request's first byte to its last header
    std::chrono::seconds idleTimeout{75};    // keep-alive connection between requests
    // A body may take bodyTimeout plus one second per minBytesPerSecond bytes, and never pause
    // longer than bodyTimeout; an answer the same with writeTimeout.
    std::chrono::seconds bodyTimeout{30};
    std::chrono::seconds writeTimeout{60};
    uint64_t minBytesPerSecond = 1024;
    std::string temporaryDir = "storage/tmp";  // bodies of bodyToFile routes
    // Reports trouble of the server itself (the listener running out of descriptors).
    std::function<void(const std::string&)> onError;
};

// Answers the server gave itself instead of a handler, by reason.
struct FrameRefusals {
    std::atomic<uint64_t> connectionCap{0};  // 503 before reading: too many connections
    std::atomic<uint64_t> queueFull{0};      // 503: too many requests in progress
    std::atomic<uint64_t> outgoingCap{0};    // 503: too many requests calling out
    std::atomic<uint64_t> timeout408{0};
    std::atomic<uint64_t> tooLarge413{0};
    std::atomic<uint64_t> headersTooLarge431{0};
    std::atomic<uint64_t> bodySpace{0};  // 503: streamed bodies already fill their disk bound
};

class Server {
  public:
    Server(ServerOptions options, std::shared_ptr<Router> router);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the listener on the address (every local one by default); the error, e.g. "listen
    // tcp :61202: bind: address already in use". ListenAndServe opens it when this was not called.
    Status Listen();
    // Serves until Shutdown or the end of a Drain (no error) or until the listener fails. It
    // returns once everything the event loops owed is done and nothing holds their sockets.
    Status ListenAndServe();
    // Ends serving: connections close, calls under way fail, handlers running on workers finish.
    void Shutdown();
    // Stops accepting, closes idle connections and lets requests in progress finish, closing
    // each connection after its answer; then, or once `bound` has passed, Shutdown.
    void Drain(std::chrono::milliseconds bound);

    // Shared, so readers may outlive the server.
    std::shared_ptr<const FrameRefusals> Refusals() const;

    struct Impl;  // defined with the connection code

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv::http
