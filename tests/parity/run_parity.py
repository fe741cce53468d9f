#!/usr/bin/env python3
"""The real program's kernel calls against the emulated board's call log.

The real oled_demo (linked with kernel_linux) runs in a private mount
namespace on a stand-in sysfs GPIO tree and a stand-in /dev/spidev0.0, all
plain files on tmpfs (stand_in_tree.sh), first under strace for the panel
start-up, interrupted with SIGINT once its last start-up byte has gone out,
then the whole demonstration without strace. The start-up's pin writes,
transfers, sleeps and spidev requests, read from the strace log, must be
the sequence the panel protocol gives (worked out below from the start-up
programme, not from the code) and the sequence the emulated board logs for
the same start-up.

Usage: run_parity.py OLED_DEMO OLED_DEMO_SIM SCRATCH_DIR
Exit status 0: passed; 1: failed; 77: skipped (not root, or no unshare or
strace, or the kernel refuses a mount namespace or tracing).
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))

GPIO = "/sys/class/gpio/"
SPIDEV = "/dev/spidev0.0"
PINS = (8, 24, 25, 26)  # BCM numbers; sysfs numbers them alike here
HANDLER_LINE = b"\r\nHandler:exit\r\n"

# The start-up's bytes: 21 commands with 26 parameters, the clear (two
# windows of two parameters each, Write RAM, 128 x 128 pixels of two data
# bytes) and display on.
INIT_PARAMETER_COUNTS = [1, 1, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 3, 1, 1, 1, 0]
STARTUP_TRANSFERS = 21 + 26 + 7 + 128 * 128 * 2 + 1  # 32823
SIGINT_AT_MS = 1140  # virtual: 1000 ms of reset pulse + 32823 x 4 us, then the 20 ms pause

TRACED_CALLS = "openat,open,write,read,close,ioctl,nanosleep,clock_nanosleep"
TRACED_DEADLINE_S = 480
FULL_RUN_DEADLINE_S = 180

# spidev request codes by the names strace and the emulator print.
SPI_REQUESTS = {
    "SPI_IOC_WR_MODE": 0x40016B01,
    "SPI_IOC_RD_MODE": 0x80016B01,
    "SPI_IOC_WR_LSB_FIRST": 0x40016B02,
    "SPI_IOC_RD_LSB_FIRST": 0x80016B02,
    "SPI_IOC_WR_BITS_PER_WORD": 0x40016B03,
    "SPI_IOC_RD_BITS_PER_WORD": 0x80016B03,
    "SPI_IOC_WR_MAX_SPEED_HZ": 0x40046B04,
    "SPI_IOC_RD_MAX_SPEED_HZ": 0x80046B04,
    "SPI_IOC_WR_MODE32": 0x40046B05,
    "SPI_IOC_RD_MODE32": 0x80046B05,
}
SPI_MESSAGE_1 = 0x40206B00
TRANSFER_RECORD_SIZE = 32
WR_MAX_SPEED = SPI_REQUESTS["SPI_IOC_WR_MAX_SPEED_HZ"]
RD_MAX_SPEED = SPI_REQUESTS["SPI_IOC_RD_MAX_SPEED_HZ"]
IOC_DIRS = {"_IOC_NONE": 0, "_IOC_WRITE": 1, "_IOC_READ": 2}


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, message):
        if not ok:
            self.items.append(message)
        return ok


# --- decoding -----------------------------------------------------------


def request_code(text):
    """The request code of an ioctl request as strace or the emulator print it."""
    text = text.strip()
    if text in SPI_REQUESTS:
        return SPI_REQUESTS[text]
    m = re.fullmatch(r"SPI_IOC_MESSAGE\((\d+)\)", text)
    if m:
        # The emulator prints the number of records; strace 6 prints the
        # request's size in bytes, a multiple of the 32-byte record.
        n = int(m.group(1))
        size = n if n % TRANSFER_RECORD_SIZE == 0 else n * TRANSFER_RECORD_SIZE
        return 1 << 30 | size << 16 | 0x6B << 8
    m = re.fullmatch(r"_IOC\(([_A-Z|]+), (0x[0-9a-f]+|\d+), (0x[0-9a-f]+|\d+), (0x[0-9a-f]+|\d+)\)", text)
    if m:
        direction = 0
        for part in m.group(1).split("|"):
            direction |= IOC_DIRS.get(part, 0)
        kind, number, size = (int(g, 0) for g in m.groups()[1:])
        return direction << 30 | size << 16 | kind << 8 | number
    if re.fullmatch(r"0x[0-9a-f]+|\d+", text):
        return int(text, 0)
    return None


def unescape(text):
    """The bytes of a C-style quoted string body (strace's and the emulator's)."""
    out = bytearray()
    simple = {"n": 10, "r": 13, "t": 9, "v": 11, "f": 12, "a": 7, "b": 8, '"': 34, "\\": 92}
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            out.append(int(text[i + 2 : i + 4], 16))
            i += 4
        elif nxt in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1 :])
            out.append(int(m.group(0), 8))
            i += 1 + len(m.group(0))
        else:
            out.append(simple[nxt])
            i += 2
    return bytes(out)


def shown(data):
    return "".join(chr(b) if 0x21 <= b < 0x7F and b != 0x5C else "\\x%02x" % b for b in data)


def relevant(path):
    return path.startswith(GPIO) or path == SPIDEV


def access_mode(flags):
    """Open flags as one normalised word: the access mode and any other flag
    but O_LARGEFILE, which glibc adds on 32-bit systems."""
    words = [w for w in flags.split("|") if w and w != "O_LARGEFILE"]
    return "|".join(w[2:] if w.startswith("O_") else w for w in words)


class Step:
    """One kernel call reduced to what both boards must agree on."""

    def __init__(self, token, result=None, error=None):
        self.token = token
        self.result = result
        self.error = error

    def __repr__(self):
        return self.token


def pin_or_device_token(op, path, detail=""):
    return f"{op} {path}" + (f" {detail}" if detail else "")


STRACE_LINE = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+|\?)(?: (E\w+))?(?: \(.*\))?$")
STRACE_SIGNAL = re.compile(r"^(\d+) +--- (SIG\w+) ")
QUOTED = r'"((?:[^"\\]|\\.)*)"'


def ioctl_args(args):
    """fd, request text and argument of an ioctl's arguments as strace prints them."""
    fd, rest = args.split(", ", 1)
    if rest.startswith("_IOC("):
        end = rest.index(")") + 1
        return int(fd), rest[:end], rest[end + 2 :]
    request, _, arg = rest.partition(", ")
    return int(fd), request, arg


