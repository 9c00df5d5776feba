/*
 * Drives hiredis over a non-blocking socket, so that the waiting is done by SocketWait and bounded
 * by a deadline. Connect yields a Context that has passed AUTH where a password is set; Execute
 * and ExecuteAll then append to hiredis's output buffer, flush it and parse the replies, against
 * one end time per call. A failure of the transport sets transportFailed, while an error the
 * server replies with only fills the result and leaves the connection usable. Calls on one Context
 * must not overlap, since replies are matched to commands by order alone.
 */
#include "platform/redis/connection.hpp"

#include <hiredis/hiredis.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/core/request_deadline.hpp"
#include "platform/core/socket_wait.hpp"
#include "platform/redis/errors.hpp"

namespace zv::redis {
namespace {

using Clock = zv::core::SocketWait::Clock;

// One point in time serves all the waits of a command: with 3000 ms, a write that takes 1000
// leaves 2000 for the reply. time_point::max() stands for a wait without end.
Clock::time_point Until(std::chrono::milliseconds bound) {
    bound = zv::core::RequestDeadline::Cap(bound);
    return bound.count() > 0 ? Clock::now() + bound : Clock::time_point::max();
}

constexpr const char* kTimedOut = "i/o timeout";

// A read or write that ran out of time leaves a reply owed: the context is marked failed so the
// connection is dropped, never reused.
void MarkTimedOut(redisContext* c) {
    c->err = REDIS_ERR_IO;
    std::snprintf(c->errstr, sizeof(c->errstr), "%s", kTimedOut);
}

// The caller saves errno and passes it in, before other calls can change it. Comparing the text is
// needed as well, because MarkTimedOut records a timeout in err and errstr only.
std::string TransportText(const redisContext* c, const Options& options, int savedErrno) {
    std::string what;
    if (c->err == REDIS_ERR_IO && (savedErrno == EAGAIN || savedErrno == EWOULDBLOCK ||
                                   std::strcmp(c->errstr, kTimedOut) == 0)) {
        what = "i/o timeout";
    } else {
        what = c->errstr;
    }
    // The address connected to: with a locator, not the options' own.
    const std::string where = c->tcp.host
                                  ? std::string(c->tcp.host) + ":" + std::to_string(c->tcp.port)
                                  : options.Address();
    return "redis " + where + ": " + what;
}

// Copies the reply into a Value that owns its data, so the redisReply can be freed afterwards.
// Text is taken by length and keeps embedded zero bytes; arrays recurse, and an empty one stays an
// Array without elements, distinct from nil.
Value Convert(const redisReply* r) {
    Value v;
    switch (r->type) {
        case REDIS_REPLY_INTEGER:
            v.kind = Value::Kind::Integer;
            v.integer = r->integer;
            break;
        case REDIS_REPLY_STRING:
            v.kind = Value::Kind::String;
            v.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            v.kind = Value::Kind::Status;
            v.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ARRAY:
            v.kind = Value::Kind::Array;
            v.elements.reserve(r->elements);
            for (size_t i = 0; i < r->elements; ++i) v.elements.push_back(Convert(r->element[i]));
            break;
        default:
            break;  // nil
    }
    return v;
}

// freeReplyObject also frees an array's nested elements, so only the outermost reply is put in a
// ReplyPtr.
struct ReplyFree {
    void operator()(redisReply* r) const noexcept { freeReplyObject(r); }
};

using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

// Hands the command to hiredis's output buffer; nothing is sent yet.
int Append(redisContext* c, const std::vector<std::string>& args) {
    // The pointers refer to the strings in args and need to live only for this call, as hiredis
    // copies the bytes into its own buffer.
    std::vector<const char*> argv;
    std::vector<size_t> argvlen;
    argv.reserve(args.size());
    argvlen.reserve(args.size());
    for (const auto& a : args) {
        argv.push_back(a.data());
        argvlen.push_back(a.size());
    }
    return redisAppendCommandArgv(c, static_cast<int>(args.size()), argv.data(), argvlen.data());
}

// Sends what hiredis has buffered; false on a failure or past until.
bool Flush(Context& c, Clock::time_point until) {
    // The socket may take only part of the output. done turns 1 once the whole buffer has gone;
    // until then the loop waits for the socket to be writable and goes on.
    for (int done = 0; !done;) {
        if (redisBufferWrite(c.get(), &done) != REDIS_OK) return false;
        if (!done && c.socket().Wait(false, true, until) == zv::core::SocketWait::kTimedOut) {
            MarkTimedOut(c.get());
            return false;
        }
    }
    return true;
}

// Reads one reply; null on a failure or past until.
ReplyPtr NextReply(Context& c, Clock::time_point until) {
    while (true) {
        void* raw = nullptr;
        // Parsing comes before waiting because one read can bring several replies: if three arrive
        // together, the next two calls find theirs in the reader, and waiting first would stall on
        // a socket with nothing more to come. A null raw with REDIS_OK means the reply is still
        // incomplete.
        if (redisGetReplyFromReader(c.get(), &raw) != REDIS_OK) return nullptr;
        if (raw != nullptr) return ReplyPtr(static_cast<redisReply*>(raw));
        if (c.socket().Wait(true, false, until) == zv::core::SocketWait::kTimedOut) {
            MarkTimedOut(c.get());
            return nullptr;
        }
        if (redisBufferRead(c.get()) != REDIS_OK) return nullptr;
    }
}

// A timeout does not count: a server that is merely slow may still run the command.
bool Retryable(const redisContext* c, int savedErrno) {
    return c->err == REDIS_ERR_EOF ||
           (c->err == REDIS_ERR_IO && (savedErrno == ECONNRESET || savedErrno == EPIPE));
}

Result<Value> ReplyValue(const redisReply& r) {
    if (r.type == REDIS_REPLY_ERROR) return Error(std::string(r.str, r.len));
    return Convert(&r);
}

}  // namespace

Context::Context(redisContext* c)
    : context_(c), socket_(std::make_unique<zv::core::SocketWait>(c->fd)) {}

Context::~Context() {
    // Members are destroyed after this body, so without the reset socket_ would outlive the
    // descriptor that redisFree closes.
    socket_.reset();
    redisFree(context_);
}

Outcome Execute(Context& c, const Options& options, const std::vector<std::string>& args) {
    const auto until = Until(options.commandTimeout);
    // Cleared so that a value left by an earlier call is not taken for this command's failure.
    errno = 0;
    ReplyPtr reply =
        Append(c.get(), args) == REDIS_OK && Flush(c, until) ? NextReply(c, until) : nullptr;
    int savedErrno = errno;
    Outcome out;
    if (!reply) {
        out.transportFailed = true;
        out.retryable = Retryable(c.get(), savedErrno);
        out.result = Error(TransportText(c.get(), options, savedErrno));
        return out;
    }
    out.result = ReplyValue(*reply);
    return out;
}

Outcomes ExecuteAll(Context& c, const Options& options,
                    const std::vector<std::vector<std::string>>& commands) {
    const auto until = Until(options.commandTimeout);
    Outcomes out;
    errno = 0;
    // Only fills the buffer, so that the one Flush below sends the commands together. An empty
    // list sends nothing and ends as an empty vector.
    for (const auto& args : commands) {
        if (Append(c.get(), args) != REDIS_OK) {
            out.transportFailed = true;
            out.result = Error(TransportText(c.get(), options, errno));
            return out;
        }
    }
    if (!Flush(c, until)) {
        out.transportFailed = true;
        out.result = Error(TransportText(c.get(), options, errno));
        return out;
    }
    std::vector<Result<Value>> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        errno = 0;
        ReplyPtr reply = NextReply(c, until);
        if (!reply) {
            int savedErrno = errno;
            out.transportFailed = true;
            // With three commands, a close after the first reply is met at i == 1: not retryable,
            // as the first command has run. The reply already read is dropped and the whole result
            // is the error.
            out.retryable = i == 0 && Retryable(c.get(), savedErrno);
            out.result = Error(TransportText(c.get(), options, savedErrno));
            return out;
        }
        replies.push_back(ReplyValue(*reply));
    }
    out.result = std::move(replies);
    return out;
}

