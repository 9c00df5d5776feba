"""The soak's report from the load generator's figures and timeline, the outages and the
server's samples (see bench/soak)."""
import argparse
import collections


def figures(line):
    return dict(part.split("=", 1) for part in line.split() if "=" in part)


def statuses(text):
    if text == "-":
        return {}
    return {int(k): int(v) for k, v in (p.split(":") for p in text.split(","))}


def main():
    ap = argparse.ArgumentParser()
    for name in ("start", "seconds", "connections"):
        ap.add_argument("--" + name, type=float, required=True)
    ap.add_argument("--idle-after", type=float, default=0)  # seconds idle after the load
    ap.add_argument("--rss-after", type=float)  # resident MB then
    ap.add_argument("--step", type=float, default=0.1)  # the timeline's step
    for name in ("loadgen", "timeline", "events", "samples"):
        ap.add_argument("--" + name, required=True)
    a = ap.parse_args()

    lines = [figures(l) for l in open(a.loadgen) if l.strip()]
    routes = [l for l in lines if "route" in l]
    total = next(l for l in lines if "route" not in l)
    n = int(total["requests"])
    failed = sum(int(total[k]) for k in ("errors", "timeouts", "non200", "bad"))
    print(f"\nsoak: {int(a.connections)} keep-alive connections, {a.seconds / 60:g} min, "
          f"{n} answers, {float(total['rps']):.0f}/s, {n - failed} good "
          f"({100.0 * (n - failed) / max(n, 1):.3f} %)")
    print(f"server CPU {float(total['server_cpu_s']):.0f} s, load generator CPU "
          f"{float(total['client_cpu_s']):.0f} s, peak resident {int(total['peak_rss_kib']) / 1024:.1f} MB, "
          f"peak threads {total['peak_threads']}")

    codes = statuses(total["statuses"])
    print("\nerrors by kind")
    print(f"  socket errors (closed before a whole answer) {total['errors']:>8}")
    print(f"  timeouts                                     {total['timeouts']:>8}")
    for code in sorted(c for c in codes if c >= 500):
        print(f"  {code}                                          {codes[code]:>8}")
    for code in sorted(c for c in codes if c < 500):
        print(f"  other non-200: {code}                           {codes[code]:>8}")
    print(f"  200 without the expected answer              {total['bad']:>8}")

    print("\nper route")
    head = ("route", "answers", "per s", "p50 ms", "p99 ms", "max ms", "socket", "timeout",
            "5xx", "other", "bad")
    print("  %-11s %9s %8s %8s %9s %9s %7s %7s %6s %6s %6s" % head)
    for r in routes:
        other = int(r["non200"]) - int(r["s5xx"])
        print("  %-11s %9s %8s %8s %9s %9s %7s %7s %6s %6d %6s" % (
            r["route"], r["requests"], r["rps"], r["p50_ms"], r["p99_ms"], r["max_ms"],
            r["errors"], r["timeouts"], r["s5xx"], other, r["bad"]))

    # timeline: one line per 0.1 s step and route, of the answers that ended in it
    steps = collections.defaultdict(list)  # route -> [(time, ok, failed, max ms)]
    for line in open(a.timeline):
        t, route, ok, bad, mx = line.split()
        steps[route].append((float(t), int(ok), int(bad), float(mx)))
    names = [r["route"] for r in routes]
    events = [l.split() for l in open(a.events) if l.strip()]
    events = [(name, float(s), float(e)) for name, s, e in events]
    print("\noutages (times from the start of the run; an outage's effects are counted until "
          "the next one starts)")
    for i, (name, begin, end) in enumerate(events):
        until = events[i + 1][1] if i + 1 < len(events) else a.start + a.seconds
        print(f"  {name}: {begin - a.start:.1f} s to {end - a.start:.1f} s "
              f"({end - begin:.1f} s)")
        print("    %-11s %8s %14s %22s %22s" % (
            "route", "failed", "longest ms", "first success after s", "last failure after s"))
        for route in names:
            # whole steps only: a step that runs into the next outage holds its failures
            inside = [s for s in steps[route] if begin <= s[0] and s[0] + a.step <= until]
            fails = sum(s[2] for s in inside)
            longest = max((s[3] for s in inside), default=0)
            first = next((s[0] for s in inside if s[0] >= end and s[1] > 0), None)
            last = max((s[0] for s in inside if s[0] >= end and s[2] > 0), default=None)
            print("    %-11s %8d %14.1f %22s %22s" % (
                route, fails, longest,
                "none" if first is None else f"{max(0.0, first - end):.1f}",
                "-" if last is None else f"{last - end:.1f}"))

    print("\nevery 10 s: the server's resident memory, descriptors and threads, and the answers "
          "(good and failed a second) of the 10 s before")
    print("  %5s %9s %6s %8s %8s %8s" % ("s", "RSS MB", "fds", "threads", "good/s", "failed/s"))
    every = [s for route in steps.values() for s in route]
    samples = [line.split() for line in open(a.samples) if line.strip()]
    for t, rss, fds, threads in samples:
        lo, hi = a.start + float(t) - 10, a.start + float(t)
        good = sum(s[1] for s in every if lo <= s[0] < hi) / 10
        bad = sum(s[2] for s in every if lo <= s[0] < hi) / 10
        print(f"  {t:>5} {rss:>9} {fds:>6} {threads:>8} {good:8.0f} {bad:8.1f}")

    if a.rss_after is not None and samples:
        print(f"\nresident memory: {float(samples[0][1]):.1f} MB idle before the load, "
              f"{int(total['peak_rss_kib']) / 1024:.1f} MB at its peak, "
              f"{a.rss_after:.1f} MB {a.idle_after:g} s after it")


if __name__ == "__main__":
    main()
