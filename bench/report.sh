#!/usr/bin/env bash
# Performance report: builds Dormix in release mode (build-bench/), runs every
# benchmark of the project and writes docs/performance.md with each figure,
# its target, the measured value, pass or miss, and the machine it ran on.
#
#   bash bench/report.sh
#
# What runs (each starts its own private services and stops them):
#   bench_alarm_file        load and save of the alarm file, 1000 and 10 000 alarms
#   bench_sound             playback latency and interrupt on a private PulseAudio
#                           and a private PipeWire (pipewire-pulse, WirePlumber)
#   bench_repeat            the ring-until-answered loop on both servers: the gap
#                           between repetitions and Stop to silence
#   bench_app               the main window offscreen: start-up with 1000 alarms,
#                           the write at a change with 1000, SelectNextAlarm over
#                           10 000
#   bench/app/idle-usage.sh the installed program on a private X display:
#                           start-up to window mapped, resident memory, 60 s idle CPU
#                           shown and 60 s hidden in the tray
#   bench/app/startup-compare.sh  this build against the floor of a Qt Widgets
#                           program (bench_floor) side by side, nine rounds each:
#                           start-up to window mapped and memory 10 s after start;
#                           with DORMIX_BENCH_BEFORE=DIR (an install of an earlier
#                           build) that build in the same rounds
#   test_soak (47 s)        five alarms end to end, heard on a sink's monitor:
#                           how late each sound comes after its due time
#   bench_long_run (~10 min) 1000 short alarms in a row on the installed program
#                           (null sink, dunst on a private bus): memory, file
#                           descriptors and bus match rules after the 10th and the
#                           1000th (bench/app/long-run.sh runs it alone)
#
# Not part of CI; takes about fifteen minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
out=docs/performance.md
jobs=2
work="$(mktemp -d /tmp/dormix-report-XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== release build ($build/)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORMIX_TESTS=ON -DDORMIX_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target bench_alarm_file bench_sound bench_repeat bench_app bench_floor bench_mapped dormix \
    test_soak bench_long_run
cmake --install "$build" --prefix "$work/install" >/dev/null

echo "== bench_alarm_file"
"$build/bench/core/bench_alarm_file" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true >"$work/alarm_file.json"
echo "== bench_sound"
"$build/bench/sound/bench_sound" --benchmark_format=json >"$work/sound.json"
echo "== bench_repeat"
"$build/bench/repeat/bench_repeat" --benchmark_format=json >"$work/repeat.json"
echo "== bench_app"
QT_QPA_PLATFORM=offscreen "$build/bench/app/bench_app" --benchmark_format=json \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >"$work/app.json"
echo "== idle-usage.sh: start-up five times, then 60 s idle"
for _ in 1 2 3 4 5; do
    timeout 120 bash bench/app/idle-usage.sh "$work/install" 1 1000 | tee -a "$work/startup.txt"
done
timeout 300 bash bench/app/idle-usage.sh "$work/install" 60 1000 | tee "$work/idle.txt"
echo "== idle-usage.sh: 60 s idle hidden in the tray"
DORMIX_BENCH_HIDDEN=1 timeout 300 bash bench/app/idle-usage.sh "$work/install" 60 1000 |
    tee "$work/idle-hidden.txt"
echo "== startup-compare.sh: this build against the floor${DORMIX_BENCH_BEFORE:+ and $DORMIX_BENCH_BEFORE}"
compare_before=()
[ -z "${DORMIX_BENCH_BEFORE:-}" ] || compare_before=(--before "$DORMIX_BENCH_BEFORE")
timeout 1800 bash bench/app/startup-compare.sh "${compare_before[@]}" \
    "$build/bench/floor/bench_floor" "$work/install" | tee "$work/compare.txt"
echo "== alarm accuracy: five alarms end to end"
DORMIX_SOAK_SECONDS=47 "$build/tests/soak/test_soak" | tee "$work/soak.txt"
echo "== long run: 1000 short alarms in a row"
"$build/bench/app/bench_long_run" | tee "$work/long-run.txt" || true

machine_cpu="$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)"
machine_cores="$(nproc)"
machine_mem="$(awk '/^MemTotal/ {printf "%.1f GB", $2 / 1024 / 1024}' /proc/meminfo)"
machine_os="$(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
dirty="$(git status --porcelain 2>/dev/null | grep -q . && echo ' with local changes' || true)"

export REPORT_CPU="$machine_cpu" REPORT_CORES="$machine_cores" REPORT_MEM="$machine_mem" \
    REPORT_OS="$machine_os" REPORT_SOURCE="commit $commit$dirty"
