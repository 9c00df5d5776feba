/*
 * Turns a label and a value into one escaped line and appends it to the batch behind
 * StandardOutput. Both entry points check the on/off switch first, so nothing is built while
 * diagnostics are off, and then meet in Emit, which escapes and cuts.
 */
#include "platform/log/diagnostics.hpp"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/log/batch_writer.hpp"
#include "platform/log/escape.hpp"

namespace zv::log {
namespace {
// Relaxed order is enough for both settings: each stands alone and publishes no other data.
std::atomic<bool> enabled{true};
std::atomic<size_t> maxBytes{kDiagnosticMaxBytesDefault};

// Only the value is cut; the label goes out whole.
void Emit(std::string_view label, std::string_view value) {
    const size_t bound = maxBytes.load(std::memory_order_relaxed);
    std::string line;
    line.reserve(label.size() + std::min(value.size(), bound) + 32);
    AppendEscaped(line, label);
    AppendEscapedCut(line, value, bound);
    line += '\n';
    StandardOutput().Append(line);
}

}  // namespace

void SetDiagnostics(bool on) {
    enabled.store(on, std::memory_order_relaxed);
}
bool DiagnosticsEnabled() {
    return enabled.load(std::memory_order_relaxed);
}

void SetDiagnosticMaxBytes(size_t bytes) {
    maxBytes.store(bytes, std::memory_order_relaxed);
}

void Diagnostic(std::string_view label, std::string_view value) {
    if (!DiagnosticsEnabled()) return;
    std::string head(label);
    head += ' ';
    Emit(head, value);
}

void DiagnosticLine(std::string_view text) {
    if (!DiagnosticsEnabled()) return;
    // A line feed the caller put at the end is the line's own end, not part of what it says.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    Emit({}, text);
}

}  // namespace zv::log