def parse_strace(path):
    """Steps of the traced program (its pid from the first line), the index
    of the step at which SIGINT arrived (or None), and lines not understood."""
    steps, odd = [], []
    fds = {}
    pid = None
    signal_at = None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            sig = STRACE_SIGNAL.match(line)
            if sig:
                if sig.group(2) == "SIGINT" and signal_at is None:
                    signal_at = len(steps)
                continue
            m = STRACE_LINE.match(line)
            if not m:
                odd.append(line)
                continue
            line_pid, call, args, result, error = m.groups()
            if pid is None:
                pid = line_pid
            if line_pid != pid:
                odd.append(line)
                continue
            result = int(result) if result != "?" else None
            step = None
            if call in ("openat", "open"):
                om = re.fullmatch((r"AT_FDCWD, " if call == "openat" else "") + QUOTED + r", ([A-Z_|0-9]+)(?:, 0\d*)?", args)
                if om:
                    p = unescape(om.group(1)).decode("latin-1")
                    if relevant(p):
                        step = Step(pin_or_device_token("O", p, access_mode(om.group(2))), result, error)
                        if result is not None and result >= 0:
                            fds[result] = p
                elif '"' + GPIO in args or '"' + SPIDEV in args:
                    odd.append(line)
            elif call == "write":
                wm = re.fullmatch(r"(\d+), " + QUOTED + r"(\.\.\.)?, (\d+)", args)
                if wm and int(wm.group(1)) in fds:
                    data = unescape(wm.group(2))
                    if wm.group(3) or len(data) != int(wm.group(4)):
                        odd.append(line)
                    step = Step(pin_or_device_token("W", fds[int(wm.group(1))], shown(data)), result, error)
            elif call == "read":
                fd = int(args.split(",", 1)[0])
                if fd in fds:
                    step = Step(pin_or_device_token("R", fds[fd]), result, error)
            elif call == "close":
                fd = int(args)
                if fd in fds:
                    step = Step(pin_or_device_token("C", fds.pop(fd)), result, error)
            elif call == "ioctl":
                fd, request, _ = ioctl_args(args)
                if fd in fds:
                    code = request_code(request)
                    if code is None:
                        odd.append(line)
                        code = 0
                    token = "T" if code == SPI_MESSAGE_1 else "I %x" % code
                    step = Step(token, result, error)
            elif call in ("clock_nanosleep", "nanosleep"):
                sm = re.fullmatch(
                    (r"CLOCK_REALTIME, 0, " if call == "clock_nanosleep" else "")
                    + r"\{tv_sec=(\d+), tv_nsec=(\d+)\}, .*",
                    args,
                )
                if sm:
                    us = (int(sm.group(1)) * 1_000_000_000 + int(sm.group(2))) / 1000
                    step = Step("S %gus" % us, result, error)
                else:
                    step = Step(f"S? {call}({args})", result, error)
            if step is not None:
                steps.append(step)
    return pid, steps, signal_at, odd


