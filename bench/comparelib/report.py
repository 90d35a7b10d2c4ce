"""Printing: a table per case as it ends, then the ratios, the scaling curve and the targets."""
from .cases import CLIENT_BOUND

SCALING_EFFICIENCY = 0.85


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
        print("  client-bound: a wrk run kept its CPUs over %.0f %% busy, so that server may be faster than "
              "this shows" % (100 * CLIENT_BOUND))


def value(summary, key):
    if key == "rss":
        return summary.peak_rss_kib
    if key == "pss":
        return summary.peak_pss_kib
    return summary.median(key)


def ratio(results, peer, key):
    if peer not in results or "ours" not in results or not value(results[peer], key):
        return None
    return value(results["ours"], key) / value(results[peer], key)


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


def efficiency(points, n, name):
    """req/s on n CPUs over n times the one-CPU figure."""
    if 1 not in points or name not in points[n]:
        return None
    return points[n][name].median("rps") / (n * points[1][name].median("rps"))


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
                                            "-" if found is None else "%.2f" % found,
                                            "-" if goal is None else "{:,.0f}".format(goal),
                                            "-" if goal is None or n == 1 else ("yes" if ours >= goal else "no"))
        for name in names[1:]:
            found = efficiency(points, n, name)
            line += " %12s %8s" % (mark("{:,.0f}".format(results[name].median("rps")), results[name]),
                                   "-" if found is None else "%.2f" % found)
        print(line)
    if any(summary.client_bound for results in points.values() for summary in results.values()):
        print("  *: client-bound")


def mark(text, summary):
    return text + ("*" if summary.client_bound else "")


def targets_table(plain, points):
    """plain: {case number: results}; points: the scaling curve, or {}."""
    rows = [
        at_least(plain, 1, ("h2o",), "1 KiB at 64 connections: req/s >= 1.0x h2o"),
        at_least(plain, 2, ("h2o",), "1 KiB at 1,000 connections: req/s >= 1.0x h2o"),
        at_least(plain, 3, ("nginx", "h2o"), "100 KiB at 64 connections: req/s >= 1.0x nginx and h2o"),
        at_least(plain, 4, ("nginx", "h2o"), "64 MiB at 16 connections: req/s >= 1.0x nginx and h2o"),
        p99_target(plain),
        at_least(plain, 5, ("nginx",), "noisy neighbour: req/s >= 1.0x nginx"),
        below_nginx(plain, (1, 2), "cpu_us_per_request", "CPU per 1 KiB download <= nginx's", strict=False),
        scaling_target(points),
        below_nginx(plain, (1, 2, 3, 4, 5), "rss", "peak RSS below nginx's", strict=True),
    ]
    print("\ntargets (ratios of medians in this run)")
    width = max(len(row[0]) for row in rows)
    for text, figure, verdict in rows:
        verdict = {True: "met", False: "not met", None: "not measured"}[verdict]
        print(("  %-*s  %-12s %s" % (width, text, verdict, figure)).rstrip())


def bound_note(results, names):
    return " (client-bound)" if any(results[name].client_bound for name in names if name in results) else ""


def at_least(plain, number, peers, text):
    results = plain.get(number)
    if not results or any(peer not in results for peer in peers):
        return text, "", None
    found = [ratio(results, peer, "rps") for peer in peers]
    figure = ", ".join("%s %.2fx" % (peer, r) for peer, r in zip(peers, found))
    return text, figure + bound_note(results, ("ours",) + peers), all(r >= 1.0 for r in found)


def p99_target(plain):
    text = "p99 no worse than the better peer's (cases 1-4)"
    parts, verdicts = [], []
    for number in (1, 2, 3, 4):
        results = plain.get(number)
        peers = [name for name in (results or {}) if name != "ours"]
        if not peers:
            continue
        best = min(results[peer].median("p99_ms") for peer in peers)
        ours = results["ours"].median("p99_ms")
        parts.append("%d: %.2f vs %.2f ms" % (number, ours, best))
        verdicts.append(ours <= best)
    return text, ", ".join(parts), all(verdicts) if verdicts else None


def below_nginx(plain, numbers, key, text, strict):
    parts, verdicts = [], []
    for number in numbers:
        results = plain.get(number)
        found = ratio(results, "nginx", key) if results else None
        if found is None:
            continue
        parts.append("%d: %.2fx" % (number, found))
        verdicts.append(found < 1.0 if strict else found <= 1.0)
    return text + " (cases %s)" % ", ".join(map(str, numbers)), ", ".join(parts), \
        all(verdicts) if verdicts else None


def scaling_target(points):
    text = "scaling: N CPUs >= %.2f x N x the one-CPU req/s" % SCALING_EFFICIENCY
    found = [(n, efficiency(points, n, "ours")) for n in points if n > 1]
    found = [(n, e) for n, e in found if e is not None]
    if not found:
        return text, "", None
    figure = ", ".join("%d CPUs %.2f x N" % (n, e) for n, e in found)
    bound = [str(n) for n, results in points.items() if results["ours"].client_bound]
    if bound:
        figure += " (client-bound at %s CPUs)" % ", ".join(bound)
    return text, figure, all(e >= SCALING_EFFICIENCY for _, e in found)
