#include "platform/log/diagnostics.hpp"

#include <unistd.h>

#include <atomic>
#include <string>

namespace zv::log {
namespace {
std::atomic<bool> enabled{true};

void WriteAll(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}
}  // namespace

void SetDiagnostics(bool on) { enabled.store(on, std::memory_order_relaxed); }
bool DiagnosticsEnabled() { return enabled.load(std::memory_order_relaxed); }

void Diagnostic(std::string_view label, std::string_view value) {
    if (!DiagnosticsEnabled()) return;
    std::string line;
    line.reserve(label.size() + value.size() + 2);
    line.append(label).append(" ").append(value).append("\n");
    WriteAll(line);
}

void DiagnosticLine(std::string_view text) {
    if (!DiagnosticsEnabled()) return;
    std::string line(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    WriteAll(line);
}

}  // namespace zv::log
