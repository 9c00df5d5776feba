/*
 * Carries one request through its handler chain and collects the response, with header lookup and
 * query decoding as helpers. Run starts the chain and Next advances the shared index_, which Abort
 * pushes past the end. When a handler suspends, ChainReturned and Resume meet under waitMu_;
 * whichever comes second calls Answer, which sets the response, runs the deferred middleware work
 * and then calls onAnswered_.
 */
#include "platform/http/context.hpp"

#include "platform/http/header_text.hpp"
#include "platform/log/logger.hpp"

namespace zv::http {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// A missing header and an empty value both give an empty view; Has tells them apart. The view
// points into items_, so changing the headers can invalidate it.
std::string_view Headers::Get(std::string_view name) const {
    for (const auto& [k, v] : items_) {
        if (IEquals(k, name)) return v;
    }
    return {};
}

bool Headers::Has(std::string_view name) const {
    for (const auto& item : items_) {
        if (IEquals(item.first, name)) return true;
    }
    return false;
}

void Headers::Set(std::string name, std::string value) {
    // Must come before name is moved from. A replaced header goes to the end of the order.
    Remove(name);
    items_.emplace_back(std::move(name), std::move(value));
}

void Headers::Add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
}

void Headers::Remove(std::string_view name) {
    std::erase_if(items_, [&](const auto& item) { return IEquals(item.first, name); });
}

bool PercentDecode(std::string_view in, std::string& out, bool plusIsSpace) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            int hi = HexValue(in[i + 1]);
            int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // "%4a" gives 4 * 16 + 10 = 74, the letter J. Decoded bytes are not scanned again, so
            // "%2B" stays a plus even with plusIsSpace.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

// Splits before decoding, so an encoded "&" or "=" stays inside its key or value. "a=1&b&c=%zz"
// gives a with "1" and b with an empty value; c is dropped for its bad escape.
std::multimap<std::string, std::string> ParseQuery(std::string_view q) {
    std::multimap<std::string, std::string> out;
    while (!q.empty()) {
        auto amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
        if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
        auto eq = pair.find('=');
        std::string key, value;
        if (!PercentDecode(pair.substr(0, eq), key, true)) continue;
        if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), value, true))
            continue;
        out.emplace(std::move(key), std::move(value));
    }
    return out;
}

std::multimap<std::string, std::string> Context::QueryValues() const {
    return ParseQuery(request_.rawQuery);
}

std::string Context::Query(std::string_view key) const {
    auto values = QueryValues();
    auto it = values.find(std::string(key));
    return it == values.end() ? std::string() : it->second;
}

std::string_view Context::Param(std::string_view name) const {
    for (const auto& [k, v] : params_) {
        if (k == name) return v;
    }
    return {};
}

void Context::SetParam(std::string name, std::string value) {
    params_.emplace_back(std::move(name), std::move(value));
}

void Context::Data(int status, std::string contentType, std::string body) {
    response_.status = status;
    response_.headers.Set("Content-Type", std::move(contentType));
    response_.body = std::move(body);
    // Body() prefers sharedBody, so one left by an earlier handler would hide the new body.
    response_.sharedBody.reset();
    response_.fileBody.reset();
    response_.written = true;
}

void Context::Status(int status) {
    response_.status = status;
    response_.written = true;
}

void Context::Run(const HandlersChain* chain) {
    zv::log::RequestIdScope id(request_.id);
    chain_ = chain;
    index_ = -1;
    // The destructor calls ChainReturned even when a handler throws, and runs before id is
    // destroyed.
    struct Returned {
        Context& c;
        ~Returned() { c.ChainReturned(); }
    } returned{*this};
    Next();
}

void Context::ChainReturned() {
    if (!suspended_) return;
    std::function<void(Context&)> answer;
    {
        std::lock_guard lk(waitMu_);
        returned_ = true;
        answer = std::move(pending_);
    }
    // Runs after the lock is released, because Answer takes waitMu_ itself.
    if (answer) Answer(answer);
}

void Context::Resume(std::function<void(Context&)> answer) {
    {
        std::lock_guard lk(waitMu_);
        // While the chain is still running, the answer is left for ChainReturned; afterwards it
        // runs on the thread that called Resume.
        if (!returned_) {
            pending_ = std::move(answer);
            return;
        }
    }
    Answer(answer);
}

void Context::Answer(const std::function<void(Context&)>& answer) {
    zv::log::RequestIdScope id(request_.id);
    try {
        answer(*this);
    } catch (...) {
        if (onFailure_) {
            onFailure_(*this, std::current_exception());
        } else {
            response_ = {};
            String(500, "500 Internal Server Error");
        }
    }
    std::vector<std::function<void(Context&)>> after;
    {
        std::lock_guard lk(waitMu_);
        after.swap(afterHandler_);
    }
    // Middleware registered innermost first; that is the order they finish in.
    for (auto& f : after) f(*this);
    if (onAnswered_) onAnswered_();
}

// A handler may call Next to run the rest inside its own call. If the first of three does, index_
// reaches 3 inside and 4 outside, so no handler runs twice.
void Context::Next() {
    ++index_;
    while (chain_ != nullptr && index_ < static_cast<std::ptrdiff_t>(chain_->size())) {
        (*chain_)[static_cast<size_t>(index_)](*this);
        ++index_;
    }
}

void Context::Abort() {
    // Later increments only raise index_, so IsAborted stays true while the loops unwind.
    index_ = kAbortIndex;
}

const std::any* Context::Get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

}  // namespace zv::http
