/*
 * Registers four gauges that describe the running process. Three of them read /proc/self anew at
 * each scrape, through StatusField or OpenDescriptors, and fall back to 0 when nothing can be
 * read; the start time is fixed at registration.
 */
#include "platform/metrics/process.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zv::metrics {
namespace {

// A "Name:  value" line of /proc/self/status.
double StatusField(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the match, so a field whose name merely begins with this one is
        // passed over.
        if (line.rfind(name + ":", 0) != 0) continue;
        std::istringstream rest(line.substr(name.size() + 1));
        double v = 0;
        rest >> v;
        return v;
    }
    return 0;
}

double OpenDescriptors() {
    std::error_code ec;
    double n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

}  // namespace

void CollectProcess(Registry& registry) {
    // Captured by value in the last collector, so every scrape reports the same moment.
    const double started =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    registry.Collect("process_resident_memory_bytes", "Resident memory size in bytes.", "gauge", {},
                     [] {
                         // The kernel gives VmRSS in kB: 2048 becomes 2097152 bytes.
                         return std::vector<Sample>{{{}, StatusField("VmRSS") * 1024}};
                     });
    registry.Collect("process_open_fds", "Open file descriptors.", "gauge", {}, [] {
        return std::vector<Sample>{{{}, OpenDescriptors()}};
    });
    registry.Collect("process_threads", "Threads of the process.", "gauge", {}, [] {
        return std::vector<Sample>{{{}, StatusField("Threads")}};
    });
    registry.Collect("process_start_time_seconds", "Start time of the process, Unix seconds.",
                     "gauge", {}, [started] {
                         return std::vector<Sample>{{{}, started}};
                     });
}

}  // namespace zv::metrics