python3 - "$work" "$out" <<'PY'
import datetime, json, os, re, sys
work, out = sys.argv[1], sys.argv[2]

def bench(name):
    with open(f"{work}/{name}.json") as f:
        return json.load(f)["benchmarks"]

def ms(entry):
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
    return entry["real_time"] * factor

def median(benchmarks, name):
    for b in benchmarks:
        if b["name"] == name + "_median" or (b.get("run_name") == name and b.get("aggregate_name") == "median"):
            return ms(b)
    for b in benchmarks:
        if b["name"] == name:
            return ms(b)
    raise KeyError(name)

def median_cpu(benchmarks, name):
    for b in benchmarks:
        if b["name"] == name + "_median" or (b.get("run_name") == name and b.get("aggregate_name") == "median"):
            return b["cpu_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    raise KeyError(name)

def entry(benchmarks, prefix):
    for b in benchmarks:
        if b["name"].startswith(prefix):
            return b
    raise KeyError(prefix)

rows = []  # (figure, target, measured, ok)
def row(figure, target, measured, ok):
    rows.append((figure, target, measured, "pass" if ok else "**miss**"))

af = bench("alarm_file")
load1k, load10k = median(af, "BM_LoadAlarmFile/1000"), median(af, "BM_LoadAlarmFile/10000")
save1k, save10k = median(af, "BM_SaveAlarmFile/1000"), median(af, "BM_SaveAlarmFile/10000")
row("Load the alarm file, 1000 alarms", "≤ 10 ms", f"{load1k:.2f} ms", load1k <= 10)
row("Save the alarm file, 1000 alarms", "≤ 25 ms", f"{save1k:.2f} ms", save1k <= 25)
row("Load, 10 000 alarms (linear: ≤ 15 × 1000)", f"≤ {15 * load1k:.1f} ms",
    f"{load10k:.2f} ms ({load10k / load1k:.1f} ×)", load10k <= 15 * load1k)
row("Save, 10 000 alarms (linear: ≤ 15 × 1000)", f"≤ {15 * save1k:.1f} ms",
    f"{save10k:.2f} ms ({save10k / save1k:.1f} ×)", save10k <= 15 * save1k)

app = bench("app")
for args, what in (("10000/0", "all enabled"), ("10000/4", "one in four disabled"),
                   ("10000/1", "all disabled")):
    t = median(app, f"BM_SelectNextAlarm/{args}")
    row(f"SelectNextAlarm, 10 000 alarms with rows ({what})", "≤ 20 ms", f"{t:.2f} ms", t <= 20)
write = median(app, "BM_WriteAtChange_1000Alarms")
write_cpu = median_cpu(app, "BM_WriteAtChange_1000Alarms")
row("Write at a change, 1000 alarms (one alarm switched, the alarm file written and flushed)",
    "≤ 10 ms", f"{write:.2f} ms wall, {write_cpu:.2f} ms CPU", write <= 10)
startup = median(app, "BM_StartUpTo_WindowShown_1000Alarms")
row("Start-up to window shown, 1000 alarms (main window offscreen, in process)", "≤ 300 ms",
    f"{startup:.1f} ms", startup <= 300)

idle = open(f"{work}/idle.txt").read()
starts = sorted(int(m) for m in re.findall(r"window mapped: (\d+) ms",
                                            open(f"{work}/startup.txt").read() + idle))
mapped = starts[len(starts) // 2]
rss = float(re.search(r"VmRSS:?\s+([\d.]+) MB", idle).group(1))
hwm = float(re.search(r"VmHWM:?\s+([\d.]+) MB", idle).group(1))
cpu = float(re.search(r"idle: ([\d.]+) %", idle).group(1))
row(f"Start-up to window mapped, 1000 alarms (installed program, Xvfb + openbox + tray; "
    f"median of {len(starts)}, range {starts[0]}–{starts[-1]} ms)",
    "≤ 300 ms", f"{mapped} ms", mapped <= 300)
row("Resident memory after start-up, 1000 alarms (VmRSS; peak VmHWM)", "≤ 60 MB",
    f"{rss:.1f} MB (peak {hwm:.1f} MB)", rss <= 60)
row("CPU while idle, 60 s", "≤ 0.2 % of one core", f"{cpu:.3f} %", cpu <= 0.2)
hidden = float(re.search(r"idle: ([\d.]+) %", open(f"{work}/idle-hidden.txt").read()).group(1))
row("CPU while hidden in the tray, 60 s", "≤ 0.2 % of one core", f"{hidden:.3f} %", hidden <= 0.2)
cmp = open(f"{work}/compare.txt").read()
def median_of(which):
    m = re.search(rf"median {which}\s+([\d.]+) ms\s+([\d.]+) MiB \(of (\d+);", cmp)
    return float(m.group(1)), float(m.group(2)), int(m.group(3))
floor_ms, floor_mib, rounds = median_of("floor")
after_ms, after_mib, _ = median_of("dormix")
row(f"Start-up to window mapped against the floor, 1000 alarms (side by side, median of {rounds} "
    f"each: Dormix {after_ms:.0f} ms, floor {floor_ms:.0f} ms)", "≤ 1.10 × floor",
    f"{after_ms / floor_ms:.2f} ×", after_ms <= 1.1 * floor_ms)
row(f"Resident memory 10 s after start against the floor (Dormix {after_mib:.1f} MiB, "
    f"floor {floor_mib:.1f} MiB)", "≤ floor + 3 MiB", f"{after_mib - floor_mib:+.1f} MiB",
    after_mib <= floor_mib + 3)
if "median before" in cmp:
    before_ms, before_mib, _ = median_of("before")
    row(f"The same against {os.environ['DORMIX_BENCH_BEFORE']} (same run: {before_ms:.0f} ms = "
        f"{before_ms / floor_ms:.2f} × floor, {before_mib:.1f} MiB = {before_mib - floor_mib:+.1f} MiB)",
        "no slower, no larger", f"{after_ms:.0f} ms, {after_mib:.1f} MiB",
        after_ms <= 1.1 * before_ms and after_mib <= before_mib + 0.5)

snd = bench("sound")
servers = (("pulseaudio", "PulseAudio"), ("pipewire", "PipeWire"))
devices = (("default_device", "default device"), ("device_1", "device 1"))
for server, name in servers:
    for cap, what in devices:
        b = entry(snd, f"Latency/{server}_{cap}")
        first = b["first_sample_ms_max"]
        row(f"Playback on {name}: call to first sample, {what} (max of 15; median {b['first_sample_ms_median']:.0f} ms)",
            "≤ 100 ms", f"{first:.0f} ms", first <= 100)
    for cap, what in devices:
        b = entry(snd, f"Latency/{server}_{cap}")
        ret = b["return_after_end_ms_max"]
        row(f"Playback on {name}: return after the last sample, {what} (max of 15; median {b['return_after_end_ms_median']:.0f} ms)",
            "≤ 150 ms", f"{ret:.0f} ms", ret <= 150)
    b = entry(snd, f"Interrupt/{server}")
    ret = b["return_after_signal_ms_max"]
    silent = b["silent_after_signal_ms_max"]
    row(f"Playback on {name}: InterruptPlayback from a signal handler to return / to silence (max of 10)",
        "≤ 100 ms", f"{ret:.0f} ms / {max(silent, 0):.0f} ms", ret <= 100 and silent <= 100)
mem = entry(snd, "StreamingMemory")
row("Playback memory: 5 s of 8-channel 192 kHz float (30 MB decoded)", "streamed, not decoded whole",
    f"peak RSS +{mem['peak_rss_growth_kB'] / 1024:.1f} MB", mem["peak_rss_growth_kB"] < 15 * 1024)

rep = bench("repeat")
for server, name in servers:
    gap = entry(rep, f"Gap/{server}")
    stop = entry(rep, f"StopToSilence/{server}")
    row(f"Ring until answered on {name}: silence the loop adds between two repetitions "
        f"(median of {gap['gaps']:.0f}; max {gap['added_gap_ms_max']:.1f} ms)", "≤ 50 ms",
        f"{gap['added_gap_ms_median']:.1f} ms", gap["added_gap_ms_median"] <= 50)
    row(f"Ring until answered on {name}: Stop during a repetition to silence "
        f"(max of 10; median {stop['silent_after_stop_ms_median']:.0f} ms)", "≤ 100 ms",
        f"{max(stop['silent_after_stop_ms_max'], 0):.0f} ms", stop["silent_after_stop_ms_max"] <= 100)

soak = open(f"{work}/soak.txt").read()
late = [float(m) / 1000 for m in re.findall(r"SOAK alarm \d+ due_late_ms=(-?\d+)", soak)]
length = [float(m) / 1000 for m in re.findall(r"length_ms=(\d+)", soak)]
passed = "[  PASSED  ] 1 test" in soak
if late:
    row("Alarm accuracy: first alarm after start-up", "4–5 s after due (by design)",
        f"{late[0]:.2f} s", 3.8 <= late[0] <= 5.5)
    for i in range(1, len(late)):
        # The timer's rules: the second alarm inherits the first one's lateness
        # plus its sound; from then on the five-second rhythm is kept.
        expected = late[0] + length[0] if i == 1 else late[i - 1]
        row(f"Alarm accuracy: alarm {i + 1} (due 8 s after alarm {i})",
            f"{expected:.2f} s ± 1 s (previous lateness{' + its sound' if i == 1 else ''})",
            f"{late[i]:.2f} s", abs(late[i] - expected) <= 1.0)
    row("Alarm accuracy: every alarm heard once (soak test passed)", "5 of 5",
        f"{len(late)} of 5{'' if passed else ', test failed'}", passed and len(late) == 5)
else:
    row("Alarm accuracy", "5 alarms heard", "no sound measured", False)

run = open(f"{work}/long-run.txt").read()
grown = re.search(r"VmRSS from alarm 10 to alarm (\d+): ([+-]\d+) kB", run)
fds = re.search(r"fds: (\d+) -> (\d+); match rules: (\d+) -> (\d+)", run)
heard = re.search(r"notifications received: (\d+) of (\d+); .* (\d+) in all", run)
if grown and fds and heard:
    n, kb = int(grown.group(1)), int(grown.group(2))
    rung = f"{heard.group(1)} notifications, {heard.group(3)} tones heard"
    row(f"Long run: resident memory after alarm {n} against after alarm 10 (installed program, "
        f"0.1 s alarms in a row on a null sink, dunst; {rung})", "≤ +1 MiB",
        f"{kb:+d} kB", kb <= 1024 and heard.group(1) == heard.group(2))
    row(f"Long run: file descriptors and bus match rules after alarm {n} against after alarm 10",
        "none left behind", f"fds {fds.group(1)} → {fds.group(2)}, match rules {fds.group(3)} → "
        f"{fds.group(4)}", "flat: yes" in run)
else:
    row("Long run: 1000 alarms in a row", "all rung", "did not finish", False)

misses = [r for r in rows if r[3] != "pass"]
with open(out, "w") as f:
    w = f.write
    w("# Performance\n\n")
    w("Generated by `bench/report.sh` (release build, `build-bench/`); do not edit by hand.\n\n")
    env = os.environ
    w(f"- Machine: {env['REPORT_CPU']}, {env['REPORT_CORES']} cores, {env['REPORT_MEM']} memory\n")
    w(f"- System: {env['REPORT_OS']}\n")
    w(f"- Source: {env['REPORT_SOURCE']}, {datetime.date.today().isoformat()}\n")
    w("- Times are medians of five repetitions unless stated; the machine is shared, so single\n"
      "  figures can be noisy.\n\n")
    w("| Figure | Target | Measured | Result |\n|---|---|---|---|\n")
    for r in rows:
        w("| " + " | ".join(r) + " |\n")
    w("\n## How each figure is measured\n\n")
    w("- Alarm file: `bench_alarm_file` loads and saves files of 1000 and 10 000 alarms through the\n"
      "  real profile-file layer on a real disk (save includes the flush to disk, whose cost grows\n"
      "  with the bytes written, 0.34 MB against 3.4 MB, and varies on a shared disk). \"Linear\"\n"
      "  allows each alarm of the 10 000 to cost up to 1.5 times what one of the 1000 costs: it\n"
      "  tells linear growth (10 ×) from quadratic (100 ×), not noise from noise.\n")
    w("- `SelectNextAlarm`: `bench_app`, the real main window offscreen with 10 000 alarms and\n"
      "  their list rows; disabled alarms have their rows rewritten at every pass.\n")
    w("- Write at a change: `bench_app` switches one alarm of 1000 and writes the alarm file as a\n"
      "  change does (the whole file to a temporary file, flushed to disk, renamed); wall and CPU\n"
      "  time of one write. `bench/app/write-at-change.sh [ROUNDS]` runs it alone.\n")
    w("- Start-up: `bench_app` builds the main window from a settings file and 1000 alarms and\n"
      "  shows it (first layout and paint); `bench/app/idle-usage.sh` times the installed program\n"
      "  from exec to its window being mapped on Xvfb with openbox and a tray, then samples its\n"
      "  memory and its CPU over 60 s of idling.\n")
    w("- Against the floor: `bench/app/startup-compare.sh` starts `bench_floor` (bench/floor: a\n"
      "  bare Qt Widgets program with a main window, a 1000-row check-box list, a tray icon and a\n"
      "  one-second status-bar clock, the least a start of Dormix must do) and the installed\n"
      "  program with 1000 alarms in turn, nine rounds, on one private Xvfb with trayer as the\n"
      "  notification area, no window manager and a private session bus. `bench_mapped` forks\n"
      "  each, times it to the map of its main window (an X event, no polling) and reads its\n"
      "  VmRSS 10 s after the fork. The ratios compare medians of the same run.\n")
    w("- Playback: `bench_sound` plays a 0.5 s tone on a private PulseAudio server and on a\n"
      "  private PipeWire with its PulseAudio service and WirePlumber, and finds it on the null\n"
      "  sink's monitor: from the call to the first audible sample, and from the last audible\n"
      "  sample to the call's return. The monitor's frames are timed from the idle stretch\n"
      "  before the call, so a first sample due within a few milliseconds of the call can come\n"
      "  out slightly negative. The interrupt: a SIGALRM handler calls `InterruptPlayback` 0.4 s\n"
      "  into a 3 s tone; from the handler to the call's return, and to the last audible sample\n"
      "  (0 when none came after the handler).\n")
    w("- Alarm accuracy: `test_soak` with `DORMIX_SOAK_SECONDS=47`: the installed program on\n"
      "  Xvfb with a tray, five alarms due 8 s apart, a 0.3 s tone each, heard on the sink's\n"
      "  monitor; the lateness is from each alarm's due time to its first audible sample. The\n"
      "  full soak (`ctest -L soak`, 600 s, 74 alarms) checks the same rules for ten minutes and\n"
      "  that the resident memory stays flat.\n")
    w("- Long run: `bench_long_run` (`bench/app/long-run.sh`) rings 1000 alarms of a 0.1 s tone on\n"
      "  the installed program (Xvfb, openbox, trayer, a private PulseAudio null sink, dunst on a\n"
      "  private session bus started with no other service): ten due at one second, the others\n"
      "  two a second from 30 s later; nobody presses Stop. A ring counts when dunst has received\n"
      "  its notification and shows none; the sink's monitor is recorded throughout and its tones\n"
      "  counted. Once the 10th has rung and again after the last, with the program at rest, it\n"
      "  reads VmRSS, /proc/PID/fd by kind, and the match rules of the program's bus connections\n"
      "  as the bus reports them (`org.freedesktop.DBus.Debug.Stats.GetAllMatchRules`).\n")
    w("\n## Alarm timing, explained\n\n")
    w("The alarm timer counts whole seconds. At start-up its first tick comes after 5 s and\n"
      "counts the distance to the first alarm from the start-up moment, so the first alarm after\n"
      "start-up sounds 4 to 5 s after its due time, as designed. No due alarm is skipped: when a\n"
      "sound ends, every enabled alarm that fell due since the due time of the alarm the tick was\n"
      "armed for (up to the tick, or while the sounds played), and every alarm due at the same\n"
      "second as one just played, plays at once, one after another in order of due time (the\n"
      "upper row first for equal times), each once. Each played alarm moves on to its next day,\n"
      "also when its sound ended before its due time, and the window and the status-bar clock\n"
      "redraw between two sounds. After the last sound the distance to the next alarm is counted\n"
      "from the due time of the alarm played last, and a changed period restarts the countdown\n"
      "only when it is set, after the sound has ended: so an alarm whose distance from the\n"
      "previous one differs from the period in force sounds late by the previous alarm's lateness\n"
      "plus the previous sounds' length, and an alarm at the same distance keeps the timer's\n"
      "rhythm and the previous lateness. The lateness of the first alarm after start-up is\n"
      "therefore carried on to later alarms of the run (it grows by the sounds' length whenever\n"
      "the distance between alarms changes) until a list change, a step of the wall clock or a\n"
      "change of the time zone arms the timer measured from now (the armed alarm plays at once\n"
      "when such a change passed its time), or a tick comes more than a minute late (the machine\n"
      "slept), when the timer measures from now again and of what fell due before that tick only\n"
      "the alarm it was armed for and those at its second are played. Alarms closer together than\n"
      "the carried lateness plus a sound therefore sound back to back, each once, rather than\n"
      "being moved on unplayed; the soak spaces its alarms 8 s apart so that each is heard on its\n"
      "own and its lateness can be checked against these rules, as the rows above do.\n")
    if misses:
        w("\n## Misses\n\n")
        for r in misses:
            w(f"- {r[0]}: measured {r[2]}, target {r[1]}.\n")
print(f"wrote {out}: {len(rows)} figures, {len(misses)} missed")
PY
