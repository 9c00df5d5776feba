// Figures of another process read from /proc: CPU time, resident memory and threads. The load
// generator samples the server with it so that CPU and peaks cover exactly the measured window.
#pragma once
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// User plus system CPU seconds of a process (all its threads); -1 when it is gone.
inline double ProcessCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::strtoull(f.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(f.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double OwnCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A number from /proc/<pid>/status ("VmRSS" in KiB, "Threads"); -1 when absent.
inline long StatusField(int pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

// Server CPU over a window and the peaks of resident memory and threads sampled inside it.
class ProcWatch {
  public:
    explicit ProcWatch(int pid) : pid_(pid) {}
    bool Enabled() const { return pid_ > 0; }
    void Start() {
        cpu0_ = ProcessCpuSeconds(pid_);
        Sample();
    }
    void Sample() {
        peakRssKib_ = std::max(peakRssKib_, StatusField(pid_, "VmRSS"));
        peakThreads_ = std::max(peakThreads_, StatusField(pid_, "Threads"));
    }
    void Stop() {
        Sample();
        cpu_ = ProcessCpuSeconds(pid_) - cpu0_;
    }
    double CpuSeconds() const { return cpu_; }
    long PeakRssKib() const { return peakRssKib_; }
    long PeakThreads() const { return peakThreads_; }

  private:
    int pid_;
    double cpu0_ = 0, cpu_ = 0;
    long peakRssKib_ = 0, peakThreads_ = 0;
};

}  // namespace bench
