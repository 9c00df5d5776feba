/*
 * Keeps one channel subscribed from a background thread. Run loops over Listen, which makes one
 * connection to the master, subscribes and reads replies until the connection ends, the master
 * moves or a stop is asked for. Run then reports the outage once and waits in Pause before the
 * next try. The handlers are called on that same thread, so a slow one holds up both reading and
 * the destructor's join.
 */
#include "platform/redis/subscriber.hpp"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/core/thread_name.hpp"
#include "platform/redis/connection.hpp"
#include "platform/redis/master_locator.hpp"

namespace zv::redis {
namespace {

// How often a quiet connection looks at the stop request.
constexpr int kPollMs = 200;
// A stop waits for at most one connection attempt: keep it short.
constexpr std::chrono::milliseconds kConnectBound{2000};
// The wait doubles after each failed try: 100, 200, 400, 800, 1600, 3200, then 5000 ms from there
// on, until a subscription succeeds and Run starts again at 100.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{5000};

struct ReplyFree {
    void operator()(redisReply* r) const noexcept { freeReplyObject(r); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

// "redis host:port" of the server connected to.
std::string Where(const redisContext* c) {
    return "redis " + std::string(c->tcp.host ? c->tcp.host : "") + ":" +
           std::to_string(c->tcp.port);
}

std::string Failure(const redisContext* c) {
    return Where(c) + ": " + (c->err ? c->errstr : "connection lost");
}

// A missing or non-string element gives an empty view, so callers can compare without checking
// first. The view points into the reply and must not outlive it.
std::string_view Element(const redisReply& r, size_t i) {
    if (i >= r.elements || r.element[i]->type != REDIS_REPLY_STRING) return {};
    return {r.element[i]->str, r.element[i]->len};
}

}  // namespace

Subscriber::Subscriber(Options options, std::string channel, Handlers handlers)
    : options_(std::move(options)),
      channel_(std::move(channel)),
      handlers_(std::move(handlers)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

Subscriber::~Subscriber() {
    thread_.request_stop();
    thread_.join();
}

void Subscriber::Pause(const std::stop_token& stop, std::chrono::milliseconds d) {
    // The predicate is constantly false, so a spurious wake-up goes back to waiting; only the
    // timeout or a stop request ends the pause.
    std::unique_lock lk(mu_);
    wake_.wait_for(lk, stop, d, [] { return false; });
}

void Subscriber::Run(const std::stop_token& stop) {
    zv::core::NameThisThread("zv-redis-sub");
    options_.connectTimeout = std::min(options_.connectTimeout, kConnectBound);
    options_.commandTimeout = std::min(options_.commandTimeout, kConnectBound);
    std::chrono::milliseconds retry = kFirstRetry;
    bool reported = false;
    while (!stop.stop_requested()) {
        Ended ended;
        try {
            // An exception, from a handler for instance, ends this round but not the thread. ended
            // then keeps its defaults, so subscribed is false and the retry wait is not reset.
            ended = Listen(stop);
        } catch (const std::exception& e) {
            ended.reason = e.what();
        }
        if (stop.stop_requested()) return;
        if (ended.subscribed) {
            retry = kFirstRetry;  // a new outage begins
            reported = false;
        }
        if (!reported && handlers_.dropped) handlers_.dropped(ended.reason);
        reported = true;
        Pause(stop, retry);
        retry = std::min(retry * 2, kLongestRetry);
    }
}

Subscriber::Ended Subscriber::Listen(const std::stop_token& stop) {
    Ended ended;
    auto connected = ConnectToMaster(options_);
    if (!connected) {
        ended.reason = connected.error().what();
        return ended;
    }
    redisContext* c = connected.value().context->get();
    const uint64_t generation = connected.value().generation;
    const auto& locator = options_.locator;
    // A lost connection may mean a lost master: have it looked up again.
    auto lost = [&](std::string reason) {
        if (locator) locator->Invalidate(generation);
        ended.reason = std::move(reason);
        return ended;
    };
    (void)redisEnableKeepAlive(c);  // a peer that vanished is noticed without traffic
    const char* argv[] = {"SUBSCRIBE", channel_.c_str()};
    // Explicit lengths let the channel name hold any bytes; 9 is the length of "SUBSCRIBE".
    const size_t lengths[] = {9, channel_.size()};
    bool sent = redisAppendCommandArgv(c, 2, argv, lengths) == REDIS_OK;
    // One write may send only part of the command; done is set once the output buffer is empty.
    for (int done = 0; sent && !done;) sent = redisBufferWrite(c, &done) == REDIS_OK;
    if (!sent) return lost(Failure(c));
    while (!stop.stop_requested()) {
        // The master moved (the clients or the poll found it elsewhere): follow it.
        if (locator && locator->Generation() != generation) {
            ended.reason = "redis: the master moved to " + locator->Known();
            return ended;
        }
        void* raw = nullptr;
        // Replies already buffered are taken first, as one read can bring several. A null reply
        // means no complete one is left, and only then does the loop wait on the socket.
        if (redisGetReplyFromReader(c, &raw) != REDIS_OK) return lost(Failure(c));
        if (raw == nullptr) {
            pollfd p{c->fd, POLLIN, 0};
            // A timeout or an interrupted call goes round again, so the stop request and the
            // master's generation are checked even on a silent channel.
            const int n = ::poll(&p, 1, kPollMs);
            if (n < 0 && errno != EINTR) return lost(Where(c) + ": " + std::strerror(errno));
            if (n > 0 && redisBufferRead(c) != REDIS_OK) return lost(Failure(c));
            continue;
        }
        ReplyPtr reply(static_cast<redisReply*>(raw));
        if (reply->type == REDIS_REPLY_ERROR) {
            // An error reply came over a working connection, so it bypasses lost() and leaves the
            // locator's answer in place.
            ended.reason.assign(reply->str, reply->len);
            return ended;
        }
        if (reply->type != REDIS_REPLY_ARRAY) continue;
        const std::string_view kind = Element(*reply, 0);
        if (kind == "subscribe") {
            ended.subscribed = true;
            if (handlers_.subscribed) handlers_.subscribed();
        } else if (kind == "message" && handlers_.message) {
            // A pushed message is [kind, channel, payload]. The handler must copy the text if it
            // keeps it, since the reply is freed after this round.
            handlers_.message(Element(*reply, 2));
        }
    }
    return ended;
}

}  // namespace zv::redis
