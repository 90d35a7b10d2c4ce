"""The figures drawn from a case's results ({server name: Summary}, "ours" first)."""

SCALING_EFFICIENCY = 0.85


def others(results):
    """The CPUs' worth of work outside the run on each side, for the server that saw the most."""
    return (max(summary.median("others_on_servers") for summary in results.values()),
            max(summary.median("others_on_client") for summary in results.values()))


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


def efficiency(points, n, name):
    """req/s on n CPUs over n times the one-CPU figure."""
    if 1 not in points or name not in points[n]:
        return None
    return points[n][name].median("rps") / (n * points[1][name].median("rps"))
