"""What a server's processes used, read from /proc: CPU time and peak resident memory."""
import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def family(pid):
    """The process and all its descendants (nginx's master and workers)."""
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        try:
            for task in os.listdir("/proc/%d/task" % current):
                with open("/proc/%d/task/%s/children" % (current, task)) as f:
                    pending += [int(child) for child in f.read().split()]
        except OSError:
            pass  # ended meanwhile
    return found


def cpu_seconds(pids):
    """utime + stime of the processes. A process's own line in /proc/<pid>/stat counts every one of
    its threads, also those that have ended, which the lines of the living threads would miss."""
    ticks = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()  # the name in parentheses may hold spaces
        except OSError:
            continue
        ticks += int(fields[11]) + int(fields[12])  # fields 14 and 15 of proc(5)
    return ticks / CLOCK_TICKS


def peak_rss_kib(pids):
    """VmHWM summed over the processes; pages that nginx's workers share are counted in each."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        except (OSError, StopIteration):
            pass
    return total


def pss_kib(pids):
    """Proportional set size summed over the processes: each shared page divided among its sharers,
    so that a server of many processes is not charged for its shared pages once per process."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
        except (OSError, StopIteration):
            pass
    return total


def busy_seconds(cpus):
    """Time the CPUs spent on anything but idling, from /proc/stat: processes, interrupts and time
    lost to other virtual machines (steal). Less a server's own times, what is left is other work,
    plus interrupts that no process's times include (with CONFIG_IRQ_TIME_ACCOUNTING off, as is
    usual, only those that came while the CPU idled)."""
    wanted = {"cpu%d" % cpu for cpu in cpus}
    ticks = 0
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields[0] in wanted:
                user, nice, system, idle, iowait, irq, softirq, steal = map(int, fields[1:9])
                ticks += user + nice + system + irq + softirq + steal
    return ticks / CLOCK_TICKS
