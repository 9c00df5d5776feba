#include "platform/log/diagnostics.hpp"

#include <atomic>
#include <string>

#include "platform/log/batch_writer.hpp"

namespace zv::log {
namespace {
std::atomic<bool> enabled{true};

}  // namespace

void SetDiagnostics(bool on) {
    enabled.store(on, std::memory_order_relaxed);
}
bool DiagnosticsEnabled() {
    return enabled.load(std::memory_order_relaxed);
}

void Diagnostic(std::string_view label, std::string_view value) {
    if (!DiagnosticsEnabled()) return;
    std::string line;
    line.reserve(label.size() + value.size() + 2);
    line.append(label).append(" ").append(value).append("\n");
    StandardOutput().Append(line);
}

void DiagnosticLine(std::string_view text) {
    if (!DiagnosticsEnabled()) return;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    StandardOutput().Append(line);
}

}  // namespace zv::log
