#!/usr/bin/env python3
"""The client on an X server, clicked as a user clicks it: the check of the
big-site benchmark's first openings against a display.

display_check.py APP_DIR SITE_FILE CLICKS [--out DIR] [--perf DIR]

Starts WardexLite from a copy of APP_DIR on an Xvfb of its own (1920x1080,
the xcb platform, WDX_SIM_SITE=SITE_FILE, WDX_SIM_ALARMS=0), waits for its
main window and for it to be idle, then for each line "name x y" of CLICKS
(screen coordinates; "#" starts a comment) moves the pointer there, clicks
with xdotool and waits until the client is idle again; a line "key name
KEYSYM" presses that key instead (xdotool's names: "C", "a", "BackSpace"),
as a user types into the field that has the focus. It prints, per step,
the client's processor time from the click or key to its last busy moment
(every thread: the sum of /proc/PID/task/*/schedstat), the main thread's
share and the wall time: "name: N ms (main M ms, idle after W ms)". Idle as
the benchmark has it: for 200 ms no 5 ms tick saw the process use more than
a quarter of the tick. A line "shot FILE" takes a screenshot (ImageMagick's
import) instead, to find the coordinates.

With --perf DIR, perf records each step of the client (perf record
--call-graph dwarf, attached from just before the click or key until the
client is idle) into DIR/<name>.data, for perf report; --perf-event EVENT
records that event instead of the clock's samples (page-faults, say).

search_keys.clicks beside this file opens Event Config and types "Camera"
into its device tree's search, then erases it, a key a step.

Needs Xvfb, xdotool, perf for --perf and ImageMagick for shots (Debian's
xvfb, xdotool, linux-perf, imagemagick).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICK_S = 0.005
BUSY_SHARE = 0.25
QUIET_S = 0.2
CAP_S = 60.0


def cpu_ns(pid):
    """Processor time of every thread of the process, and of its main one."""
    total = main = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ns = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        total += ns
        if task == str(pid):
            main = ns
    return total, main


def until_idle(pid, action):
    start_wall = time.monotonic()
    start_total, start_main = cpu_ns(pid)
    action()
    last = previous = (time.monotonic(), *cpu_ns(pid))
    while True:
        time.sleep(TICK_S)
        now = (time.monotonic(), *cpu_ns(pid))
        if (now[1] - previous[1]) / 1e9 > BUSY_SHARE * (now[0] - previous[0]):
            last = now
        previous = now
        if now[0] - last[0] >= QUIET_S or now[0] - start_wall > CAP_S:
            break
    return (last[1] - start_total) / 1e6, (last[2] - start_main) / 1e6, (last[0] - start_wall) * 1e3


def start_perf(pid, out, event):
    """perf attached to the client, its samples with their stacks, once it records."""
    os.makedirs(os.path.dirname(out), exist_ok=True)
    extra = ["-e", event, "-c", "1"] if event else ["-F", "999"]
    recorder = subprocess.Popen(["perf", "record", "--call-graph", "dwarf", *extra, "-p", str(pid), "-o", out],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # perf says nothing until it ends: the header of its file tells it has begun.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and (not os.path.exists(out) or os.path.getsize(out) == 0):
        time.sleep(0.05)
    time.sleep(0.2)
    return recorder


def stop_perf(recorder):
    recorder.send_signal(signal.SIGINT)
    recorder.wait(60)


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    sys.exit("no free X display")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("app_dir")
    parser.add_argument("site")
    parser.add_argument("clicks")
    parser.add_argument("--out", help="folder of the copy (default: a temporary one, removed after)")
    parser.add_argument("--perf", help="folder of a perf record of each step (default: none)")
    parser.add_argument("--perf-event", help="the event perf records (default: the clock's samples)")
    args = parser.parse_args()
    with open(args.clicks) as f:
        clicks = [line.split("#")[0].split() for line in f]
    clicks = [c for c in clicks if c]

    work = args.out or tempfile.mkdtemp(prefix="display_check_")
    app = os.path.join(work, "app")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(args.app_dir, app, symlinks=True)
    shutil.rmtree(os.path.join(app, "Log"), ignore_errors=True)
    display = free_display()
    env = dict(os.environ, DISPLAY=display)
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    client = None
    try:
        time.sleep(1)
        client_env = dict(env, QT_QPA_PLATFORM="xcb", WDX_SIM_SITE=os.path.abspath(args.site), WDX_SIM_ALARMS="0",
                          XDG_CONFIG_HOME=os.path.join(work, "xdg"))
        started = time.monotonic()
        client = subprocess.Popen(["./WardexLite"], cwd=app, env=client_env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        log = os.path.join(app, "Log")
        while not any("main window shown" in open(os.path.join(log, n), errors="replace").read()
                      for n in (os.listdir(log) if os.path.isdir(log) else []) if n.endswith(".log")):
            if client.poll() is not None:
                sys.exit("the client ended before its window showed")
            time.sleep(0.05)
        print(f"window shown after {time.monotonic() - started:.1f} s")
        cpu, main_ms, wall = until_idle(client.pid, lambda: None)
        print(f"after the window showed: {cpu:.0f} ms (main {main_ms:.0f} ms, idle after {wall:.0f} ms)")
        for click in clicks:
            if click[0] == "shot":
                subprocess.run(["import", "-window", "root", click[1]], env=env, check=True)
                continue
            if click[0] == "key":
                name, command = click[1], ["xdotool", "key", click[2]]
            else:
                name, command = click[0], ["xdotool", "mousemove", click[1], click[2], "click", "1"]
            recorder = (start_perf(client.pid, os.path.join(args.perf, name + ".data"), args.perf_event)
                        if args.perf else None)
            cpu, main_ms, wall = until_idle(client.pid, lambda: subprocess.run(command, env=env, check=True))
            if recorder is not None:
                stop_perf(recorder)
            print(f"{name}: {cpu:.1f} ms (main {main_ms:.1f} ms, idle after {wall:.0f} ms)", flush=True)
    finally:
        if client is not None:
            client.terminate()
            try:
                client.wait(30)
            except subprocess.TimeoutExpired:
                client.kill()
        server.terminate()
        server.wait()
        if not args.out:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
