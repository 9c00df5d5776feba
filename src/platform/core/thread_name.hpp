#pragma once
// Each thread of ours carries a short name (15 bytes at most, the kernel's bound), so that
// top -H, /proc/<pid>/task/*/comm, gdb and perf tell them apart.
namespace zv::core {

void NameThisThread(const char* name);

}  // namespace zv::core
