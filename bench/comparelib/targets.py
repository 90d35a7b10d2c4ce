"""The targets: each met, not met, or not measured in this run."""
from .figures import SCALING_EFFICIENCY, efficiency, others, ratio

QUIET = 0.5  # CPUs' worth of other work on either side, outside the noisy neighbour's own hog
NOISY_CASE = 5


def print_table(plain, points):
    """plain: {case number: results}; points: the scaling curve, or {}."""
    rows = [
        at_least(plain, 1, ("h2o",), "1 KiB at 64 connections: req/s >= 1.0x h2o"),
        at_least(plain, 2, ("h2o",), "1 KiB at 1,000 connections: req/s >= 1.0x h2o"),
        at_least(plain, 3, ("nginx", "h2o"), "100 KiB at 64 connections: req/s >= 1.0x nginx and h2o"),
        at_least(plain, 4, ("nginx", "h2o"), "64 MiB at 16 connections: req/s >= 1.0x nginx and h2o"),
        p99_target(plain),
        at_least(plain, NOISY_CASE, ("nginx",), "noisy neighbour: req/s >= 1.0x nginx"),
        below_nginx(plain, (1, 2), "cpu_us_per_request", "CPU per 1 KiB download <= nginx's", strict=False),
        scaling_target(points),
        below_nginx(plain, (1, 2, 3, 4, 5), "rss", "peak RSS below nginx's", strict=True),
    ]
    print("\ntargets (ratios of medians in this run)")
    busiest = [others(results) for number, results in plain.items() if number != NOISY_CASE] + \
              [others(results) for results in points.values()]
    if busiest and max(max(pair) for pair in busiest) > QUIET:
        print("  not a quiet machine: other work took up to %.1f of the servers' CPUs and %.1f of the client's "
              "during the runs" % (max(pair[0] for pair in busiest), max(pair[1] for pair in busiest)))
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
    figure = ", ".join("%d CPUs %.3f x N" % (n, e) for n, e in found)
    bound = [str(n) for n, results in points.items() if results["ours"].client_bound]
    if bound:
        figure += " (client-bound at N = %s)" % ", ".join(bound)
    return text, figure, all(e >= SCALING_EFFICIENCY for _, e in found)
