#include "platform/redis/connection.hpp"

#include <hiredis/hiredis.h>

#include <sys/time.h>
#include <cerrno>
#include <cstring>

#include "platform/core/request_deadline.hpp"
#include "platform/redis/errors.hpp"

namespace zv::redis {
namespace {

timeval ToTimeval(std::chrono::milliseconds d) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(d.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
    return tv;
}

std::string TransportText(const redisContext* c, const Options& options, int savedErrno) {
    std::string what;
    if (c->err == REDIS_ERR_IO && (savedErrno == EAGAIN || savedErrno == EWOULDBLOCK)) {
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

struct ReplyFree {
    void operator()(redisReply* r) const noexcept { freeReplyObject(r); }
};

using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

// Hands the command to hiredis's output buffer; nothing is sent yet.
int Append(redisContext* c, const std::vector<std::string>& args) {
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

// Sends what is buffered (first call) and reads one reply.
ReplyPtr NextReply(redisContext* c) {
    void* raw = nullptr;
    if (redisGetReply(c, &raw) != REDIS_OK) return nullptr;
    return ReplyPtr(static_cast<redisReply*>(raw));
}

bool Retryable(const redisContext* c, int savedErrno) {
    return c->err == REDIS_ERR_EOF ||
           (c->err == REDIS_ERR_IO && (savedErrno == ECONNRESET || savedErrno == EPIPE));
}

Result<Value> ReplyValue(const redisReply& r) {
    if (r.type == REDIS_REPLY_ERROR) return Error(std::string(r.str, r.len));
    return Convert(&r);
}

}  // namespace

void ContextFree::operator()(redisContext* c) const noexcept {
    redisFree(c);
}

ShorterTimeout::ShorterTimeout(redisContext* c, std::chrono::milliseconds usual,
                               std::chrono::milliseconds shorter)
    : context_(c), usual_(usual) {
    if (shorter < usual && redisSetTimeout(c, ToTimeval(shorter)) == REDIS_OK) shortened_ = true;
}

ShorterTimeout::~ShorterTimeout() {
    // A connection that failed is dropped anyway; a sound one goes back with its usual bound.
    if (shortened_ && context_->err == 0) redisSetTimeout(context_, ToTimeval(usual_));
}

Outcome Execute(redisContext* c, const Options& options, const std::vector<std::string>& args) {
    errno = 0;
    ReplyPtr reply = Append(c, args) == REDIS_OK ? NextReply(c) : nullptr;
    int savedErrno = errno;
    Outcome out;
    if (!reply) {
        out.transportFailed = true;
        out.retryable = Retryable(c, savedErrno);
        out.result = Error(TransportText(c, options, savedErrno));
        return out;
    }
    out.result = ReplyValue(*reply);
    return out;
}

Outcomes ExecuteAll(redisContext* c, const Options& options,
                    const std::vector<std::vector<std::string>>& commands) {
    Outcomes out;
    errno = 0;
    for (const auto& args : commands) {
        if (Append(c, args) != REDIS_OK) {
            out.transportFailed = true;
            out.result = Error(TransportText(c, options, errno));
            return out;
        }
    }
    std::vector<Result<Value>> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        errno = 0;
        ReplyPtr reply = NextReply(c);
        if (!reply) {
            int savedErrno = errno;
            out.transportFailed = true;
            out.retryable = i == 0 && Retryable(c, savedErrno);
            out.result = Error(TransportText(c, options, savedErrno));
            return out;
        }
        replies.push_back(ReplyValue(*reply));
    }
    out.result = std::move(replies);
    return out;
}

Result<ContextPtr> Connect(const Options& options) {
    const auto bound = zv::core::RequestDeadline::Cap(options.connectTimeout);
    if (bound.count() == 0 && options.connectTimeout.count() > 0) return Error(kNoTimeLeftText);
    ContextPtr c(redisConnectWithTimeout(options.host.c_str(), static_cast<int>(options.port),
                                         ToTimeval(bound)));
    if (!c) return Error("redis " + options.Address() + ": cannot allocate a connection");
    if (c->err) return Error("redis " + options.Address() + ": " + c->errstr);
    if (redisSetTimeout(c.get(), ToTimeval(options.commandTimeout)) != REDIS_OK) {
        return Error("redis " + options.Address() + ": " + c->errstr);
    }
    if (!options.password.empty()) {
        Outcome auth = Execute(c.get(), options, {"AUTH", options.password});
        if (!auth.result) return auth.result.error();
    }
    return c;
}

}  // namespace zv::redis