Result<ContextPtr> Connect(const Options& options) {
    const auto bound = zv::core::RequestDeadline::Cap(options.connectTimeout);
    // Zero here with a positive setting means the request's time is used up. It has to end now,
    // since a zero bound is read below as no limit.
    if (bound.count() == 0 && options.connectTimeout.count() > 0) return Error(kNoTimeLeftText);
    redisContext* raw = redisConnectNonBlock(options.host.c_str(), static_cast<int>(options.port));
    if (raw == nullptr)
        return Error("redis " + options.Address() + ": cannot allocate a connection");
    if (raw->err) {
        // errstr lives inside raw, so the text is copied before the free. No Context owns raw yet,
        // hence the free by hand.
        std::string text = "redis " + options.Address() + ": " + raw->errstr;
        redisFree(raw);
        return Error(text);
    }
    auto c = std::make_unique<Context>(raw);
    // The connection is made once the socket is writable; its outcome is the socket's error.
    const auto until = bound.count() > 0 ? Clock::now() + bound : Clock::time_point::max();
    // Stands if the wait runs out, so that a timeout and a refused connection leave by the same
    // error return.
    int err = ETIMEDOUT;
    if (c->socket().Wait(false, true, until) != zv::core::SocketWait::kTimedOut) {
        // A refused connection makes the socket writable too; SO_ERROR tells the two apart, with 0
        // for success.
        socklen_t len = sizeof(err);
        if (::getsockopt(raw->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    if (err != 0) return Error("redis " + options.Address() + ": " + std::strerror(err));
    if (!options.password.empty()) {
        // Runs under commandTimeout, counted anew, not under what is left of connectTimeout. On
        // failure the connection closes as c goes out of scope.
        Outcome auth = Execute(*c, options, {"AUTH", options.password});
        if (!auth.result) return auth.result.error();
    }
    return c;
}

}  // namespace zv::redis
