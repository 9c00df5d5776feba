#pragma once
// What the listener and the connections share; internal to the server.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/core/bounded_pool.hpp"
#include "platform/http/router.hpp"
#include "platform/http/server.hpp"
#include "platform/http/slots.hpp"

namespace zv::http::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class Connection;

// The room that streamed bodies in progress may take on disk together.
class BodySpace {
  public:
    explicit BodySpace(uint64_t bound) : bound_(bound) {}

    class Hold {
      public:
        Hold(BodySpace& space, uint64_t bytes) : space_(space), bytes_(bytes) {
            uint64_t used = space_.used_.load();
            while (used + bytes <= space_.bound_) {
                if (space_.used_.compare_exchange_weak(used, used + bytes)) {
                    held_ = true;
                    return;
                }
            }
        }
        ~Hold() {
            if (held_) space_.used_.fetch_sub(bytes_);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool Held() const { return held_; }

      private:
        BodySpace& space_;
        uint64_t bytes_;
        bool held_ = false;
    };

  private:
    const uint64_t bound_;
    std::atomic<uint64_t> used_{0};
};

// One I/O thread's event loop. A connection stays on the loop that took it for its whole life,
// so its state is only ever touched there (handlers post their answers back to it).
struct Loop {
    size_t index = 0;
    asio::io_context io{1};
    asio::steady_timer sweep{io};
    std::vector<std::weak_ptr<Connection>> connections;
};

struct Core {
    Core(ServerOptions o, std::shared_ptr<Router> r);

    std::atomic<size_t> open{0};        // connections alive; outlives the loops that hold them
    std::atomic<bool> draining{false};  // answers close their connection; idle ones are closed
    std::shared_ptr<FrameRefusals> refusals = std::make_shared<FrameRefusals>();
    ServerOptions options;
    BodySpace bodySpace{options.maxBodiesInFlightBytes};
    std::shared_ptr<Router> router;
    std::vector<std::unique_ptr<Loop>> loops;
    // Requests of other routes in progress (each a fiber on its loop).
    Slots handlers;
    // Declared after the loops: joined first, while the loops they post to still exist.
    zv::core::BoundedPool fileReaders;  // reads of large files, off the I/O threads
    zv::core::BoundedPool cpu;          // what handlers move off the loops with RunOnCpuPool
    // Requests of callsOut routes in progress; their waits on remote services hold no thread.
    Slots outgoing;
};

// Takes a freshly accepted socket (created on loop) into service; runs on that loop.
void StartConnection(Core& core, Loop& loop, tcp::socket socket);

// Ends what has passed its deadline: silent close for idle connections and stalled answers,
// 408 where a request is still being read; while draining, idle ones too. Runs on the loop,
// twice a second.
void SweepConnections(Loop& loop, Clock::time_point now, bool draining);

// Closes the loop's connections that wait between requests; runs on the loop.
void CloseIdleConnections(Loop& loop);

// Closes every connection of the loop, whatever it is doing; runs on the loop.
void CloseConnections(Loop& loop);

}  // namespace zv::http::detail
