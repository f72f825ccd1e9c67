#!/usr/bin/env python3
"""The running application's cost, against orvex-devsim in another process.

Reports, each beside its goal:
  - idle with no device: wake-ups per second of the whole process and its share of a core;
  - every kind streaming: frames per second per device, the process's CPU per delivered
    frame against the bare cost of the same reports (bench_light_stream's
    BM_BareReport gives that cost on this machine), wake-ups per second;
  - devices connected, light control given away: wake-ups per second;
  - plug to first light frame: the time from a device's socket appearing to its first light
    report, several times, min / median.
Threads are named, so the busiest ones are listed by name.

Usage: bench/measure_app.py [--build build] [--seconds 10] [--runs 3]
Runs `orvex` offscreen on a private session bus; needs dbus-run-session.
"""

import argparse
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

KINDS = ["keyboard", "mouse", "receiver", "mousepad", "hub", "rx520", "rx500"]
# Reports per light frame (56-byte chunks) of the kinds that receive frames.
CHUNKS = {"keyboard": 8, "mouse": 2, "mousepad": 1, "hub": 1, "rx520": 2, "rx500": 1}


def task_stats(pid):
    """CPU nanoseconds and context switches per thread: {tid: (name, ns, switches)}."""
    stats = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(f"{task}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            stats[os.path.basename(task)] = (name, ns, switches)
        except (OSError, ValueError, IndexError):
            pass
    return stats


def sample(pid, seconds):
    """CPU share of a core, wake-ups per second, and the busiest threads over `seconds`."""
    before = task_stats(pid)
    start = time.monotonic()
    time.sleep(seconds)
    after = task_stats(pid)
    wall = time.monotonic() - start
    cpu = 0
    wakeups = 0
    per_name = {}
    for tid, (name, ns, sw) in after.items():
        _, ns0, sw0 = before.get(tid, (name, 0, 0))
        cpu += ns - ns0
        wakeups += sw - sw0
        entry = per_name.setdefault(name, [0, 0])
        entry[0] += ns - ns0
        entry[1] += sw - sw0
    busiest = sorted(per_name.items(), key=lambda kv: -kv[1][1])[:8]
    return {
        "cpu_share": cpu / 1e9 / wall,
        "wakeups_per_s": wakeups / wall,
        "threads": {n: {"cpu_ms_per_s": v[0] / 1e6 / wall, "wakeups_per_s": v[1] / wall}
                    for n, v in busiest},
        "wall": wall,
        "cpu_s": cpu / 1e9,
    }


def light_counts(bus):
    counts = {}
    for path in glob.glob(os.path.join(bus, "*.light")):
        try:
            with open(path) as f:
                counts[os.path.basename(path)] = json.load(f).get("complete", 0)
        except (OSError, ValueError):
            pass
    return counts


class Devsim:
    def __init__(self, build, bus, devices, trace=False):
        env = dict(os.environ, ORVEX_TRACE="1" if trace else "")
        self.proc = subprocess.Popen(
            [os.path.join(build, "bin", "orvex-devsim"), "--bus", bus]
            + sum((["--device", d] for d in devices), []),
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE if trace else subprocess.DEVNULL, text=True, env=env)
        self.first_light = None
        self.armed_at = None
        if trace:
            threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        for line in self.proc.stderr:
            if self.armed_at is not None and self.first_light is None and ", command 18," in line:
                self.first_light = time.monotonic()

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def stop(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def start_app(build, bus, data):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ORVEX_TRACE="")
    env.pop("ORVEX_HEADSET_SIM_PRESENT", None)
    return subprocess.Popen(
        [os.path.join(build, "bin", "orvex"), "--hid-bus", bus, "--data-dir", data, "--hidden"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)


def stop_app(app):
    app.terminate()
    try:
        app.wait(timeout=10)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()


def bare_report_us(build):
    out = subprocess.run(
        [os.path.join(build, "bin", "bench_light_stream"), "--benchmark_filter=BM_BareReport",
         "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    for bench in json.loads(out)["benchmarks"]:
        if "cpu us/report" in bench:
            return bench["cpu us/report"]
    raise RuntimeError("BM_BareReport gave no figure")


def set_light_control(control):
    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=org.orvex.Orvex",
                    "/org/orvex/Orvex", "org.orvex.Orvex1.SetLightControl",
                    f"boolean:{'true' if control else 'false'}"], check=False)


def run_once(build, seconds, bare_us):
    result = {}
    with tempfile.TemporaryDirectory() as work:
        bus = os.path.join(work, "bus")
        data = os.path.join(work, "data")
        os.makedirs(bus)
        os.makedirs(data)

        # Idle with no device (the headset library is told that no headset is there).
        app = start_app(build, bus, data)
        time.sleep(4)
        result["idle"] = sample(app.pid, seconds)

        # Every kind plugged in: streaming from 3.5 s after start on.
        devsim = Devsim(build, bus, KINDS)
        time.sleep(5)
        counts0 = light_counts(bus)
        stream = sample(app.pid, seconds)
        counts1 = light_counts(bus)
        fps = {name.split("-")[1] if "-" in name else name:
               (counts1.get(name, 0) - counts0.get(name, 0)) / stream["wall"]
               for name in counts1}
        reports = sum(fps.get(k, 0) * CHUNKS.get(k, 0) for k in fps)
        stream["fps"] = fps
        stream["cpu_us_per_frame"] = (stream["cpu_s"] * 1e6 / (sum(fps.values()) * stream["wall"])
                                      if sum(fps.values()) else 0)
        stream["cpu_vs_bare"] = (stream["cpu_s"] / stream["wall"] * 1e6 / (reports * bare_us)
                                 if reports else 0)
        result["streaming"] = stream

        set_light_control(False)
        time.sleep(1)
        result["control_off"] = sample(app.pid, seconds)
        set_light_control(True)
        devsim.stop()
        time.sleep(1)

        # Plug to first light frame: the keyboard taken off and put back, five times.
        latencies = []
        probe = Devsim(build, bus, ["keyboard"], trace=True)
        time.sleep(2)
        for _ in range(5):
            probe.send("unplug 0")
            time.sleep(1)
            probe.first_light = None
            probe.armed_at = time.monotonic()
            probe.send("replug 0")
            deadline = time.monotonic() + 5
            while probe.first_light is None and time.monotonic() < deadline:
                time.sleep(0.005)
            if probe.first_light is not None:
                latencies.append((probe.first_light - probe.armed_at) * 1000)
            probe.armed_at = None
            time.sleep(0.5)
        probe.stop()
        result["plug_to_light_ms"] = latencies
        stop_app(app)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--json", help="also write every run's figures here")
    args = parser.parse_args()
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ and shutil.which("dbus-run-session"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)

    bare_us = bare_report_us(args.build)
    runs = [run_once(args.build, args.seconds, bare_us) for _ in range(args.runs)]
    with open("/proc/loadavg") as f:
        load = f.read().split()[:3]

    def figure(values, fmt="{:.2f}"):
        return f"{fmt.format(min(values))} / {fmt.format(statistics.median(values))}"

    print(f"load average during the runs: {' '.join(load)} (2 cores, shared)")
    print(f"bare report (send + receive one 64-byte report): {bare_us:.2f} us CPU")
    rows = [
        ("idle, no device: wake-ups/s", [r["idle"]["wakeups_per_s"] for r in runs], "< 5"),
        ("idle, no device: % of a core", [100 * r["idle"]["cpu_share"] for r in runs], "< 0.1"),
        ("light control off: wake-ups/s", [r["control_off"]["wakeups_per_s"] for r in runs],
         "< 20"),
        ("streaming: CPU vs bare reports", [r["streaming"]["cpu_vs_bare"] for r in runs],
         "<= 1.2"),
        ("streaming: CPU us per frame", [r["streaming"]["cpu_us_per_frame"] for r in runs], "-"),
        ("streaming: wake-ups/s", [r["streaming"]["wakeups_per_s"] for r in runs], "-"),
    ]
    kinds = sorted({k for r in runs for k in r["streaming"]["fps"]})
    for k in kinds:
        rows.append((f"streaming: {k} frames/s", [r["streaming"]["fps"].get(k, 0) for r in runs],
                     ">= 197"))
    lat = [statistics.median(r["plug_to_light_ms"]) for r in runs if r["plug_to_light_ms"]]
    if lat:
        rows.append(("plug to first light frame, ms", lat, "<= 520 (median)"))
    print(f"{'figure (min / median of ' + str(len(runs)) + ' runs)':48} {'value':>20}  goal")
    for name, values, goal in rows:
        print(f"{name:48} {figure(values):>20}  {goal}")
    print("busiest threads while streaming (last run, by wake-ups):")
    for name, v in runs[-1]["streaming"]["threads"].items():
        print(f"  {name:16} {v['wakeups_per_s']:8.1f} wake-ups/s {v['cpu_ms_per_s']:8.2f} ms CPU/s")
    print("threads idle (last run):")
    for name, v in runs[-1]["idle"]["threads"].items():
        print(f"  {name:16} {v['wakeups_per_s']:8.1f} wake-ups/s {v['cpu_ms_per_s']:8.3f} ms CPU/s")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"load": load, "bare_us": bare_us, "runs": runs}, f, indent=1)


if __name__ == "__main__":
    main()
