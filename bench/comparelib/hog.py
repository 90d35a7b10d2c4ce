"""The noisy neighbour: one busy-loop process per CPU, each pinned to its CPU. Each loop also ends
on its own after its time, so that even a killed script leaves nothing spinning."""
import sys

LOOP = "import sys, time\nend = time.monotonic() + float(sys.argv[1])\nwhile time.monotonic() < end: pass\n"


class Hog:
    def __init__(self, children, cpus, seconds):
        self.children = children
        self.processes = [children.start([sys.executable, "-c", LOOP, str(seconds)], [cpu]) for cpu in cpus]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.children.stop(self.processes, grace=5)
