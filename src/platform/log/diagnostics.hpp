#pragma once
// Diagnostic lines on standard output (a label, a blank, a value). Nothing reads them; an
// operator can switch them off.
#include <string_view>

namespace zv::log {

void SetDiagnostics(bool enabled);
bool DiagnosticsEnabled();

// Prints label + " " + value + "\n" as one line when diagnostics are on. Lines go out in batches
// with the access log's (zv::log::StandardOutput), off the request path.
void Diagnostic(std::string_view label, std::string_view value);

// Prints the line as it is (a trailing line feed is added when missing).
void DiagnosticLine(std::string_view line);

}  // namespace zv::log
