#pragma once
// Diagnostic lines on standard output (a label, a blank, a value). Nothing reads them; an
// operator can switch them off. What they echo comes from outside (remote answers, failure
// texts): it is escaped (escape.hpp) and cut at a bound, so each stays one short line.
#include <cstddef>
#include <string_view>

namespace zv::log {

void SetDiagnostics(bool enabled);
bool DiagnosticsEnabled();

// Bytes of an echoed value kept; the rest is left out and the whole length said.
inline constexpr size_t kDiagnosticMaxBytesDefault = 16 << 10;
void SetDiagnosticMaxBytes(size_t bytes);

// Prints label + " " + value + "\n" as one line when diagnostics are on. Lines go out in batches
// with the access log's (zv::log::StandardOutput), off the request path.
void Diagnostic(std::string_view label, std::string_view value);

// Prints the line (a label joined to its value), escaped and cut the same way; a line feed ends it.
void DiagnosticLine(std::string_view line);

}  // namespace zv::log
