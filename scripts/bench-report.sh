#!/usr/bin/env bash
# Runs every benchmark and a typical headless session, and writes bench/README.md:
# each figure with its ratio to the limit it is measured against, the time from
# start to the first presented frame and the peak resident memory of the session.
#
#   scripts/bench-report.sh [BUILD_DIR] [OUTPUT]   (defaults: build-bench, bench/README.md)
#
# BUILD_DIR is configured as RelWithDebInfo when it does not exist yet. Set
# BENCH_REPETITIONS (default 3) for more runs of each benchmark; the median is shown.
# BENCH_WEB names the page to weigh and to run in the browser (default build-web/page).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
out=${2:-bench/README.md}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOPTIGRAD_BENCH=ON >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target app_bench memory_bench graph_bench host_bench windows_bench optigrad gradtable

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-report-XXXXXX")
trap 'rm -rf "$work"' EXIT

for b in app memory graph host windows; do
  echo "running ${b}_bench" >&2
  "$dir/bench/${b}_bench" --benchmark_format=json --benchmark_repetitions="${BENCH_REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true >"$work/$b.json"
done

python3 - "$dir" "$work" "$out" <<'PY'
import json, os, platform, statistics, subprocess, sys, tempfile, time

build, work, out = sys.argv[1:4]

def load(name):
    with open(os.path.join(work, name + ".json")) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            medians[b["run_name"]] = b
    return data["context"], medians

def seconds(b):  # CPU time of one iteration in seconds
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["cpu_time"] * scale

def show_time(s):
    for unit, f in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= f:
            return f"{s / f:.3g} {unit}"
    return f"{s / 1e-9:.3g} ns"

rows = []  # (group, benchmark, figure, limit, ratio)

def gradtable_run():
    """gradtable on the benchmarks' long search (about 15 000 rows), 21 runs: the median of
    the processor time the kernel counts for the process, exec to exit (user and system, like
    the benchmarks' CPU time), and the median wall time."""
    command = [os.path.join(build, "gradtable"), "F=x1^2+100*x2^2", "--min", "--start", "1,1,1,1",
               "--eps", "0.1", "--step", "0.0001"]
    cpu, wall = [], []
    for _ in range(21):
        start = time.monotonic()
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall.append(time.monotonic() - start)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            sys.exit(f"gradtable ended with code {proc.returncode}")
        cpu.append(usage.ru_utime + usage.ru_stime)
    return statistics.median(cpu), statistics.median(wall)

ctx, app = load("app")
bare = app["BM_BareSearchLoop"]
shortest = seconds(app["BM_ShortestToChars"])
for name, what in (("BM_FitReal", "FitReal, one call"), ("BM_RealToText", "RealToText, one call")):
    rows.append(("app", what, show_time(seconds(app[name])),
                 f"one shortest std::to_chars of the same value ({show_time(shortest)})",
                 seconds(app[name]) / shortest))
t = app["BM_RunSearchWithTable"]
rows.append(("app", f"RunSearch with its table, {t['rows']:.0f} rows", f"{show_time(seconds(t))} "
             f"({show_time(seconds(t) / t['rows'])} a row)",
             f"the bare loop of the same arithmetic ({show_time(seconds(bare))})", seconds(t) / seconds(bare)))
# What a table of that search cannot beat: the loop plus nine shortest to_chars a row.
limit = seconds(app["BM_BareSearchLoopWithNineToChars"])
limit_text = f"the bare loop and nine shortest std::to_chars a row ({show_time(limit)})"
rows.append(("app", f"RunSearch with its table, {t['rows']:.0f} rows", show_time(seconds(t)), limit_text,
             seconds(t) / limit))
streamed = app["BM_RunSearchWithStreamedTable"]
rows.append(("app", f"the same search with its table streamed as gradtable writes it (UTF-8, in blocks, "
             f"to /dev/null), {streamed['rows']:.0f} rows", show_time(seconds(streamed)), limit_text,
             seconds(streamed) / limit))
gradtable_s, gradtable_wall = gradtable_run()
rows.append(("app", "gradtable, the whole run of that search (exec to exit, table to /dev/null; "
             "the process's CPU time)", f"{show_time(gradtable_s)} (wall {show_time(gradtable_wall)})",
             limit_text, gradtable_s / limit))

