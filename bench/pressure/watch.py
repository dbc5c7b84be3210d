#!/usr/bin/env python3
"""Counts the kernel's memory-stall events on this machine and what the
runtime makes of them.

Writes the runtime's own trigger ("some 150000 1000000", or its 2 s form) to
/proc/pressure/memory, waits for the kernel's marks for the given number of
seconds, and at each mark reads the memory available (MemAvailable against
MemTotal) the way the runtime does. Prints one line a mark and a summary:
the marks (each one a warning before the availability check) and the
warnings (marks where under 10% was available).

    python3 bench/pressure/watch.py [seconds]
"""
import os
import select
import sys
import time

SHORT_PERCENT = 10


def available():
    values = {}
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            key, value = line.split(":", 1)
            values[key] = int(value.split()[0]) * 1024
    return values["MemAvailable"], values["MemTotal"]


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
    fd = os.open("/proc/pressure/memory", os.O_RDWR | os.O_NONBLOCK)
    for trigger in (b"some 150000 1000000\0", b"some 300000 2000000\0"):
        try:
            os.write(fd, trigger)
            break
        except OSError:
            continue
    else:
        sys.exit("the kernel refused the trigger")
    poller = select.poll()
    poller.register(fd, select.POLLPRI)
    end = time.monotonic() + seconds
    marks = warnings = 0
    lowest = 100.0
    start_load = os.getloadavg()[0]
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        if not poller.poll(left * 1000):
            continue
        marks += 1
        free, total = available()
        share = 100.0 * free / total
        lowest = min(lowest, share)
        short = free * 100 < total * SHORT_PERCENT
        warnings += short
        print(f"{time.strftime('%H:%M:%S')} mark: {free / 2**30:.1f} of {total / 2**30:.1f} GiB available "
              f"({share:.0f}%), load {os.getloadavg()[0]:.1f}: {'warning' if short else 'no warning'}", flush=True)
    free, total = available()
    print(f"{seconds:.0f} s, load {start_load:.1f} to {os.getloadavg()[0]:.1f}: {marks} stall marks, "
          f"{warnings} warnings; lowest share available at a mark {min(lowest, 100.0 * free / total):.0f}%")


if __name__ == "__main__":
    main()
