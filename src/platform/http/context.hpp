#pragma once
// One request on its way through the middleware chain and its handler. Free of Beast, so that
// handlers compile fast.
#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::http {

class Context;
using Handler = std::function<void(Context&)>;
using HandlersChain = std::vector<Handler>;

// Header names compare without regard to letter case; order of insertion is kept.
class Headers {
  public:
    std::string_view Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    void Set(std::string name, std::string value);  // replaces every value of the name
    void Add(std::string name, std::string value);
    void Remove(std::string_view name);
    const std::vector<std::pair<std::string, std::string>>& All() const { return items_; }

  private:
    std::vector<std::pair<std::string, std::string>> items_;
};

struct Request {
    std::string method;
    std::string target;    // as received: path and query
    std::string path;      // percent-decoded path
    std::string rawQuery;  // after "?", undecoded
    int versionMajor = 1;
    int versionMinor = 1;
    Headers headers;
    std::string body;
    // Routes that stream their body to disk find it here instead (removed after the request).
    std::string bodyFile;
    std::string remoteAddress;  // the client's IP address (past trusted proxies)
    std::string peerAddress;    // the IP address of the socket's other end
    std::string id;             // the request ID, when the server gives them
};

class Fd;

// A body read from an open file while it is written, for files too large to hold in memory.
// Each part is written as its text, then length bytes of the file from offset.
struct FileBody {
    struct Part {
        std::string text;
        int64_t offset = 0;
        int64_t length = 0;
    };
    std::shared_ptr<const Fd> fd;
    std::vector<Part> parts;

    uint64_t Size() const {
        uint64_t n = 0;
        for (const auto& p : parts) n += p.text.size() + static_cast<uint64_t>(p.length);
        return n;
    }
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    // Shared bytes (cached files) are sent without a copy; when set, they are the body.
    std::shared_ptr<const std::string> sharedBody;
    // A large file streamed from disk; when set, it is the body (Body() is then empty).
    std::shared_ptr<const FileBody> fileBody;
    bool written = false;             // an answer was set by some handler
    bool closeWithoutAnswer = false;  // the client is gone: close, write nothing

    std::string_view Body() const {
        return sharedBody ? std::string_view(*sharedBody) : std::string_view(body);
    }
};

class Context : public std::enable_shared_from_this<Context> {
  public:
    explicit Context(Request request) : request_(std::move(request)) {}

    // Request
    const Request& Req() const { return request_; }
    // For the server, which fills the body in after routing (the route decides how it is read).
    Request& MutableReq() { return request_; }
    const std::string& Method() const { return request_.method; }
    const std::string& Path() const { return request_.path; }
    std::string_view GetHeader(std::string_view name) const { return request_.headers.Get(name); }
    // First value of a query parameter, decoded; empty when absent.
    std::string Query(std::string_view key) const;
    std::multimap<std::string, std::string> QueryValues() const;
    const std::string& ClientIP() const { return request_.remoteAddress; }
    // A path parameter of the matched route ("filepath" of a catch-all).
    std::string_view Param(std::string_view name) const;
    void SetParam(std::string name, std::string value);

    // Response
    Response& Res() { return response_; }
    const Response& Res() const { return response_; }
    void Header(std::string name, std::string value) {
        response_.headers.Set(std::move(name), std::move(value));
    }
    void Data(int status, std::string contentType, std::string body);
    void String(int status, std::string body) {
        Data(status, "text/plain; charset=utf-8", std::move(body));
    }
    void Json(int status, std::string body) {
        Data(status, "application/json; charset=utf-8", std::move(body));
    }
    void Status(int status);

    // Chain: Next runs the rest of the chain; Abort keeps the rest from running.
    void Run(const HandlersChain* chain);
    void Next();
    void Abort();
    bool IsAborted() const { return index_ >= kAbortIndex; }

    // Per-request values (startTime, id, token, tokenStr, ...).
    void Set(const std::string& key, std::any value) { values_[key] = std::move(value); }
    const std::any* Get(const std::string& key) const;
    template <class T>
    const T* GetAs(const std::string& key) const {
        const std::any* v = Get(key);
        return v ? std::any_cast<T>(v) : nullptr;
    }

    // Errors recorded on the request (e.g. a client that went away).
    void RecordError(std::string text) { errors_.push_back(std::move(text)); }
    const std::vector<std::string>& Errors() const { return errors_; }

    // ---- a handler that waits ----
    // A handler that waits on something (a remote call) without holding its thread calls
    // Suspend before it returns, and whoever ends the wait calls Resume, once, from any thread,
    // with the code that sets the answer. The answer is made once the chain has returned, in the
    // order: the resumed code, then what the middleware left to do after the handler (Then),
    // then the server's callback (OnAnswered). A context that suspends is owned by a
    // shared_ptr.
    void Suspend() { suspended_ = true; }
    bool Suspended() const { return suspended_; }
    void Resume(std::function<void(Context&)> answer);
    // What a middleware does after the handler: at once, unless the handler waits.
    template <class F>
    void Then(F&& after) {
        if (!suspended_) {
            after(*this);
            return;
        }
        std::lock_guard lk(waitMu_);
        afterHandler_.emplace_back(std::forward<F>(after));
    }
    // Answers a failure thrown while a waiting request is answered (set by the recovery).
    void OnFailure(std::function<void(Context&, std::exception_ptr)> handler) {
        onFailure_ = std::move(handler);
    }
    // Called once a waiting request has its answer (set by the server before the chain runs).
    void OnAnswered(std::function<void()> answered) { onAnswered_ = std::move(answered); }

    // Which of the server's event loops serves this request (for calls it makes meanwhile).
    size_t Loop() const { return loop_; }
    void SetLoop(size_t loop) { loop_ = loop; }
    // The route's path as registered ("/x/*filepath"); empty when no route matched.
    void SetRoute(std::shared_ptr<const std::string> pattern) { route_ = std::move(pattern); }
    const std::string& Route() const {
        static const std::string none;
        return route_ ? *route_ : none;
    }

  private:
    std::shared_ptr<const std::string> route_;
    void ChainReturned();
    void Answer(const std::function<void(Context&)>& answer);

    static constexpr std::ptrdiff_t kAbortIndex = std::ptrdiff_t{1} << 30;

    Request request_;
    Response response_;
    const HandlersChain* chain_ = nullptr;
    std::ptrdiff_t index_ = -1;
    std::map<std::string, std::any, std::less<>> values_;
    std::vector<std::pair<std::string, std::string>> params_;
    std::vector<std::string> errors_;

    bool suspended_ = false;
    std::mutex waitMu_;
    bool returned_ = false;                  // the chain has returned (guarded by waitMu_)
    std::function<void(Context&)> pending_;  // a resumption that came before that
    std::vector<std::function<void(Context&)>> afterHandler_;
    std::function<void(Context&, std::exception_ptr)> onFailure_;
    std::function<void()> onAnswered_;
    size_t loop_ = 0;
};

// Percent-decoding of a path ("+" stays) or a query component ("+" is a blank).
bool PercentDecode(std::string_view in, std::string& out, bool plusIsSpace);

// The decoded pairs of a query string or a form body, in order; malformed pairs are skipped.
std::multimap<std::string, std::string> ParseQuery(std::string_view query);

}  // namespace zv::http
