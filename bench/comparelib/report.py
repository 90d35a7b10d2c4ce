"""Printing the figures: a table per case as it ends, the ratios and the scaling curve."""
from .cases import CLIENT_BOUND
from .figures import SCALING_EFFICIENCY, efficiency, others, ratio

RATIOS = (("req/s", "rps"), ("p99", "p99_ms"), ("CPU/req", "cpu_us_per_request"), ("peak RSS", "rss"),
          ("PSS", "pss"))


def case_table(title, results):
    print("\n" + title)
    print("  %-6s %11s %8s %8s %10s %10s %11s %11s" % (
        "server", "req/s", "p50 ms", "p99 ms", "peak RSS", "PSS", "CPU µs/req", "client CPU"))
    for name, summary in results.items():
        print("  %-6s %11s %8.2f %8.2f %6.1f MiB %6.1f MiB %11s %9.0f %%%s" % (
            name, "{:,.0f}".format(summary.median("rps")), summary.median("p50_ms"), summary.median("p99_ms"),
            summary.peak_rss_kib / 1024.0, summary.peak_pss_kib / 1024.0,
            "{:,.1f}".format(summary.median("cpu_us_per_request")), 100 * summary.median("client_busy"),
            "  client-bound" if summary.client_bound else ""))
        for note in summary.notes:
            print("    %s: %s" % (name, note))
    for peer in list(results)[1:]:
        print("  ours/%-5s " % peer + ", ".join("%s %s" % (label, ratio_text(results, peer, key))
                                                for label, key in RATIOS))
    if any(summary.client_bound for summary in results.values()):
        print("  client-bound: in a run wrk, or wrk and other work, kept the client's CPUs over %.0f %% busy, "
              "so that server may be faster than this shows" % (100 * CLIENT_BOUND))
    servers, client = others(results)
    print("  other work meanwhile: %.1f CPUs on the servers' CPUs, %.1f on the client's" % (servers, client))


def ratio_text(results, peer, key):
    found = ratio(results, peer, key)
    return "-" if found is None else "%.2fx" % found


def ratios_table(by_case):
    """by_case: [(case, results)] for the cases that have one result each."""
    print("\nratios of medians, ours / peer")
    print("  %-44s %-6s" % ("case", "peer") + "".join(" %8s" % label for label, _ in RATIOS))
    for case, results in by_case:
        for peer in list(results)[1:]:
            print("  %-44s %-6s" % ("%d. %s" % (case.number, case.title), peer)
                  + "".join(" %8s" % ratio_text(results, peer, key) for _, key in RATIOS)
                  + ("  client-bound" if results["ours"].client_bound or results[peer].client_bound else ""))


def scaling_table(case, points):
    """points: {CPUs: results}; workers equal CPUs at each point."""
    names = list(next(iter(points.values())))
    print("\n%d. %s, workers = CPUs; ours against %.2f x N x its one-CPU figure" % (
        case.number, case.title, SCALING_EFFICIENCY))
    print("  %4s %12s %8s %18s %9s" % ("CPUs", "ours req/s", "x N x 1", "%.2f x N x 1-CPU" % SCALING_EFFICIENCY,
                                        "ours met")
          + "".join(" %12s %8s" % (name + " req/s", "x N x 1") for name in names[1:]))
    for n, results in points.items():
        ours = results["ours"].median("rps")
        found = efficiency(points, n, "ours")
        goal = SCALING_EFFICIENCY * n * points[1]["ours"].median("rps") if 1 in points else None
        line = "  %4d %12s %8s %18s %9s" % (n, mark("{:,.0f}".format(ours), results["ours"]),
                                            "-" if found is None else "%.3f" % found,
                                            "-" if goal is None else "{:,.0f}".format(goal),
                                            "-" if goal is None or n == 1 else ("yes" if ours >= goal else "no"))
        for name in names[1:]:
            found = efficiency(points, n, name)
            line += " %12s %8s" % (mark("{:,.0f}".format(results[name].median("rps")), results[name]),
                                   "-" if found is None else "%.3f" % found)
        print(line)
    if any(summary.client_bound for results in points.values() for summary in results.values()):
        print("  *: client-bound")


def mark(text, summary):
    return text + ("*" if summary.client_bound else "")