SIM_LINE = re.compile(r'^(\d+\.\d+) (\w+)\((.*)\)(?: tx "((?:[^"\\]|\\.)*)")? = (-?\d+)(?: (E\w+))?$')


def parse_sim_log(path):
    """Steps of the emulated board's call log, and lines not understood."""
    steps, odd = [], []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            m = SIM_LINE.match(line)
            if not m:
                odd.append(line)
                continue
            _, call, args, tx, result, error = m.groups()
            result = int(result)
            on = re.match(r"(-?\d+) <(.*?)>(?:, (.*))?$", args)
            if call == "open":
                om = re.fullmatch(QUOTED + r", (O_\w+)", args)
                steps.append(Step(pin_or_device_token("O", unescape(om.group(1)).decode("latin-1"), access_mode(om.group(2))), result, error))
            elif call == "write":
                wm = re.fullmatch(r"-?\d+ <(.*?)>, " + QUOTED, args)
                steps.append(Step(pin_or_device_token("W", wm.group(1), shown(unescape(wm.group(2)))), result, error))
            elif call == "read":
                steps.append(Step(pin_or_device_token("R", on.group(2)), result, error))
            elif call == "close":
                steps.append(Step(pin_or_device_token("C", on.group(2)), result, error))
            elif call == "ioctl":
                request, _, value = on.group(3).rpartition(", ")
                code = request_code(request)
                if code == SPI_MESSAGE_1:
                    step = Step("T", result, error)
                    step.length = int(value, 0)
                    step.tx = unescape(tx or "")
                    steps.append(step)
                else:
                    steps.append(Step("I %x" % (code if code is not None else 0), result, error))
            elif call == "usleep":
                steps.append(Step("S %gus" % int(args), result, error))
            else:
                odd.append(line)
    return steps, odd


# --- the start-up as the panel protocol gives it ------------------------


def expected_startup():
    """The start-up's steps on the stand-in, where every spidev request fails."""
    steps = []

    def file_write(path, text):
        steps.extend([f"O {path} WRONLY", f"W {path} {text}", f"C {path}"])

    def pin(bcm, level):
        file_write(f"{GPIO}gpio{bcm}/value", str(level))

    for bcm in (26, 25, 24, 8):
        file_write(GPIO + "export", str(bcm))
        file_write(f"{GPIO}gpio{bcm}/direction", "out")
    pin(25, 1)  # reset released
    pin(24, 1)  # data
    pin(8, 1)  # chip select released
    steps.append(f"O {SPIDEV} RDWR")
    steps += ["I 40016b03", "I 80016b03"]  # word size, written and read back
    steps += ["I 40016b01"] * 3  # mode, chip select, bit order LSB first
    steps += ["I 40046b04"]  # speed: refused here, so not read back
    steps += ["I 40016b01"]  # bit order MSB first
    pin(8, 0)
    pin(25, 0)
    steps += ["S 1000us"] * 500
    pin(25, 1)
    steps += ["S 1000us"] * 500

    def byte(dc):
        pin(8, 0)
        pin(24, dc)
        steps.append("T")
        pin(8, 1)

    for count in INIT_PARAMETER_COUNTS:
        byte(0)
        for _ in range(count):
            byte(1)
    for _ in range(2):  # column window, row window
        byte(0)
        byte(1)
        byte(1)
    byte(0)  # Write RAM
    for _ in range(128 * 128 * 2):
        byte(1)
    byte(0)  # display on
    return steps[: len(steps) - steps[::-1].index("T")]  # through its transfer


