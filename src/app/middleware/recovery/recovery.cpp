/*
 * Catches what handlers throw, reports it and turns it into an answer. CustomRecovery leads
 * failures during c.Next(), and later ones of a waiting handler, into Recover, which sorts them: a
 * full CPU pool gives 503, a client that went away gets no answer, and the rest get the server
 * error. RequestDump supplies the request's text for reports, with Authorization values in headers
 * and query replaced by "*".
 */
#include "app/middleware/recovery/recovery.hpp"
#include "platform/log/repeats.hpp"

#include <execinfo.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <memory>
#include <system_error>

#include "app/common/response/response.hpp"
#include "global/router_mode.hpp"
#include "platform/core/cpu_pool.hpp"
#include "platform/log/escape.hpp"
#include "platform/log/rotating_writer.hpp"

namespace recovery {
namespace {

// The formatted text and its final zero must fit into 64 bytes; otherwise strftime leaves the
// buffer's content unspecified.
std::string Now(const char* format) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Called after the exception was caught, so the frames show where it was caught, not where it was
// thrown. Frame 0, this function, is left out. The symbols are one allocation, freed as a whole,
// and null if it failed, which gives an empty text.
std::string Stack() {
    void* frames[64];
    int n = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&free)> symbols(backtrace_symbols(frames, n), &free);
    std::string out;
    for (int i = 1; symbols && i < n; ++i) {
        out += symbols.get()[i];
        out += '\n';
    }
    return out;
}

// Both the type and the text must fit: another exception that merely mentions a broken pipe is
// reported as a failure.
bool ClientGone(const std::exception& e) {
    std::string text = e.what();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return dynamic_cast<const std::system_error*>(&e) != nullptr &&
           (text.find("broken pipe") != std::string::npos ||
            text.find("connection reset by peer") != std::string::npos);
}

// A write error is printed, not thrown, because this runs while another failure is being handled.
void Report(zv::log::RotatingWriter& reports, const std::string& text) {
    if (auto err = reports.Write(text); !err.ok())
        std::fprintf(stderr, "%s\n", err.error().what().c_str());
}

}  // namespace

// Keeps the target as it came except for the values of Authorization parameters:
// "/a?x=1&Authorization=abc&y" becomes "/a?x=1&Authorization=*&y". A name written
// "Author%69zation" is masked too and keeps its spelling.
std::string MaskedTarget(const std::string& target) {
    const size_t question = target.find('?');
    if (question == std::string::npos) return target;
    std::string out = target.substr(0, question + 1);
    // Ends because start moves past end each time; a target ending in "&" gives one last empty
    // pair.
    for (size_t start = question + 1; start <= target.size();) {
        size_t end = target.find('&', start);
        if (end == std::string::npos) end = target.size();
        std::string_view pair(target.data() + start, end - start);
        const size_t eq = pair.find('=');
        std::string name;
        // Named as the guard reads it: percent-decoded.
        if (eq != std::string_view::npos &&
            zv::http::PercentDecode(pair.substr(0, eq), name, true) && name == "Authorization") {
            out.append(pair.substr(0, eq + 1)).append("*");
        } else {
            out.append(pair);
        }
        // Puts back the separator, which the last pair does not have.
        if (end < target.size()) out += '&';
        start = end + 1;
    }
    return out;
}

std::string RequestDump(const zv::http::Context& c) {
    const auto& req = c.Req();
    // The client's text is escaped: each header stays one line of the report.
    std::string out = zv::log::Escaped(req.method + " " + MaskedTarget(req.target)) + " HTTP/" +
                      std::to_string(req.versionMajor) + "." + std::to_string(req.versionMinor);
    for (const auto& [name, value] : req.headers.All()) {
        out += "\r\n";
        zv::log::AppendEscaped(out, name);
        out += ": ";
        // Header names are case-insensitive, so "authorization" must be masked as well.
        if (strcasecmp(name.c_str(), "Authorization") == 0) {
            out += "*";
        } else {
            zv::log::AppendEscaped(out, value);
        }
    }
    return out;
}

namespace {

// Reports a failure and answers with the server error; a client that went away gets nothing.
void Recover(zv::log::RotatingWriter& reports, zv::http::Context& c, std::exception_ptr caught) {
    std::string failure = "unknown failure";
    // Rethrowing is the way to sort an exception_ptr by type.
    try {
        std::rethrow_exception(caught);
    } catch (const zv::core::CpuPoolFull&) {
        // No failure: the CPU threads are busy, and a moment later there is room again.
        c.Res() = {};
        c.Header("Retry-After", "1");
        c.String(503, "503 Service Unavailable");
        c.Abort();
        return;
    } catch (const std::exception& e) {
        failure = zv::log::Escaped(e.what());
        // This report bypasses the repeat limit below and includes the request in every router
        // mode.
        if (ClientGone(e)) {
            Report(reports, Now("%Y/%m/%d %H:%M:%S ") + failure + "\n" + RequestDump(c) + "\n");
            c.RecordError(failure);
            c.Res().closeWithoutAnswer = true;
            c.Abort();
            return;
        }
    } catch (...) {
    }
    // One report per failure and interval, the repeats counted in the next one.
    static zv::log::Repeats repeats;
    // The repeats are shared by all requests and told apart by the failure text, so one frequent
    // failure does not hide a different one.
    if (auto verdict = repeats.Pass(failure); verdict.write) {
        std::string report = "\n\n\x1b[31m" + Now("%Y/%m/%d %H:%M:%S ") + "[Recovery] " +
                             Now("%Y/%m/%d - %H:%M:%S") + " panic recovered:\n";
        if (!global::RouterRelease()) report += RequestDump(c) + "\n";
        report += failure + zv::log::RepeatNote(verdict.heldBack) + "\n" + Stack() + "\x1b[0m\n";
        Report(reports, report);
    }
    // Drops the status, headers and body that the failed handler may have set, so the error answer
    // starts empty.
    c.Res() = {};
    // Thrown again because the exception caught above went out of scope with its handler, and
    // ServerError takes a pointer to it, or null for other types.
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        response::ServerError(c, &e);
    } catch (...) {
        response::ServerError(c, nullptr);
    }
}

}  // namespace

zv::http::Handler CustomRecovery(std::shared_ptr<zv::log::RotatingWriter> reports) {
    // The failure callback holds only a raw pointer to the writer, so this handler, which shares
    // its ownership, must outlive the requests still waiting. The callback is registered before
    // c.Next(), so it is in place before a later handler can suspend.
    return [reports = std::move(reports)](zv::http::Context& c) {
        // A handler that waits may fail later, while its answer is made.
        c.OnFailure([writer = reports.get()](zv::http::Context& c, std::exception_ptr failure) {
            Recover(*writer, c, failure);
        });
        try {
            c.Next();
        } catch (...) {
            Recover(*reports, c, std::current_exception());
        }
    };
}

}  // namespace recovery
