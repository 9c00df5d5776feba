#include "app/controllers/common/diagnosticController/diagnostic_controller.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/common/endpoint/endpoint.hpp"
#include "global/application.hpp"
#include "platform/core/cpu_pool.hpp"
#include "platform/core/fiber.hpp"

namespace common::diagnosticController {
namespace {

// The ?ms= of the request, within two minutes.
int64_t Milliseconds(const zv::http::Context& c) {
    std::string text = c.Query("ms");
    int64_t ms = 0;
    std::from_chars(text.data(), text.data() + text.size(), ms);
    return std::clamp<int64_t>(ms, 0, 120000);
}

// Parks the request ms milliseconds, as a wait on a backend or a remote service does: the loop
// serves other requests meanwhile.
void Sleep(zv::http::Context& c) {
    const int64_t ms = Milliseconds(c);
    zv::core::SleepFor(std::chrono::milliseconds(ms));
    c.String(200, "slept " + std::to_string(ms) + " ms");
}

// A CPU thread held as long as a heavy answer would hold it.
void SleepHoldingCpu(zv::http::Context& c) {
    const int64_t ms = Milliseconds(c);
    zv::core::RunOnCpuPool([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    c.String(200, "slept " + std::to_string(ms) + " ms");
}

// What the server made of a streamed body: its size and the file's mode bits.
void Upload(zv::http::Context& c) {
    const auto& req = c.Req();
    struct stat st {};
    if (req.bodyFile.empty() || ::stat(req.bodyFile.c_str(), &st) != 0) {
        c.String(200, "no file; body " + std::to_string(req.body.size()));
        return;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", st.st_mode & 0777);
    c.String(200, "file " + std::to_string(st.st_size) + " mode " + mode + "; body " +
                      std::to_string(req.body.size()));
}

using zv::json::Shape;

constexpr const char* kOnlyWhenEnabled =
    " Mounted only with ZV_HTTP_DIAGNOSTIC_ROUTES=1, for tests and benchmarks.";

// A plain-text answer of a route for measuring the server, with its summary and description.
zv::http::Describer Diagnostic(std::string summary, std::string description, std::string answer) {
    return [=](zv::http::Operation& op) {
        op.summary = summary;
        op.description = description + kOnlyWhenEnabled;
        op.answers.push_back({"200", "text/plain", Shape::Of(Shape::Kind::String), answer});
    };
}

// The same for the routes that sleep ?ms= milliseconds.
zv::http::Describer Sleeping(std::string summary, std::string description) {
    auto plain = Diagnostic(std::move(summary), std::move(description), "slept <ms> ms");
    return [plain](zv::http::Operation& op) {
        plain(op);
        op.parameters.push_back(
            {"ms", "query", Shape::Of(Shape::Kind::Integer, "Clamped to 0…120000."), false});
    };
}

}  // namespace

zv::http::Endpoint SleepWaiting() {
    return {Sleep,
            {},
            Sleeping("Sleep as a request waiting on a backend",
                     "Waits ms milliseconds on the I/O loop, counted among the requests in "
                     "progress.")};
}

zv::http::Endpoint SleepCallingOut() {
    return {Sleep,
            {.callsOut = true},
            Sleeping("Sleep as an outgoing call",
                     "Waits ms milliseconds on the I/O loop, counted among the outgoing calls.")};
}

zv::http::Endpoint SleepOnCpu() {
    return {SleepHoldingCpu, {.callsOut = true}, [](zv::http::Operation& op) {
                Sleeping("Sleep on a CPU thread", "Holds a CPU thread ms milliseconds.")(op);
                op.answers.push_back({"503", "text/plain", Shape::Of(Shape::Kind::String),
                                      "The CPU threads and their queue are full."});
            }};
}

zv::http::Endpoint StreamedUpload() {
    return {Upload, {.bodyToFile = true}, [](zv::http::Operation& op) {
                Diagnostic("Stream a body to a file",
                           "Tells the size and mode of the file the body was streamed into.",
                           "file <size> mode <mode>; body <bytes kept in memory>")(op);
                op.bodies.push_back({{"application/octet-stream"}, Shape::Of(Shape::Kind::File)});
            }};
}

zv::http::Endpoint WriteLogEntry() {
    return {[](zv::http::Context& c) {
                global::Log().Info(c.Query("text"));
                c.String(200, "written");
            },
            {},
            [](zv::http::Operation& op) {
                Diagnostic("Write a log entry",
                           "Writes text as an info entry of the application log.", "written")(op);
                op.parameters.push_back({"text", "query", Shape::Of(Shape::Kind::String), false});
            }};
}

}  // namespace common::diagnosticController