def through_last_startup_transfer(steps):
    """The steps up to and including the start-up's last transfer."""
    seen = 0
    for i, step in enumerate(steps):
        if step.token == "T":
            seen += 1
            if seen == STARTUP_TRANSFERS:
                return steps[: i + 1]
    return steps


def first_difference(name_a, a, name_b, b):
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else "(end)"
        y = b[i] if i < len(b) else "(end)"
        if x != y:
            lo = max(0, i - 4)
            context = "\n".join(
                "  %7d  %-44s %s" % (j, a[j] if j < len(a) else "(end)", b[j] if j < len(b) else "(end)")
                for j in range(lo, min(i + 5, max(len(a), len(b))))
            )
            return (
                f"{name_a} ({len(a)} steps) and {name_b} ({len(b)} steps) differ first at step {i}:\n"
                f"  {'step':>7}  {name_a:<44} {name_b}\n{context}"
            )
    return None


# --- the real program, inside the namespace -----------------------------


def count_transfers(text):
    n = 0
    for m in re.finditer(r"^\d+ +ioctl\((\d+), ([^\n]*)\) += ", text, re.M):
        _, request, _ = ioctl_args(m.group(1) + ", " + m.group(2))
        if request_code(request) == SPI_MESSAGE_1:
            n += 1
    return n


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def stop(proc, tracee):
    """Ends a run that overstayed: the traced program first, since a killed
    strace would leave it running on untraced."""
    if tracee is not None and parent_of(tracee) == proc.pid:
        os.kill(tracee, signal.SIGKILL)
    proc.kill()
    proc.wait()


def run_traced(demo, scratch):
    """The start-up under strace, then SIGINT to the traced program."""
    trace = os.path.join(scratch, "strace.txt")
    env = dict(os.environ)
    # LeakSanitizer cannot stop a traced process to scan it; in a sanitizer
    # build its exit-time scan would fail the traced run.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    command = ["strace", "-f", "-qq", "-e", "trace=" + TRACED_CALLS, "-o", trace, demo]
    with open(os.path.join(scratch, "traced.stdout"), "wb") as out, \
            open(os.path.join(scratch, "traced.stderr"), "wb") as err:
        strace = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
    pid = None
    seen = 0
    offset = 0
    deadline = time.monotonic() + TRACED_DEADLINE_S
    while strace.poll() is None and seen < STARTUP_TRANSFERS and time.monotonic() < deadline:
        time.sleep(0.1)
        try:
            with open(trace, "rb") as f:
                f.seek(offset)
                chunk = f.read()
        except FileNotFoundError:
            continue
        complete = chunk[: chunk.rfind(b"\n") + 1]
        offset += len(complete)
        text = complete.decode("latin-1")
        if pid is None and text:
            pid = int(text.split(None, 1)[0])
        seen += count_transfers(text)
    report = {"transfers_seen": seen, "pid": pid, "signalled": False, "timed_out": False}
    if strace.poll() is None and seen >= STARTUP_TRANSFERS and parent_of(pid) == strace.pid:
        os.kill(pid, signal.SIGINT)
        report["signalled"] = True
        try:
            strace.wait(timeout=60)
        except subprocess.TimeoutExpired:
            report["timed_out"] = True
    if strace.poll() is None:
        stop(strace, pid)
    report["status"] = strace.returncode
    return report


