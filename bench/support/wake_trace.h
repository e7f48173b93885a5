#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kolven::bench {

// The kernel's account of one thread's timed sleeps: when each sleep's timer was due, when the
// kernel fired it and when the thread ran again. It uses a tracing instance of its own (tracefs,
// as root); where that cannot be had it stays off and reports nothing. A timer fired late on an
// idle CPU is the virtual machine's: its halted vCPU was not resumed in time, which no process
// can shorten; the time from firing to running is a wait for a core.
class WakeTrace final {
public:
    struct Wake {
        double dueMs = 0;     // the timer's deadline (its soft expiry), monotonic clock
        double firedMs = 0;   // when the kernel ran the timer
        double runningMs = 0; // when the thread was back on a CPU
        bool idleCpu = false; // the timer fired on a CPU that was idle
    };

    explicit WakeTrace(pid_t tid) : m_dir(std::string(kRoot) + "/instances/kolven-wake-" + std::to_string(tid))
    {
        if (std::getenv("KOLVEN_NO_WAKE_TRACE") || ::access(kRoot, W_OK) != 0 || ::mkdir(m_dir.c_str(), 0700) != 0)
            return;
        const std::string id = std::to_string(tid);
        m_on = put("trace_clock", "mono") && put("buffer_size_kb", "4096")
            && put("events/timer/hrtimer_start/filter", "common_pid==" + id)
            && put("events/sched/sched_switch/filter", "next_pid==" + id)
            && put("events/timer/hrtimer_start/enable", "1")
            && put("events/timer/hrtimer_expire_entry/enable", "1") && put("events/sched/sched_switch/enable", "1")
            && put("tracing_on", "1");
        if (!m_on)
            remove();
    }
    ~WakeTrace() { remove(); }
    WakeTrace(const WakeTrace&) = delete;
    WakeTrace& operator=(const WakeTrace&) = delete;

    [[nodiscard]] bool active() const { return m_on; }

    // Stops tracing and reads the wake-ups by a timer, in order.
    std::vector<Wake> stop()
    {
        std::vector<Wake> out;
        if (!m_on)
            return out;
        put("tracing_on", "0");
        std::FILE* f = std::fopen((m_dir + "/trace").c_str(), "r");
        if (!f)
            return out;
        struct Armed {
            std::string timer;
            double dueMs = 0;
            bool fired = false;
            Wake wake;
        } armed;
        bool haveArmed = false;
        char line[1024];
        while (std::fgets(line, sizeof line, f)) {
            const char* ev = std::strstr(line, "]");
            const char* colon = ev ? std::strstr(ev, ": ") : nullptr;
            if (!colon)
                continue;
            const double at = std::strtod(colon - lastSpaceBack(line, colon), nullptr) * 1e3;
            const char* body = colon + 2;
            if (starts(body, "hrtimer_start:")) {
                haveArmed = std::strstr(body, "function=hrtimer_wakeup") != nullptr;
                if (haveArmed) {
                    armed = Armed{field(body, "hrtimer="), number(body, "softexpires=") / 1e6, false, {}};
                    armed.wake.dueMs = armed.dueMs;
                }
            } else if (starts(body, "hrtimer_expire_entry:") && haveArmed && !armed.fired
                && field(body, "hrtimer=") == armed.timer) {
                armed.fired = true;
                armed.wake.firedMs = number(body, "now=") / 1e6;
                armed.wake.idleCpu = std::strncmp(skipSpaces(line), "<idle>", 6) == 0;
            } else if (starts(body, "sched_switch:") && haveArmed) {
                // Woken by something else (input), the timer was cancelled: that sleep does not count.
                if (armed.fired) {
                    armed.wake.runningMs = at;
                    out.push_back(armed.wake);
                }
                haveArmed = false;
            }
        }
        std::fclose(f);
        return out;
    }

private:
    static constexpr const char* kRoot = "/sys/kernel/tracing";

    bool put(const std::string& file, const std::string& value) const
    {
        std::FILE* f = std::fopen((m_dir + "/" + file).c_str(), "w");
        if (!f)
            return false;
        const bool ok = std::fputs(value.c_str(), f) >= 0;
        return std::fclose(f) == 0 && ok;
    }
    void remove()
    {
        if (m_dir.empty() || ::access(m_dir.c_str(), F_OK) != 0)
            return;
        put("tracing_on", "0");
        ::rmdir(m_dir.c_str());
        m_on = false;
    }
    static bool starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }
    static const char* skipSpaces(const char* s)
    {
        while (*s == ' ')
            ++s;
        return s;
    }
    // Distance back from end to the space before the timestamp that ends there.
    static std::ptrdiff_t lastSpaceBack(const char* begin, const char* end)
    {
        const char* p = end;
        while (p > begin && p[-1] != ' ')
            --p;
        return end - p;
    }
    static std::string field(const char* body, const char* key)
    {
        const char* p = std::strstr(body, key);
        if (!p)
            return {};
        p += std::strlen(key);
        return std::string(p, std::strcspn(p, " \n"));
    }
    static double number(const char* body, const char* key) { return std::strtod(field(body, key).c_str(), nullptr); }

    std::string m_dir;
    bool m_on = false;
};

} // namespace kolven::bench