fill = seconds(app["BM_PlotFullScreenFill"])
for name, what in (("BM_PlotMapOfLongSearch",
                    "the map of that search at 640x350 with the optimum and its axes (plot window, gradtable --plot)"),
                   ("BM_PlotReplayFrameOfLongSearch", "a replay frame of that map halfway (arrows, --animate)"),
                   ("BM_PlotPassesOfLongSearch", "F by pass of that search at 640x350")):
    b = app[name]
    rows.append(("app", f"{what}, {b['rows']:.0f} rows",
                 f"{show_time(seconds(b))} ({seconds(b) / 0.016 * 100:.0f}% of a 16 ms frame)",
                 f"a full-screen solid fill ({show_time(fill)})", seconds(b) / fill))

_, mem = load("memory")
plain = seconds(mem["BM_PlainCopy"])
for name, what in (("BM_ScreenToXMSAndBack", "112 000-byte screen to XMS and back"),
                   ("BM_ScreenToSwapFileAndBack", "the screen to a swap file and back (rewritten)"),
                   ("BM_UnchangedScreenToSwapFileAndBack", "the unchanged screen to a swap file and back")):
    rows.append(("memory", what, show_time(seconds(mem[name])),
                 f"a plain copy of the 112 000 bytes ({show_time(plain)})", seconds(mem[name]) / plain))
# A round trip is two copies at the least; XMS holds nothing else.
there_and_back = seconds(mem["BM_PlainCopyThereAndBack"])
rows.append(("memory", "112 000-byte screen to XMS and back", show_time(seconds(mem["BM_ScreenToXMSAndBack"])),
             f"a plain copy there and back ({show_time(there_and_back)})",
             seconds(mem["BM_ScreenToXMSAndBack"]) / there_and_back))

_, gr = load("graph")
memset_t = seconds(gr["BM_Memset"])
for name, what, limit in (
        ("BM_FullScreenBar", "full-screen bar, solid", "memset of the 640x350 page"),
        ("BM_FullScreenPatternBar", "full-screen bar, pattern fill", "memset of the 640x350 page"),
        ("BM_BitmapTextPage", "a page of 80x43 8x8 text", "memset of the 640x350 page"),
        ("BM_StrokedTextPage", "a page of stroked (triplex) text", "memset of the 640x350 page"),
        ("BM_FullScreenGetPutImage", "full-screen GetImage + PutImage", "memcpy of the page there and back"),
        ("BM_FullScreenXorImage", "full-screen PutImage, XOR", "memcpy of the page there and back")):
    b = gr[name]
    rows.append(("gdi", what, show_time(seconds(b)), f"{limit} (best times)", b["ratio"]))

_, ho = load("host")
copy8 = seconds(ho["BM_MemcpyFramebuffer"])
copy32 = seconds(ho["BM_MemcpyRgbFrame"])
for name, what in (("BM_PresentFrame", "presenting a frame: index to RGB"),
                   ("BM_PresentFrameWithCursor", "presenting a frame with the cursor composed")):
    rows.append(("platform", what, show_time(seconds(ho[name])),
                 f"memcpy of the framebuffer ({show_time(copy8)}; of the RGB frame {show_time(copy32)}, "
                 f"ratio {seconds(ho[name]) / copy32:.2f})", seconds(ho[name]) / copy8))

window_copy = seconds(ho["BM_MemcpyWindowPicture"])
for name, what in (("BM_ScaleSharpPicture/0", "the sharp picture of a new frame, 1280x960"),
                   ("BM_ScaleSharpPicture/1", "the sharp picture where a moved cursor was and is")):
    t_scale = seconds(ho[name])
    rows.append(("platform", f"{what} ({1 / t_scale:.0f} a second)", show_time(t_scale),
                 f"memcpy of the 1280x960 window picture ({show_time(window_copy)})",
                 t_scale / window_copy))

_, wi = load("windows")
copy = wi["BM_FramebufferCopy"]
copy_rate = copy["pixels_per_s"]
for name, what in (("BM_WinSelectBottomOfTen/512", "WinSelect of the bottom of ten, backgrounds to XMS"),
                   ("BM_WinSelectBottomOfTen/4096", "WinSelect of the bottom of ten, backgrounds in the heap"),
                   ("BM_WinRedrawAllOfTen", "WinRedrawAll of ten windows")):
    b = wi[name]
    rows.append(("windows", what, f"{show_time(seconds(b))}, {b['pixels_per_call'] / 1e6:.2f} M pixels",
                 f"the framebuffer copy per pixel ({copy_rate / 1e9:.1f} G pixels/s)", copy_rate / b["pixels_per_s"]))

