"""The cases, and measuring one of them: every server fresh in a folder of its own, checked, warmed
up, then measured in alternating runs (the order turning each round)."""
import hashlib
import os
import shutil
import statistics
import tempfile
from dataclasses import dataclass, field

from . import load, procstat, servers
from .hog import Hog

CLIENT_BOUND = 0.90


@dataclass
class Case:
    number: int
    title: str
    product: str
    size: int
    connections: int
    kind: str = "plain"  # "noisy": a CPU hog on half of the servers' CPUs; "scaling": 1, 2, 4, ... CPUs


CASES = [
    Case(1, "1 KiB at 64 connections", "Small", 1024, 64),
    Case(2, "1 KiB at 1,000 connections", "Small", 1024, 1000),
    Case(3, "100 KiB at 64 connections", "Medium", 100 * 1024, 64),
    Case(4, "64 MiB at 16 connections", "Large", 64 * 1024 * 1024, 16),
    Case(5, "noisy neighbour, 1 KiB at 64 connections", "Small", 1024, 64, "noisy"),
    Case(6, "scaling, 1 KiB at 1,000 connections", "Small", 1024, 1000, "scaling"),
]


@dataclass
class Setup:
    servers: list  # "ours" first, then the peers
    binary: str
    server_cpus: list
    client_cpus: list
    workers: int
    client_threads: int
    seconds: int
    pairs: int
    warmup: int


@dataclass
class Summary:
    runs: list
    peak_rss_kib: int
    notes: list = field(default_factory=list)

    def median(self, name):
        return statistics.median(getattr(run, name) for run in self.runs)

    @property
    def peak_pss_kib(self):
        return max(run.pss_kib for run in self.runs)

    @property
    def client_bound(self):
        """wrk was near its limit in some run: busy itself, or starved by other work on its CPUs."""
        return max(max(run.client_busy, run.client_cpus_busy) for run in self.runs) > CLIENT_BOUND


def hog_cpus(server_cpus):
    return server_cpus[:max(1, len(server_cpus) // 2)]


def scaling_points(server_cpus):
    return sorted({n for n in (1, 2, 4) if n < len(server_cpus)} | {len(server_cpus)})


def measure(setup, children, case, cpus, workers, hog=()):
    """Returns {server name: Summary} for one case on the given server CPUs."""
    folder = tempfile.mkdtemp(prefix="valdrome-compare-")
    os.chmod(folder, 0o755)  # nginx's and h2o's workers read it
    started = []
    try:
        filename = "%s v1.0_windows.zip" % case.product
        digest = write_file(folder, filename, case.size)
        for name in setup.servers:
            started.append(servers.start(name, children, folder, filename, workers, cpus, setup.binary))
        for server in started:
            servers.check_answer(server, digest)
            load.warm_up(children, server, case.connections, setup.warmup, setup.client_threads, setup.client_cpus)
        runs = {server.name: [] for server in started}
        for round_ in range(setup.pairs):
            for server in started[round_ % len(started):] + started[:round_ % len(started)]:
                with Hog(children, hog, setup.seconds + 30):
                    runs[server.name].append(load.measure(children, server, case.connections, setup.seconds,
                                                          setup.client_threads, setup.client_cpus))
                if children.ended(server.process):
                    raise RuntimeError("%s ended during a run:\n%s" % (server.name, servers.tail(server.log)))
        return {server.name: Summary(runs[server.name], procstat.peak_rss_kib(server.pids()),
                                     sorted({run.errors for run in runs[server.name] if run.errors}))
                for server in started}
    finally:
        children.stop([server.process for server in started])
        shutil.rmtree(folder, ignore_errors=True)


def write_file(folder, filename, size):
    os.makedirs(os.path.join(folder, "file"))
    content = os.urandom(size)
    with open(os.path.join(folder, "file", filename), "wb") as f:
        f.write(content)
    return hashlib.sha256(content).digest()
