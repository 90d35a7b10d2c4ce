"""One wrk run against one server: what the client saw, and what the client itself spent."""
import re
import tempfile
import time
from dataclasses import dataclass

from . import procstat


@dataclass
class Run:
    rps: float
    p50_ms: float
    p99_ms: float
    cpu_us_per_request: float  # the server's processes' CPU time over the run, per request
    client_busy: float  # wrk's CPU time over the wall time, per CPU it could use
    pss_kib: int  # the server's proportional set size halfway through the run
    others_on_servers: float  # CPUs' worth of other work on the servers' CPUs meanwhile
    others_on_client: float  # the same on the client's CPUs
    client_cpus_busy: float  # the client's CPUs' busy time, wrk's and any other, over the wall time, per CPU
    errors: str


def measure(children, server, connections, seconds, threads, cpus):
    threads = min(threads, connections)
    before = procstat.cpu_seconds(server.pids())
    busy_before = procstat.busy_seconds(server.cpus), procstat.busy_seconds(cpus)
    started = time.monotonic()
    pss = []
    output, usage = run_wrk(children, server.url, connections, seconds, threads, cpus,
                            midway=lambda: pss.append(procstat.pss_kib(server.pids())))
    wall = time.monotonic() - started
    spent = procstat.cpu_seconds(server.pids()) - before
    client_spent = usage.ru_utime + usage.ru_stime
    busy = procstat.busy_seconds(server.cpus) - busy_before[0], procstat.busy_seconds(cpus) - busy_before[1]
    requests = number(r"(\d+) requests in ", output, server.url)
    return Run(rps=number(r"Requests/sec:\s+([\d.]+)", output, server.url),
               p50_ms=to_ms(number(r"^\s+50%\s+(\S+)", output, server.url, text=True)),
               p99_ms=to_ms(number(r"^\s+99%\s+(\S+)", output, server.url, text=True)),
               cpu_us_per_request=spent * 1e6 / requests if requests else 0.0,
               # A wrk thread can keep at most one CPU busy, so fewer threads than CPUs bound it sooner.
               client_busy=client_spent / wall / min(threads, len(cpus)),
               pss_kib=pss[0], others_on_servers=max(0.0, busy[0] - spent) / wall,
               others_on_client=max(0.0, busy[1] - client_spent) / wall,
               client_cpus_busy=busy[1] / wall / len(cpus), errors=errors_in(output))


def run_wrk(children, url, connections, seconds, threads, cpus, midway=None):
    with tempfile.TemporaryFile() as out:
        process = children.start(["wrk", "-t", str(threads), "-c", str(connections), "-d", "%ds" % seconds,
                                  "--timeout", "10s", "--latency", url], cpus, stdout=out, stderr=out)
        if midway:
            time.sleep(seconds / 2)
            midway()
        usage = children.wait(process, timeout=seconds + 30)
        out.seek(0)
        output = out.read().decode(errors="replace")
    if process.returncode != 0:
        raise RuntimeError("wrk ended with %d for %s:\n%s" % (process.returncode, url, output))
    return output, usage


def number(pattern, output, url, text=False):
    found = re.search(pattern, output, re.M)
    if not found:
        raise RuntimeError("no %r in wrk's output for %s:\n%s" % (pattern, url, output))
    return found.group(1) if text else float(found.group(1))


def to_ms(text):
    value, unit = re.fullmatch(r"([\d.]+)(us|ms|s|m|h)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1e3, "m": 6e4, "h": 3.6e6}[unit]


def errors_in(output):
    found = [m.group(0) for m in re.finditer(r"Socket errors: .*|Non-2xx or 3xx responses: \d+", output)]
    return "; ".join(found)


def warm_up(children, server, connections, seconds, threads, cpus):
    """An unmeasured run, so that no server's first measured run pays for its caches filling."""
    if seconds > 0:
        run_wrk(children, server.url, connections, seconds, min(threads, connections), cpus)