def run_full(demo, scratch):
    """The whole demonstration, without strace, on a fresh stand-in tree."""
    for bcm in PINS:
        for name in ("direction", "value"):
            open(f"{GPIO}gpio{bcm}/{name}", "wb").close()
    report = {"timed_out": False}
    started = time.monotonic()
    with open(os.path.join(scratch, "full.stdout"), "wb") as out, \
            open(os.path.join(scratch, "full.stderr"), "wb") as err:
        proc = subprocess.Popen([demo], stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    try:
        proc.wait(timeout=FULL_RUN_DEADLINE_S)
    except subprocess.TimeoutExpired:
        report["timed_out"] = True
        stop(proc, None)
    report["status"] = proc.returncode
    report["seconds"] = round(time.monotonic() - started, 1)
    tree = {}
    for bcm in PINS:
        for name in ("direction", "value"):
            with open(f"{GPIO}gpio{bcm}/{name}", "rb") as f:
                tree[f"{GPIO}gpio{bcm}/{name}"] = f.read().decode("latin-1")
    report["tree"] = tree
    return report


def inside(demo, scratch):
    for path in [GPIO + "export", GPIO + "gpio8/value", SPIDEV]:
        if not os.path.isfile(path):
            print(f"FAIL: stand-in {path} is not in place")
            return 1
    results = {"traced": run_traced(demo, scratch), "full": run_full(demo, scratch)}
    with open(os.path.join(scratch, "real.json"), "w") as f:
        json.dump(results, f, indent=1)
    return 0


# --- the test -----------------------------------------------------------


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def skip(reason):
    print(f"skipped: needs root, unshare and strace ({reason})")
    return SKIP


def main(argv):
    if len(argv) == 3 and argv[0] == "--inside":
        return inside(argv[1], argv[2])
    if len(argv) != 3:
        print(__doc__)
        return 2
    demo, demo_sim, scratch = (os.path.abspath(a) for a in argv)

    if os.geteuid() != 0:
        return skip("not root")
    for tool in ("unshare", "strace"):
        if shutil.which(tool) is None:
            return skip(f"{tool} is not installed")
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        return skip("unshare -m refused: " + probe.stderr.decode(errors="replace").strip())
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True)
    if probe.returncode != 0:
        return skip("strace cannot trace: " + probe.stderr.decode(errors="replace").strip())

    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    failures = Failures()

    # The emulated board, for the same start-up: GPIO 8 free, like the stand-in.
    sim_log = os.path.join(scratch, "sim.log")
    env = dict(os.environ, OLED_SIM_SPEED="fast", OLED_SIM_BOARD="free-cs", OLED_SIM_LIVE="off",
               OLED_SIM_SIGINT_AT=str(SIGINT_AT_MS), OLED_SIM_LOG=sim_log)
    sim = subprocess.run([demo_sim], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    failures.check(sim.returncode == 0 and sim.stdout == HANDLER_LINE,
                   f"emulated start-up: status {sim.returncode}, stdout {sim.stdout!r}, stderr {sim.stderr!r}")

    # The real program on the stand-in tree.
    inner = subprocess.run(["bash", os.path.join(HERE, "stand_in_tree.sh"), sys.executable,
                            os.path.abspath(__file__), "--inside", demo, scratch])
    if inner.returncode != 0:
        print(f"FAIL: the run in the stand-in tree ended with status {inner.returncode}")
        return 1
    with open(os.path.join(scratch, "real.json")) as f:
        real = json.load(f)

    traced = real["traced"]
    traced_out = read_bytes(os.path.join(scratch, "traced.stdout"))
    traced_err = read_bytes(os.path.join(scratch, "traced.stderr"))
    if not failures.check(traced["signalled"],
                          f"traced start-up: {traced['transfers_seen']} of {STARTUP_TRANSFERS} transfers "
                          f"seen, no SIGINT sent (status {traced['status']}, stderr {traced_err!r})"):
        return report(failures)
    failures.check(traced["status"] == 0 and not traced["timed_out"],
                   f"traced start-up: exit status {traced['status']} after SIGINT (0 expected)")
    failures.check(traced_out == HANDLER_LINE, f"traced start-up: printed {traced_out!r}, expected {HANDLER_LINE!r}")
    failures.check(traced_err == b"", f"traced start-up: standard error {traced_err!r}")

    pid, real_steps, signal_at, odd = parse_strace(os.path.join(scratch, "strace.txt"))
    failures.check(not odd, "strace lines not understood:\n  " + "\n  ".join(odd[:10]))
    failures.check(pid == str(traced["pid"]), f"strace log of pid {pid}, SIGINT sent to {traced['pid']}")
    startup = through_last_startup_transfer(real_steps)
    tokens = [s.token for s in startup]
    failures.check(tokens.count("T") == STARTUP_TRANSFERS,
                   f"real start-up: {tokens.count('T')} transfers, {STARTUP_TRANSFERS} expected")
    failures.check(signal_at is not None and signal_at >= len(startup),
                   f"SIGINT reached the program at step {signal_at}, before its start-up ended ({len(startup)} steps)")

    # Against the protocol, worked out by hand.
    diff = first_difference("expected", expected_startup(), "real", tokens)
    failures.check(diff is None, f"real start-up against the panel protocol: {diff}")

    # Every spidev request fails on the plain file, and the program goes on.
    refused = [s for s in startup if s.token.startswith(("I ", "T"))]
    wrong = [(s.token, s.result, s.error) for s in refused if (s.result, s.error) != (-1, "ENOTTY")]
    failures.check(not wrong, f"spidev requests not failing with ENOTTY: {wrong[:5]}")
    file_calls = [s for s in startup if not s.token.startswith(("I ", "T", "S"))]
    bad = [(s.token, s.result, s.error) for s in file_calls if s.result is None or s.result < 0]
    failures.check(not bad, f"stand-in file calls that failed: {bad[:5]}")
    sleeps = [s for s in startup if s.token.startswith("S")]
    failures.check(len(sleeps) == 1000 and all(s.token == "S 1000us" and s.result == 0 for s in sleeps),
                   f"real start-up: {len(sleeps)} sleeps, expected 1000 of 1 ms each")

    # The interrupt exit: the link's descriptor is closed, nothing else.
    if signal_at is not None:
        after = [s.token for s in real_steps[signal_at:]]
        failures.check(after == [f"C {SPIDEV}"], f"after SIGINT, expected only the link's close, got {after[:8]}")

    # Against the emulated board's log of the same start-up.
    sim_steps, sim_odd = parse_sim_log(sim_log)
    failures.check(not sim_odd, "emulator log lines not understood:\n  " + "\n  ".join(sim_odd[:10]))
    sim_startup = through_last_startup_transfer(sim_steps)
    lengths = {getattr(s, "length", None) for s in sim_startup if s.token == "T"}
    failures.check(lengths == {1}, f"emulated transfers of lengths {sorted(lengths, key=str)}, 1 expected")
    # The emulated board grants the speed and the layer reads it back; the
    # stand-in refuses it, and the layer skips the read-back. That is the
    # one request the two boards' answers change in the start-up.
    sim_tokens = [s.token for s in sim_startup]
    for i in range(len(sim_startup) - 1):
        if sim_tokens[i] == "I %x" % WR_MAX_SPEED and sim_startup[i].result == 0 and sim_tokens[i + 1] == "I %x" % RD_MAX_SPEED:
            del sim_tokens[i + 1]
            break
    else:
        failures.check(False, "emulated start-up: no granted speed request read back")
    diff = first_difference("emulated", sim_tokens, "real", tokens)
    failures.check(diff is None, f"real start-up against the emulated board: {diff}")

    # The whole demonstration, without strace.
    full = real["full"]
    full_out = read_bytes(os.path.join(scratch, "full.stdout"))
    full_err = read_bytes(os.path.join(scratch, "full.stderr"))
    failures.check(not full["timed_out"], f"full run: not finished in {FULL_RUN_DEADLINE_S} s")
    failures.check(full["status"] == 0, f"full run: exit status {full['status']}")
    failures.check(full_out == b"" and full_err == b"", f"full run printed {full_out!r} / {full_err!r}")
    # It ends with a data byte: chip select released, out of reset, data.
    want = {f"{GPIO}gpio{b}/direction": "out" for b in PINS}
    want.update({f"{GPIO}gpio{b}/value": "1" for b in (8, 24, 25)})
    want[f"{GPIO}gpio26/value"] = ""
    failures.check(full["tree"] == want, f"full run left the pins {full['tree']}, expected {want}")

    if not failures.items:
        print(f"parity: {len(tokens)} start-up steps ({STARTUP_TRANSFERS} transfers, 1000 sleeps) "
              f"match the panel protocol and the emulated board; full run: {full['seconds']} s, silent, status 0")
    return report(failures)


def report(failures):
    for item in failures.items:
        print("FAIL: " + item)
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