# A typical session: F5 with the defaults, the maximum, the table, the results
# submenu with the table of two variables, exit.
SESSION = """key F5
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
key Enter
text к
key Esc
key F3
text 2
key Esc
key Alt+X
text д
"""

def run_session(measure_memory):
    """One session: (ms from the start to the first frame, peak RSS in KB or None)."""
    home = tempfile.mkdtemp(dir=work)
    script = os.path.join(home, "script.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write(SESSION)
    env = dict(os.environ, OPTIGRAD_HOST="headless", OPTIGRAD_MOUSE="0", OPTIGRAD_NET="off",
               OPTIGRAD_HOME=home, OPTIGRAD_SCRIPT=script, OPTIGRAD_TRACE_FIRST_FRAME="1")
    errpath = os.path.join(home, "stderr.txt")
    rsspath = os.path.join(home, "rss.txt")
    command = [os.path.abspath(os.path.join(build, "optigrad"))]
    # GNU time reports the program's own peak: a child of this interpreter would
    # inherit the interpreter's high-water mark through exec.
    if measure_memory:
        command = ["/usr/bin/time", "-f", "%M", "-o", rsspath] + command
    with open(errpath, "w") as err:
        start = time.monotonic_ns()
        code = subprocess.run(command, cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=err).returncode
    if code != 0:
        sys.exit(f"the session ended with code {code}: {open(errpath).read()}")
    first = None
    for line in open(errpath):
        if line.startswith("first frame:") and "monotonic" in line:
            mono_us = int(line.split("monotonic")[1].split()[0])
            first = (mono_us * 1000 - start) / 1e6
    if first is None:
        sys.exit("the session presented no frame")
    rss = int(open(rsspath).read().split()[-1]) if measure_memory else None
    return first, rss

first_ms = statistics.median(run_session(False)[0] for _ in range(15))
rss_kb = max(run_session(True)[1] for _ in range(3))

def xvfb():
    """An X server of our own: (process, display) or None when there is none."""
    try:
        r, w = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24",
                                 "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    except OSError:
        return None
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    os.close(r)
    if not number.strip():
        proc.kill()
        return None
    return proc, ":" + number.decode().strip()

def cpu_seconds(pid):
    """User and system time of a process so far, from /proc."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def window_session():
    """The same session in the real window under Xvfb, typed with xdotool: (peak RSS in KB,
    most threads seen, ms from the start to the first presented frame, per cent of a core
    used while waiting at the menu for ten seconds) or None without Xvfb and xdotool."""
    server = xvfb()
    if not server:
        return None
    proc, display = server
    try:
        home = tempfile.mkdtemp(dir=work)
        rsspath = os.path.join(home, "rss.txt")
        env = dict(os.environ, DISPLAY=display, OPTIGRAD_NET="off", OPTIGRAD_HOME=home,
                   SDL_AUDIODRIVER="dummy", OPTIGRAD_TRACE_FIRST_FRAME="1")
        env.pop("OPTIGRAD_HOST", None)
        errpath = os.path.join(home, "stderr.txt")
        err = open(errpath, "w")
        start = time.monotonic_ns()
        prog = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rsspath,
                                 os.path.abspath(os.path.join(build, "optigrad"))], cwd=home, env=env,
                                stdout=subprocess.DEVNULL, stderr=err)
        def xdo(*args):
            subprocess.run(["timeout", "10", "xdotool", *args], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        xdo("search", "--sync", "--name", "^optigrad", "windowfocus", "--sync")
        def threads():
            try:
                child = subprocess.run(["pgrep", "-P", str(prog.pid)], capture_output=True,
                                       text=True).stdout.split()
                return len(os.listdir(f"/proc/{child[0]}/task")) if child else 0
            except OSError:
                return 0
        def first_frame_ms(errpath, start):
            for _ in range(100):
                for line in open(errpath):
                    if line.startswith("first frame:") and "monotonic" in line:
                        mono_us = int(line.split("monotonic")[1].split()[0])
                        return (mono_us * 1000 - start) / 1e6
                time.sleep(0.05)
            return None
        firsts = [first_frame_ms(errpath, start)]
        # Ten seconds at the menu with nothing to do.
        child = subprocess.run(["pgrep", "-P", str(prog.pid)], capture_output=True,
                               text=True).stdout.split()
        idle = None
        if child:
            time.sleep(1)
            before, t0 = cpu_seconds(child[0]), time.monotonic()
            time.sleep(10)
            idle = 100 * (cpu_seconds(child[0]) - before) / (time.monotonic() - t0)
        most = 0
        for line in SESSION.splitlines():
            verb, _, arg = line.partition(" ")
            time.sleep(0.3)
            most = max(most, threads())
            if verb == "key":
                xdo("key", {"Enter": "Return", "Esc": "Escape", "Alt+X": "alt+x"}.get(arg, arg))
            else:
                xdo("type", arg)
        prog.wait(timeout=30)
        err.close()
        # Four more starts, each ended at its first frame: the figure is their median.
        for n in range(4):
            again = os.path.join(home, f"start{n}.txt")
            with open(again, "w") as out:
                t = time.monotonic_ns()
                started = subprocess.Popen([os.path.abspath(os.path.join(build, "optigrad"))],
                                           cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=out)
                firsts.append(first_frame_ms(again, t))
                started.terminate()  # the program's own end, which removes its swap folder
                try:
                    started.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    started.kill()
                    started.wait()
        measured = [f for f in firsts if f is not None]
        first = statistics.median(measured) if measured else None
        return int(open(rsspath).read().split()[-1]), most, first, idle
    finally:
        proc.terminate()
        proc.wait()

window = window_session()

def gradtable_peak_kb(fmt):
    """GNU time's peak resident memory of gradtable on a search that runs to the table's
    line limit (200 000 lines), its output to /dev/null."""
    rsspath = os.path.join(work, "gradtable-rss.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rsspath, os.path.join(build, "gradtable"),
                    "F=x1", "--max", "--format", fmt], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return int(open(rsspath).read().split()[-1])

row_limit = [(fmt, max(gradtable_peak_kb(fmt) for _ in range(3))) for fmt in ("table", "csv", "json")]

import gzip
PAGE = ("optigrad.html", "optigrad.js", "optigrad.wasm", "optigrad.data")
def page_sizes(web):
    """(file, raw bytes, gzip -9 bytes) of every file of the page, or None when it is not built."""
    if not all(os.path.exists(os.path.join(web, f)) for f in PAGE):
        return None
    sizes = []
    for f in sorted(os.listdir(web)):
        data = open(os.path.join(web, f), "rb").read()
        sizes.append((f, len(data), len(gzip.compress(data, 9, mtime=0))))
    return sizes

web_page = os.environ.get("BENCH_WEB", "build-web/page")  # as scripts/web.sh makes it
page = page_sizes(web_page)

def browser_memory():
    """The browser test's figure: the program's memory after the longest table and its save."""
    if page is None:
        return None
    try:
        r = subprocess.run([sys.executable, "tests/web/browser_test.py", web_page, build,
                            "BrowserTest.test_the_longest_table_is_searched_and_saved_within_48_mib"],
                           capture_output=True, text=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired):
        return None
    for line in r.stderr.splitlines():  # unittest may put its test's name before it
        if "browser: the program's memory" in line and "MiB" in line:
            return float(line.rsplit(":", 1)[1].split()[0])
    return None

browser_mib = browser_memory()

def commit():
    try:
        return subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True,
                              check=True).stdout.strip()
    except Exception:
        return "unknown"

def build_type():
    try:
        for line in open(os.path.join(build, "CMakeCache.txt")):
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "unknown build type"

cpu = platform.processor() or platform.machine()
try:
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
except OSError:
    pass

lines = [
    "# Benchmarks against their limits",
    "",
    "Written by `scripts/bench-report.sh`; do not edit by hand. Each figure is the median of",
    "the benchmark's repetitions (CPU time of one call); the ratio is figure / limit, where the",
    "limit is the plain memory operation or bare loop that the work cannot beat. The graphics",
    "ratios are those graph_bench computes from best wall times in one run. gradtable's whole run",
    "is the median of 21 runs of the process's CPU time as the kernel counts it (user and system,",
    "exec to exit), its median wall time beside it.",
    "",
    f"Commit {commit()}, build `{os.path.basename(os.path.abspath(build))}`, "
    f"{build_type()}, {ctx['num_cpus']} x {cpu}, "
    f"load average {', '.join(f'{x:.1f}' for x in ctx.get('load_avg', []))} at the start.",
    "",
    "| Unit | Benchmark | Figure | Limit | Ratio |",
    "| --- | --- | --- | --- | ---: |",
]
for group, what, figure, limit, ratio in rows:
    lines.append(f"| {group} | {what} | {figure} | {limit} | {ratio:.1f}x |")
lines += [
    "",
    "## A typical session",
    "",
    "The program headless (`OPTIGRAD_HOST=headless`) with the script: F5, the default objective,",
    "point, E and h, the maximum, the table in the viewer, Esc, the results submenu with the",
    "table for two variables, Esc, Alt+X and \"Да\". Fifteen runs for the time, three for the memory.",
    "",
    "| Measure | Figure |",
    "| --- | --- |",
    f"| start (exec) to the first presented frame, median | {first_ms:.1f} ms |",
    f"| peak resident memory, largest of the runs | {rss_kb / 1024:.1f} MB ({rss_kb} KB) |",
    "",
    "The first frame is reported by the program itself when `OPTIGRAD_TRACE_FIRST_FRAME=1`",
    "(the monotonic clock on stderr, taken against a stamp made just before the start); the",
    "peak resident memory is GNU time's maximum resident set size of the program.",
    "",
    "## The same session in the real window",
    "",
    "The program in its SDL window (1280x960) on an Xvfb server of the report's own, the same",
    "keys typed with xdotool 0.3 s apart; the threads are counted before every key. Before the",
    "keys it waits ten seconds at the menu, and the processor time it takes meanwhile is shown.",
    "The first frame is the median of five starts: the session's and four more, each ended by",
    "SIGTERM once its first frame is on the screen.",
    "",
]
if window:
    lines += [
        "| Measure | Figure |",
        "| --- | --- |",
        f"| peak resident memory | {window[0] / 1024:.1f} MB ({window[0]} KB) |",
        f"| threads of the process, most seen | {window[1]} |",
        "| start (exec) to the first presented frame, median of five | "
        + (f"{window[2]:.1f} ms |" if window[2] is not None else "not reported |"),
        "| processor time while it waits at the menu for ten seconds | "
        + (f"{window[3]:.2f} % of a core |" if window[3] is not None else "not measured |"),
    ]
else:
    lines += ["Not measured: Xvfb or xdotool is not installed."]
lines += [
    "",
    "## gradtable at the row limit, and the page",
    "",
    "gradtable on a search that never converges (`F=x1 --max`), which stops at the table's",
    "limit of 200 000 lines, its output to /dev/null: GNU time's peak resident memory, the",
    "largest of three runs. The page is `build-web/page` as `scripts/web.sh` makes it, each file",
    "compressed by gzip -9; the browser's figure is the program's memory (the WebAssembly",
    "memory, which never shrinks once grown) after the same 200 000-line search on the",
    "screen and then to a file with its download, as the browser test measures it.",
    "",
    "| Measure | Figure | Bound |",
    "| --- | --- | --- |",
]
for fmt, kb in row_limit:
    lines.append(f"| gradtable --format {fmt} at the row limit, peak resident memory | "
                 f"{kb / 1024:.1f} MB ({kb} KB) | 40 MB |")
if page:
    for f, raw, packed in page:
        lines.append(f"| {f} | {raw / 1024:.1f} KiB, {packed / 1024:.1f} KiB compressed | |")
    lines.append(f"| the page in all | {sum(p[1] for p in page) / 1024:.1f} KiB, "
                 f"{sum(p[2] for p in page) / 1024:.1f} KiB compressed | 300 KiB compressed |")
else:
    lines.append("| the page | not built (scripts/web.sh) | 300 KiB compressed |")
lines.append("| the browser: the program's memory after the longest table and its save | "
             + (f"{browser_mib:.1f} MiB" if browser_mib is not None else "not measured")
             + " | 48 MiB |")
lines += [
    "",
    "## Regenerating",
    "",
    "```",
    "scripts/bench-report.sh            # build-bench, RelWithDebInfo; writes this file",
    "BENCH_REPETITIONS=5 scripts/bench-report.sh build-bench /tmp/report.md",
    "```",
    "",
    "Profiles of a benchmark: `valgrind --tool=callgrind build-bench/bench/app_bench",
    "--benchmark_filter=RunSearchWithTable --benchmark_min_time=0.01`, then `callgrind_annotate`.",
    "",
]
with open(out, "w", encoding="utf-8") as f:
    f.write("\n".join(lines))
print(f"wrote {out}", file=sys.stderr)
PY
