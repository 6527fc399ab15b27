// What the benches print of their rounds: the median of each side with its spread (min-max), and
// how busy the machine was meanwhile, so figures taken on a shared machine can be read.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vz::bench {

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

// "3.10 (3.00-4.10)" with the given printf format for each number.
inline std::string Text(const Spread& s, const char* format = "%.2f") {
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, s.median);
    std::snprintf(b, sizeof b, format, s.min);
    std::snprintf(c, sizeof c, format, s.max);
    return std::string(a) + " (" + b + "-" + c + ")";
}

// The machine's 1-minute load average (/proc/loadavg); -1 when it cannot be read.
inline double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

// Measures how many cores other programs kept busy over a span: all busy CPU time of the machine
// (/proc/stat) less the time of this process and of the children it has waited for, divided by
// the wall time. The 1-minute load average lags and counts this bench's own programs; this
// does neither (an X server the bench draws on counts among the others).
class OthersMeter {
  public:
    OthersMeter() : start_(Clock::now()), busy_(MachineBusy()), own_(OwnTime()) {}
    double Cores() const {
        const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
        if (wall <= 0) return 0;
        const double others = (MachineBusy() - busy_) - (OwnTime() - own_);
        return std::max(0.0, others / wall);
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Seconds of busy CPU time of all cores since boot (user, nice, system, irq, softirq); time
    // a hypervisor gave to other machines (steal) is no program's here.
    static double MachineBusy() {
        std::ifstream in("/proc/stat");
        std::string line;
        std::getline(in, line);
        std::istringstream fields(line);
        std::string cpu;
        long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
        return double(user + nice + system + irq + softirq) / double(sysconf(_SC_CLK_TCK));
    }
    static double OwnTime() {
        double total = 0;
        for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
            rusage u{};
            getrusage(who, &u);
            total += u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
                     u.ru_stime.tv_usec / 1e6;
        }
        return total;
    }

    Clock::time_point start_;
    double busy_;
    double own_;
};

// One timed side of a bench: its times (in the bench's unit), and the load and how many cores
// other programs kept busy while each ran.
struct Side {
    std::string name;
    std::vector<double> times;
    std::vector<double> others;
    std::vector<double> load;
    template <typename F>
    double Time(F&& run) {
        load.push_back(LoadAverage());
        const OthersMeter meter;
        const double t = run();
        others.push_back(meter.Cores());
        times.push_back(t);
        return t;
    }
};

// "load (1-minute average) 3.1-4.2; other programs kept 2.5 (1.0-3.9) cores busy" over the
// sides' runs.
inline std::string LoadText(const std::vector<const Side*>& sides) {
    std::vector<double> load, others;
    for (const Side* side : sides) {
        load.insert(load.end(), side->load.begin(), side->load.end());
        others.insert(others.end(), side->others.begin(), side->others.end());
    }
    if (load.empty()) return "load not measured";
    const auto [low, high] = std::minmax_element(load.begin(), load.end());
    char text[64];
    std::snprintf(text, sizeof text, "load (1-minute average) %.1f-%.1f", *low, *high);
    return std::string(text) + "; other programs kept " + Text(SpreadOf(others), "%.1f") +
           " cores busy";
}

// The cores the calling thread may run on, in order.
inline std::vector<int> AllowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

// Pins the calling thread to the cores, as taskset does a program; threads and programs it
// starts afterwards inherit the set.
inline bool PinTo(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// "0-7", "3", "0,2,4": the list taskset -c takes.
inline std::string CoreList(const std::vector<int>& cores) {
    std::string out;
    for (std::size_t i = 0; i < cores.size();) {
        std::size_t j = i;
        while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(cores[i]);
        if (j > i) out += "-" + std::to_string(cores[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace vz::bench
