"""Every process the comparison starts, so that each one is stopped at the end, also after Ctrl+C
or an error. Each child leads a process group of its own: a Ctrl+C in the terminal reaches only
the script, which then stops the servers in order, and a server's own children (nginx's workers)
can be stopped with it. Nothing here ever signals a process that the script did not start."""
import os
import signal
import subprocess
import time


def pin(cpus):
    """A preexec function that keeps the child on the given CPUs."""
    cpus = list(cpus)
    return lambda: os.sched_setaffinity(0, cpus)


class Children:
    def __init__(self):
        self._running = []

    def start(self, args, cpus, stop_signal=signal.SIGTERM, **popen):
        process = subprocess.Popen(args, preexec_fn=pin(cpus), start_new_session=True, **popen)
        process.stop_signal = stop_signal
        self._running.append(process)
        return process

    def wait(self, process, timeout):
        """Waits for the child to end on its own, killing its group after timeout seconds.
        Returns its resource usage (wrk's CPU time comes from here)."""
        deadline = time.monotonic() + timeout
        while not self.ended(process) and time.monotonic() < deadline:
            time.sleep(0.01)
        return self._reap(process)

    def stop(self, processes, grace=40.0):
        """Asks the children to stop, each with its own signal, all at once, and kills the group of
        any that has not ended after grace seconds."""
        asked = []
        for process in processes:
            if not self.ended(process):
                os.kill(process.pid, process.stop_signal)
            asked.append(process)
        deadline = time.monotonic() + grace
        for process in asked:
            self.wait(process, max(0.0, deadline - time.monotonic()))

    def stop_all(self):
        self.stop(list(self._running))

    def ended(self, process):
        if process.returncode is not None:
            return True
        try:
            # WNOWAIT leaves the child a zombie: while it is unreaped its pid, and so its group's
            # id, cannot be taken by another process, which makes the killpg in _reap safe.
            found = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:  # reaped already, by a _reap that an interrupt cut short
            self._forget(process, -1)
            return True
        return found is not None

    def _reap(self, process):
        if process.returncode is not None:
            return None
        try:
            os.killpg(process.pid, signal.SIGKILL)  # the child if it is still running, and what it left behind
        except ProcessLookupError:
            pass
        _, status, usage = os.wait4(process.pid, 0)
        self._forget(process, os.waitstatus_to_exitcode(status))
        return usage

    def _forget(self, process, returncode):
        process.returncode = returncode
        if process in self._running:
            self._running.remove(process)
