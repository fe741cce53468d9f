#!/usr/bin/env python3
"""The real program's kernel calls against the emulated board's call log.

The real oled_demo (linked with kernel_linux) runs in a private mount
namespace on a stand-in sysfs GPIO tree and a stand-in /dev/spidev0.0, all
plain files on tmpfs (stand_in_tree.sh). Two checks, each its own test so
that they run side by side:

  start-up  The panel start-up under strace, interrupted with SIGINT once
            its last start-up byte has gone out. Its look-up of the GPIO
            chip, pin writes, transfers, sleeps and spidev requests, read
            from the strace log, must be the sequence the panel protocol
            gives (worked out below from the start-up programme, not from
            the code) and the sequence the emulated board logs for the same
            start-up; the interrupt exit prints its line, ends the link and
            exits 0.
  full-run  The whole demonstration without strace: it exits 0, prints
            nothing and leaves the pins as its last byte left them.
  burst-start-up, burst-full-run
            The same two checks for the program run with --link=burst:
            its start-up's calls against the burst link's rules (worked
            out below as well) and the emulated board on the burst link, and
            the interrupt exit, which raises chip select if the burst holds
            it low before it ends the link and closes the held value files;
            the whole run, whose held value files gain a character at each
            write (a plain file appends): their last ones are the levels.
  pi5       On a tree laid out as a Raspberry Pi 5's (a decoy GPIO chip
            listed before the RP1 chip "pinctrl-rp1" at base 571), the
            start of the run under strace: the look-up reads labels until
            it meets the RP1 chip, takes its base, and the pins are
            exported and driven as 571 + BCM (595 for BCM 24); then SIGINT.
            And oled_check there: every item ok, status 0.
  pi5-fixed The same with the base given (--gpio-base=571, to the program
            and to oled_check): no label is read, the pins go out alike.

Every call is reduced to one step that both logs can show:
  O PATH FLAGS   open (FLAGS: the access mode and any further flag)
  D PATH         getdents64, a folder listing
  W PATH TEXT    write on a sysfs file (non-printable bytes as \\xNN)
  C PATH         close
  R PATH         read
  I CODE         spidev request other than a transfer, code in hex
  T              SPI_IOC_MESSAGE(1), one transfer
  S Nus          sleep

Usage: run_parity.py start-up OLED_DEMO OLED_DEMO_SIM SCRATCH_DIR
       run_parity.py full-run OLED_DEMO SCRATCH_DIR
       run_parity.py burst-start-up OLED_DEMO OLED_DEMO_SIM SCRATCH_DIR
       run_parity.py burst-full-run OLED_DEMO SCRATCH_DIR
       run_parity.py pi5 OLED_DEMO OLED_CHECK SCRATCH_DIR
       run_parity.py pi5-fixed OLED_DEMO OLED_CHECK SCRATCH_DIR
Exit status 0: passed; 1: failed; 77: skipped (not root, no unshare or, for
the start-up, no strace; or the kernel refuses the mount namespace or the
tracing).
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
GPIO_FOLDER = GPIO.rstrip("/")
SPIDEV = "/dev/spidev0.0"
# spidev's buffer size, 4096 in the stand-in tree and on the emulated board.
BUFSIZ = "/sys/module/spidev/parameters/bufsiz"
SPIDEV_BUFSIZ = 4096
PINS = (8, 24, 25, 26)  # BCM numbers, which the stand-in tree uses as they are
# The Pi 5's tree: the RP1 chip with the header's lines among two decoys.
PI5_BASE = 571
PI5_CHIP = "gpiochip571"
PI5_DECOYS = ("gpiochip512", "gpiochip544")
HANDLER_LINE = b"\r\nHandler:exit\r\n"

# The start-up's bytes: 21 commands with 26 parameters, the clear (two
# windows of two parameters each, Write RAM, 128 x 128 pixels of two data
# bytes) and display on.
INIT_PARAMETER_COUNTS = [1, 1, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 3, 1, 1, 1, 0]
STARTUP_TRANSFERS = 21 + 26 + 7 + 128 * 128 * 2 + 1  # 32823
# Virtual: 1000 ms of reset pulse and 32823 x 4 us of transfers end at about
# 1131 ms; the 20 ms pause after the start-up follows.
SIGINT_AT_MS = 1140

# "?": a call the architecture lacks (open on aarch64, the time64 sleep on
# 64-bit systems) is left out instead of refused.
TRACED_CALLS = ("openat,?open,write,read,close,ioctl,getdents64,"
                "nanosleep,clock_nanosleep,?clock_nanosleep_time64")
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
IOC_DIRECTIONS = {"_IOC_NONE": 0, "_IOC_WRITE": 1, "_IOC_READ": 2}


# --- reading the two logs ----------------------------------------------


def request_code(text):
    """The code of an ioctl request as strace or the emulator prints it, or None."""
    text = text.strip()
    if text in SPI_REQUESTS:
        return SPI_REQUESTS[text]
    m = re.fullmatch(r"SPI_IOC_MESSAGE\((\d+)\)", text)
    if m:
        # The emulator gives the number of records; strace 6 the request's
        # size in bytes, a multiple of the 32-byte record.
        n = int(m.group(1))
        size = n if n % TRANSFER_RECORD_SIZE == 0 else n * TRANSFER_RECORD_SIZE
        return 1 << 30 | size << 16 | 0x6B << 8
    number = r"(0x[0-9a-f]+|\d+)"
    m = re.fullmatch(rf"_IOC\(([_A-Z|]+), {number}, {number}, {number}\)", text)
    if m:
        direction = 0
        for part in m.group(1).split("|"):
            direction |= IOC_DIRECTIONS.get(part, 0)
        kind, nr, size = (int(g, 0) for g in m.groups()[1:])
        return direction << 30 | size << 16 | kind << 8 | nr
    if re.fullmatch(number, text):
        return int(text, 0)
    return None


def unescape(text):
    """The bytes of a C-style quoted string's body, as strace and the emulator write it."""
    simple = {"n": 10, "r": 13, "t": 9, "v": 11, "f": 12, "a": 7, "b": 8, '"': 34, "\\": 92}
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode("latin-1")
            i += 1
        elif text[i + 1] == "x":
            out.append(int(text[i + 2 : i + 4], 16))
            i += 4
        elif text[i + 1] in "01234567":
            digits = re.match(r"[0-7]{1,3}", text[i + 1 :]).group(0)
            out.append(int(digits, 8))
            i += 1 + len(digits)
        else:
            out.append(simple[text[i + 1]])
            i += 2
    return bytes(out)


def shown(data):
    return "".join(chr(b) if 0x21 <= b < 0x7F and b != 0x5C else "\\x%02x" % b for b in data)


def open_flags(flags):
    """Open flags as a step shows them: the access mode and any further flag,
    but not O_LARGEFILE, which glibc adds on 32-bit systems."""
    words = [w for w in flags.split("|") if w and w != "O_LARGEFILE"]
    return "|".join(w[2:] if w.startswith("O_") else w for w in words)


class Step:
    """One kernel call reduced to what both boards must agree on, with its answer."""

    def __init__(self, token, result=None, error=None, length=None):
        self.token = token
        self.result = result
        self.error = error
        self.length = length  # transfers in the emulator's log: bytes sent

    def __repr__(self):
        return self.token


STRACE_LINE = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+|\?)(?: (E\w+))?(?: \(.*\))?$")
STRACE_SIGNAL = re.compile(r"^(\d+) +--- (SIG\w+) ")
QUOTED = r'"((?:[^"\\]|\\.)*)"'


def ioctl_arguments(args):
    """Descriptor, request and argument of an ioctl as strace prints them."""
    fd, rest = args.split(", ", 1)
    if rest.startswith("_IOC("):
        end = rest.index(")") + 1
        return int(fd), rest[:end], rest[end + 2 :]
    request, _, arg = rest.partition(", ")
    return int(fd), request, arg


def strace_step(call, args, fds):
    """The step of one traced call, None for a call off the board's files,
    or False for a call on them that is not understood. `fds` maps the
    board's open descriptors to their paths and follows opens and closes."""
    if call in ("openat", "open"):
        prefix = "AT_FDCWD, " if call == "openat" else ""
        m = re.fullmatch(prefix + QUOTED + r", ([A-Z_|0-9]+)(?:, 0\d*)?", args)
        if not m:
            return False if GPIO in args or SPIDEV in args else None
        path = unescape(m.group(1)).decode("latin-1")
        if not (path.startswith(GPIO) or path in (GPIO_FOLDER, SPIDEV, BUFSIZ)):
            return None
        return ("open", path, f"O {path} {open_flags(m.group(2))}")
    fd = int(args.split(",", 1)[0]) if re.match(r"\d+", args) else None
    if call == "write" and fd in fds:
        m = re.fullmatch(r"\d+, " + QUOTED + r", (\d+)", args)
        if not m or len(unescape(m.group(1))) != int(m.group(2)):
            return False  # a string strace cut short
        return f"W {fds[fd]} {shown(unescape(m.group(1)))}"
    if call == "read" and fd in fds:
        return f"R {fds[fd]}"
    if call == "getdents64" and fd in fds:
        return f"D {fds[fd]}"
    if call == "close" and fd in fds:
        return ("close", fd, f"C {fds[fd]}")
    if call == "ioctl" and fd in fds:
        code = request_code(ioctl_arguments(args)[1])
        if code is None:
            return False
        return "T" if code == SPI_MESSAGE_1 else "I %x" % code
    if call in ("clock_nanosleep", "clock_nanosleep_time64", "nanosleep"):
        prefix = "CLOCK_REALTIME, 0, " if call.startswith("clock_") else ""
        m = re.fullmatch(prefix + r"\{tv_sec=(\d+), tv_nsec=(\d+)\}, .*", args)
        if not m:
            return f"S? {call}({args})"
        return "S %gus" % ((int(m.group(1)) * 1_000_000_000 + int(m.group(2))) / 1000)
    return None


def parse_strace(path):
    """The traced program's pid (from the first line), its steps, the number
    of steps made before SIGINT arrived (None: it never did), and the lines
    not understood."""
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
            if not m or (pid is not None and m.group(1) != pid):
                odd.append(line)
                continue
            pid, call, args, result, error = m.groups()
            result = int(result) if result != "?" else None
            step = strace_step(call, args, fds)
            if step is False:
                odd.append(line)
            elif isinstance(step, tuple):
                kind, key, token = step
                if kind == "open" and result is not None and result >= 0:
                    fds[result] = key
                elif kind == "close":
                    del fds[key]
                steps.append(Step(token, result, error))
            elif step is not None:
                steps.append(Step(step, result, error))
    return pid, steps, signal_at, odd


SIM_LINE = re.compile(
    r'^\d+\.\d+ (\w+)\((.*)\)(?: -> (?:"(?:[^"\\]|\\.)*"|\[.*\]))?'
    r'(?: tx "(?:[^"\\]|\\.)*")? = (-?\d+)(?: (E\w+))?$')


def sim_step(call, args):
    """The step of one line of the emulator's log, or None when not understood."""
    on_file = re.fullmatch(r"-?\d+ <(.*?)>(?:, (.*))?", args)
    if call == "open":
        m = re.fullmatch(QUOTED + r", (O_[\w|]+)", args)
        return m and f"O {unescape(m.group(1)).decode('latin-1')} {open_flags(m.group(2))}"
    if call == "write":
        m = re.fullmatch(r"-?\d+ <(.*?)>, " + QUOTED, args)
        return m and f"W {m.group(1)} {shown(unescape(m.group(2)))}"
    if call in ("read", "close"):
        return on_file and f"{call[0].upper()} {on_file.group(1)}"
    if call == "getdents64":
        return on_file and f"D {on_file.group(1)}"
    if call == "ioctl" and on_file and on_file.group(2):
        code = request_code(on_file.group(2).rpartition(", ")[0])
        return code is not None and ("T" if code == SPI_MESSAGE_1 else "I %x" % code)
    if call == "usleep":
        return "S %gus" % int(args)
    return None


def parse_sim_log(path):
    """The steps of the emulator's call log, and the lines not understood."""
    steps, odd = [], []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            m = SIM_LINE.match(line)
            token = m and sim_step(m.group(1), m.group(2))
            if not token:
                odd.append(line)
                continue
            step = Step(token, int(m.group(3)), m.group(4))
            if token == "T":
                step.length = int(m.group(2).rpartition(", ")[2], 0)
            steps.append(step)
    return steps, odd


# --- the start-up as the panel protocol gives it ------------------------


def expected_look_up(labels_read, found):
    """The look-up of the number sysfs gives BCM 0, before the first pin
    operation: the listing of the GPIO folder, the label of each chip in
    `labels_read` in turn (the last one `found`, the header's chip), that
    chip's base, and the folder closed again. The chips' files are opened
    O_NONBLOCK: a FIFO in the place of one reads nothing rather than hang."""
    steps = [f"O {GPIO_FOLDER} RDONLY|DIRECTORY", f"D {GPIO_FOLDER}"]

    def file_read(path):
        steps.extend([f"O {path} RDONLY|NONBLOCK", f"R {path}", f"C {path}"])

    for chip in labels_read:
        file_read(f"{GPIO}{chip}/label")
    file_read(f"{GPIO}{found}/base")
    steps.append(f"C {GPIO_FOLDER}")
    return steps


def expected_pin_setup(base):
    """The pins made outputs and their first levels, with sysfs numbering
    BCM 0 as `base`, through the opening of the SPI link."""
    steps = []

    def file_write(path, text):
        steps.extend([f"O {path} WRONLY", f"W {path} {text}", f"C {path}"])

    def pin(bcm, level):
        file_write(f"{GPIO}gpio{base + bcm}/value", str(level))

    for bcm in (26, 25, 24, 8):
        file_write(GPIO + "export", str(base + bcm))
        file_write(f"{GPIO}gpio{base + bcm}/direction", "out")
    pin(25, 1)  # out of reset
    pin(24, 1)  # data
    pin(8, 1)  # chip select released
    steps.append(f"O {SPIDEV} RDWR")
    return steps


def expected_startup():
    """The start-up's steps on the stand-in, where every spidev request fails,
    through its last transfer. The stand-in lists one GPIO chip, gpiochip0
    "pinctrl-bcm2835" at base 0; the emulated board lists it first."""
    steps = expected_look_up(["gpiochip0"], "gpiochip0") + expected_pin_setup(0)

    def file_write(path, text):
        steps.extend([f"O {path} WRONLY", f"W {path} {text}", f"C {path}"])

    def pin(bcm, level):
        file_write(f"{GPIO}gpio{bcm}/value", str(level))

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
    return steps[:-3]  # its chip select release comes after the last transfer


def startup_markings():
    """The start-up's bytes in order, True for data and False for a command:
    the programme, the clear and display on."""
    markings = []
    for count in INIT_PARAMETER_COUNTS:
        markings += [False] + [True] * count
    markings += [False, True, True] * 2  # column window, row window
    markings += [False] + [True] * (128 * 128 * 2)  # Write RAM, the pixels
    markings.append(False)  # display on
    return markings


def expected_burst_startup():
    """The start-up's steps on the stand-in on the burst link, through its last
    transfer, and the lengths of its transfers. The burst link's rules: a
    value file is opened at its pin's first write and kept open; the buffer
    size is read at the first byte; each run of bytes of one marking is one
    transfer, cut at the buffer size; data/command is written when the
    marking changes; chip select, low since before the reset pulse, stays
    low; the flush before the 20 ms pause sends the last run."""
    steps = expected_look_up(["gpiochip0"], "gpiochip0")
    held = set()

    def file_write(path, text):
        steps.extend([f"O {path} WRONLY", f"W {path} {text}", f"C {path}"])

    def pin(bcm, level):
        path = f"{GPIO}gpio{bcm}/value"
        if path not in held:
            steps.append(f"O {path} WRONLY")
            held.add(path)
        steps.append(f"W {path} {level}")

    for bcm in (26, 25, 24, 8):
        file_write(GPIO + "export", str(bcm))
        file_write(f"{GPIO}gpio{bcm}/direction", "out")
    pin(25, 1)
    pin(24, 1)
    pin(8, 1)
    steps.append(f"O {SPIDEV} RDWR")
    steps += ["I 40016b03", "I 80016b03", "I 40016b01", "I 40016b01", "I 40016b01",
              "I 40046b04", "I 40016b01"]
    pin(8, 0)
    pin(25, 0)
    steps += ["S 1000us"] * 500
    pin(25, 1)
    steps += ["S 1000us"] * 500
    steps += [f"O {BUFSIZ} RDONLY", f"R {BUFSIZ}", f"C {BUFSIZ}"]

    dc, cs = 1, 0
    run = {"marking": None, "pending": 0}
    lengths = []

    def send():
        if run["pending"]:
            steps.append("T")
            lengths.append(run["pending"])
            run["pending"] = 0

    for data in startup_markings():
        level = 1 if data else 0
        if run["pending"] and level != run["marking"]:
            send()
        if cs != 0:
            pin(8, 0)
            cs = 0
        if run["pending"] == 0:
            if dc != level:
                pin(24, level)
                dc = level
            run["marking"] = level
        run["pending"] += 1
        if run["pending"] == SPIDEV_BUFSIZ:
            send()
    send()
    return steps, lengths


BURST_STARTUP_LENGTHS = expected_burst_startup()[1]


def through_startup(steps, transfers=STARTUP_TRANSFERS):
    """The steps up to and including the start-up's last transfer."""
    seen = 0
    for i, step in enumerate(steps):
        if step.token == "T":
            seen += 1
            if seen == transfers:
                return steps[: i + 1]
    return steps


def first_difference(name_a, a, name_b, b):
    """None when the lists are equal, else where they part, with context."""
    n = max(len(a), len(b))
    i = next((i for i in range(n) if i >= len(a) or i >= len(b) or a[i] != b[i]), None)
    if i is None:
        return None

    def at(steps, j):
        return steps[j] if j < len(steps) else "(end)"

    rows = [f"  {'step':>7}  {name_a:<44} {name_b}"]
    rows += ["  %7d  %-44s %s" % (j, at(a, j), at(b, j)) for j in range(max(0, i - 4), min(i + 5, n))]
    return (f"{name_a} ({len(a)} steps) and {name_b} ({len(b)} steps) differ first at step {i}:\n"
            + "\n".join(rows))


# --- the real program, inside the namespace -----------------------------


def count_transfers(text):
    n = 0
    for m in re.finditer(r"^\d+ +ioctl\(([^\n]*)\) += ", text, re.M):
        if request_code(ioctl_arguments(m.group(1))[1]) == SPI_MESSAGE_1:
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


def one_cpu():
    """A CPU for strace and the traced program to share: the one this process
    runs on now. Every traced call stops the program twice and wakes strace;
    with the two on different CPUs each wake-up crosses CPUs, which on a
    virtual machine makes the trace several times slower."""
    allowed = sorted(os.sched_getaffinity(0))
    try:
        with open("/proc/self/stat") as f:
            current = int(f.read().rsplit(")", 1)[1].split()[36])
    except (OSError, IndexError, ValueError):
        current = None
    return current if current in allowed else allowed[-1]


def sleeps_seen(text):
    return len(re.findall(r"^\d+ +(?:clock_)?nanosleep", text, re.M))


def flags_of(mode):
    """The program's flags in a mode: the burst link for the burst checks,
    the Pi 5's base given for the fixed-base one."""
    if mode.startswith("burst"):
        return ["--link=burst"]
    if mode == "pi5-fixed":
        return [f"--gpio-base={PI5_BASE}"]
    return []


def run_traced(demo, scratch, enough=(count_transfers, STARTUP_TRANSFERS), flags=()):
    """The program under strace until `enough` (a count of what the trace
    shows, and how many make enough: by default the start-up's transfers),
    then SIGINT to the traced program."""
    counted, wanted = enough
    trace = os.path.join(scratch, "strace.txt")
    env = dict(os.environ)
    # LeakSanitizer cannot stop a traced process to scan it; in a sanitizer
    # build its exit-time scan would fail the traced run.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    # --seccomp-bpf: the program stops only for the calls traced.
    command = ["strace", "-f", "-qq", "--seccomp-bpf", "-e", "trace=" + TRACED_CALLS,
               "-o", trace, demo, *flags]
    cpu = one_cpu()
    with open(os.path.join(scratch, "traced.stdout"), "wb") as out, \
            open(os.path.join(scratch, "traced.stderr"), "wb") as err:
        strace = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  env=env, preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    pid = None
    seen = 0
    offset = 0
    deadline = time.monotonic() + TRACED_DEADLINE_S
    while strace.poll() is None and seen < wanted and time.monotonic() < deadline:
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
        seen += counted(text)
    report = {"seen": seen, "pid": pid, "signalled": False, "timed_out": False}
    if strace.poll() is None and seen >= wanted and parent_of(pid) == strace.pid:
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


def run_full(demo, scratch, flags=()):
    """The whole demonstration, without strace, on emptied pin files."""
    for bcm in PINS:
        for name in ("direction", "value"):
            open(f"{GPIO}gpio{bcm}/{name}", "wb").close()
    report = {"timed_out": False}
    started = time.monotonic()
    with open(os.path.join(scratch, "full.stdout"), "wb") as out, \
            open(os.path.join(scratch, "full.stderr"), "wb") as err:
        proc = subprocess.Popen([demo, *flags], stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    try:
        proc.wait(timeout=FULL_RUN_DEADLINE_S)
    except subprocess.TimeoutExpired:
        report["timed_out"] = True
        stop(proc, None)
    report["status"] = proc.returncode
    report["seconds"] = round(time.monotonic() - started, 1)
    report["pins"] = {}
    for bcm in PINS:
        for name in ("direction", "value"):
            with open(f"{GPIO}gpio{bcm}/{name}", "rb") as f:
                report["pins"][f"gpio{bcm}/{name}"] = f.read().decode("latin-1")
    return report


def run_pi5(demo, scratch, check, flags=()):
    """The start of the run under strace, until the reset pulse's first
    sleep; then oled_check with the same flags, without strace."""
    report = run_traced(demo, scratch, enough=(sleeps_seen, 1), flags=flags)
    checked = subprocess.run([check, *flags], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=60)
    report["check"] = {"status": checked.returncode, "out": checked.stdout.decode("latin-1"),
                       "err": checked.stderr.decode("latin-1")}
    return report


def inside(mode, demo, scratch, check=None):
    cs = PI5_BASE + 8 if mode.startswith("pi5") else 8
    for path in (GPIO + "export", f"{GPIO}gpio{cs}/value", SPIDEV):
        if not os.path.isfile(path):
            print(f"FAIL: the stand-in {path} is not in place")
            return 1
    if mode.startswith("pi5"):
        report = run_pi5(demo, scratch, check, flags_of(mode))
    elif mode == "start-up":
        report = run_traced(demo, scratch)
    elif mode == "burst-start-up":
        report = run_traced(demo, scratch, enough=(count_transfers, len(BURST_STARTUP_LENGTHS)),
                            flags=flags_of(mode))
    else:
        report = run_full(demo, scratch, flags_of(mode))
    with open(os.path.join(scratch, "real.json"), "w") as f:
        json.dump(report, f, indent=1)
    return 0


# --- the checks ----------------------------------------------------------


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, message):
        if not ok:
            self.items.append(message)
        return ok


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def interrupt_exit(after, burst):
    """Whether the steps after SIGINT are the interrupt exit's: the link's
    close; on the burst link first what the burst holds (a transfer, chip
    select raised) and last the held value files' closes, in pin order."""
    if not burst:
        return after == [f"C {SPIDEV}"]
    closes = [f"C {SPIDEV}"] + [f"C {GPIO}gpio{bcm}/value" for bcm in (8, 24, 25)]
    flush = after[: len(after) - len(closes)]
    return after[len(flush):] == closes and flush in (
        [], [f"W {GPIO}gpio8/value 1"], ["T", f"W {GPIO}gpio8/value 1"])


def check_traced(failures, scratch, traced, burst=False):
    """The traced start-up and its interrupt exit. Returns the start-up's
    tokens, or None when there is nothing to compare."""
    out = read_bytes(os.path.join(scratch, "traced.stdout"))
    err = read_bytes(os.path.join(scratch, "traced.stderr"))
    transfers = len(BURST_STARTUP_LENGTHS) if burst else STARTUP_TRANSFERS
    if not failures.check(traced["signalled"],
                          f"traced start-up: {traced['seen']} of {transfers}"
                          f" transfers seen, no SIGINT sent (status {traced['status']},"
                          f" stderr {err!r})"):
        return None
    failures.check(traced["status"] == 0 and not traced["timed_out"],
                   f"traced start-up: exit status {traced['status']} after SIGINT, 0 expected")
    failures.check(out == HANDLER_LINE, f"traced start-up printed {out!r}, not {HANDLER_LINE!r}")
    failures.check(err == b"", f"traced start-up: standard error {err!r}")

    pid, steps, signal_at, odd = parse_strace(os.path.join(scratch, "strace.txt"))
    failures.check(not odd, "strace lines not understood:\n  " + "\n  ".join(odd[:10]))
    failures.check(pid == str(traced["pid"]), f"strace log of pid {pid}, SIGINT to {traced['pid']}")
    startup = through_startup(steps, transfers)
    tokens = [s.token for s in startup]
    failures.check(signal_at is not None and signal_at >= len(startup),
                   f"SIGINT came at step {signal_at}, within the start-up ({len(startup)} steps)")

    expected = expected_burst_startup()[0] if burst else expected_startup()
    diff = first_difference("expected", expected, "real", tokens)
    failures.check(diff is None, f"real start-up against the panel protocol: {diff}")

    # Every spidev request fails on the plain file, and the program goes on;
    # the file calls all succeed.
    spidev = [(s.token, s.result, s.error) for s in startup if s.token[0] in "IT"]
    wrong = [call for call in spidev if call[1:] != (-1, "ENOTTY")]
    failures.check(not wrong, f"spidev requests not failing with ENOTTY: {wrong[:5]}")
    files = [(s.token, s.result, s.error) for s in startup if s.token[0] in "OWCR"]
    wrong = [call for call in files if call[1] is None or call[1] < 0]
    failures.check(not wrong, f"stand-in file calls that failed: {wrong[:5]}")
    sleeps = [s for s in startup if s.token[0] == "S"]
    failures.check(all(s.result == 0 for s in sleeps), "a start-up sleep did not return 0")

    # The interrupt exit ends the link: its descriptor is closed, and no
    # other call on the board's files follows.
    if signal_at is not None:
        after = [s.token for s in steps[signal_at:]]
        failures.check(interrupt_exit(after, burst),
                       f"after SIGINT, only the interrupt exit's calls expected; got {after[:8]}")
    return tokens


def check_against_sim(failures, sim_log, real_tokens, burst=False):
    steps, odd = parse_sim_log(sim_log)
    failures.check(not odd, "emulator log lines not understood:\n  " + "\n  ".join(odd[:10]))
    if burst:
        startup = through_startup(steps, len(BURST_STARTUP_LENGTHS))
        lengths = [s.length for s in startup if s.token == "T"]
        failures.check(lengths == BURST_STARTUP_LENGTHS,
                       f"emulated transfers of {lengths} bytes, {BURST_STARTUP_LENGTHS} expected")
    else:
        startup = through_startup(steps)
        lengths = sorted({s.length for s in startup if s.token == "T"})
        failures.check(lengths == [1], f"emulated transfers of {lengths} bytes, 1 expected")
    # The emulated board grants the speed and the layer reads it back; the
    # stand-in refuses it and the layer skips the read-back. It is the one
    # start-up call that depends on an answer the two boards give apart.
    tokens = [s.token for s in startup]
    write_speed, read_speed = "I 40046b04", "I 80046b04"
    granted = [i for i in range(len(tokens) - 1)
               if tokens[i] == write_speed and startup[i].result == 0
               and tokens[i + 1] == read_speed]
    if failures.check(len(granted) == 1, "emulated start-up: no granted speed read back once"):
        del tokens[granted[0] + 1]
    diff = first_difference("emulated", tokens, "real", real_tokens)
    failures.check(diff is None, f"real start-up against the emulated board: {diff}")


def check_full(failures, scratch, full, burst=False):
    out = read_bytes(os.path.join(scratch, "full.stdout"))
    err = read_bytes(os.path.join(scratch, "full.stderr"))
    failures.check(not full["timed_out"], f"full run: not finished in {FULL_RUN_DEADLINE_S} s")
    failures.check(full["status"] == 0, f"full run: exit status {full['status']}")
    failures.check(out == b"" and err == b"", f"full run printed {out!r} and {err!r}")
    # Every pin an output; the last byte is data, after it chip select is
    # released; reset stays released; BCM 26 is never driven. A held value
    # file's last character is its pin's level.
    want = {f"gpio{bcm}/direction": "out" for bcm in PINS}
    want.update({"gpio8/value": "1", "gpio24/value": "1", "gpio25/value": "1", "gpio26/value": ""})
    pins = dict(full["pins"])
    if burst:
        pins.update({name: text[-1:] for name, text in pins.items() if name.endswith("/value")})
        # Each level at most once in a row: the burst writes a level only when it changes.
        changes = full["pins"]["gpio8/value"]
        failures.check(all(a != b for a, b in zip(changes, changes[1:])),
                       f"full run wrote chip select {changes[:40]!r}...: a level twice in a row")
    failures.check(pins == want, f"full run left the pins {pins}, not {want}")


def skip(needs, reason):
    print(f"skipped: needs {needs} ({reason})")
    return SKIP


def missing_need(traced):
    """The skip status, having said why, when this machine cannot run the
    check (tests/needs/check_needs.cmake looks for the same); None when it can."""
    needs = "root, unshare and strace" if traced else "root and unshare"
    if os.geteuid() != 0:
        return skip(needs, "not root")
    for tool in ("unshare", "strace") if traced else ("unshare",):
        if shutil.which(tool) is None:
            return skip(needs, f"no {tool}")
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                           capture_output=True)
    if probe.returncode != 0:
        return skip(needs, "unshare -m refused: " + probe.stderr.decode(errors="replace").strip())
    if traced:
        probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True)
        if probe.returncode != 0:
            return skip(needs,
                        "strace cannot trace: " + probe.stderr.decode(errors="replace").strip())
    return None


def run_in_stand_in_tree(mode, demo, scratch, board="stock", extra=()):
    """The real program's run in the stand-in tree laid out as `board`, or
    None when it broke down."""
    env = dict(os.environ, OLED_STAND_IN_BOARD=board)
    inner = subprocess.run(["bash", os.path.join(HERE, "stand_in_tree.sh"), sys.executable,
                            os.path.abspath(__file__), "--inside", mode, demo, scratch, *extra],
                           env=env)
    if inner.returncode != 0:
        print(f"FAIL: the run in the stand-in tree ended with status {inner.returncode}")
        return None
    with open(os.path.join(scratch, "real.json")) as f:
        return json.load(f)


def fresh(scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)


def report(failures, passed):
    for item in failures.items:
        print("FAIL: " + item)
    if failures.items:
        return 1
    print(passed)
    return 0


def start_up(demo, demo_sim, scratch, burst=False):
    """The start-up under strace against the panel protocol and the emulated board."""
    fresh(scratch)
    failures = Failures()

    # The emulated board for the same start-up: GPIO 8 free, as in the stand-in.
    sim_log = os.path.join(scratch, "sim.log")
    env = dict(os.environ, OLED_SIM_SPEED="fast", OLED_SIM_BOARD="free-cs", OLED_SIM_LIVE="off",
               OLED_SIM_SIGINT_AT=str(SIGINT_AT_MS), OLED_SIM_LOG=sim_log)
    mode = "burst-start-up" if burst else "start-up"
    sim = subprocess.run([demo_sim, *flags_of(mode)], env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=120)
    failures.check(sim.returncode == 0 and sim.stdout == HANDLER_LINE,
                   f"emulated start-up: status {sim.returncode}, printed {sim.stdout!r},"
                   f" {sim.stderr!r}")

    traced = run_in_stand_in_tree(mode, demo, scratch)
    if traced is None:
        return 1
    tokens = check_traced(failures, scratch, traced, burst)
    if tokens is not None:
        check_against_sim(failures, sim_log, tokens, burst)
    transfers = len(BURST_STARTUP_LENGTHS) if burst else STARTUP_TRANSFERS
    return report(failures,
                  f"parity: the {len(tokens or [])} steps of the start-up ({transfers}"
                  f" transfers) match the {'burst link' if burst else 'panel protocol'} and the"
                  f" emulated board, and the interrupt exit ends the link")


def full_run(demo, scratch, burst=False):
    """The whole demonstration without strace."""
    fresh(scratch)
    failures = Failures()
    full = run_in_stand_in_tree("burst-full-run" if burst else "full-run", demo, scratch)
    if full is None:
        return 1
    check_full(failures, scratch, full, burst)
    return report(failures,
                  f"parity: the full run took {full['seconds']} s, printed nothing, exited 0"
                  f" and left the pins as its last byte did")


def pi5(demo, check, scratch, fixed=False):
    """The start of the run, and oled_check, on a Pi 5's tree: the base
    looked up, or given (--gpio-base=571), when no chip's label is read."""
    fresh(scratch)
    failures = Failures()
    mode = "pi5-fixed" if fixed else "pi5"
    traced = run_in_stand_in_tree(mode, demo, scratch, board="pi5", extra=(check,))
    if traced is None:
        return 1
    out = read_bytes(os.path.join(scratch, "traced.stdout"))
    err = read_bytes(os.path.join(scratch, "traced.stderr"))
    if failures.check(traced["signalled"], f"pi5: no sleep seen, no SIGINT sent (status"
                                           f" {traced['status']}, stderr {err!r})"):
        failures.check(traced["status"] == 0 and out == HANDLER_LINE and err == b"",
                       f"pi5: status {traced['status']}, printed {out!r} and {err!r}")
        pid, steps, signal_at, odd = parse_strace(os.path.join(scratch, "strace.txt"))
        failures.check(not odd, "strace lines not understood:\n  " + "\n  ".join(odd[:10]))
        tokens = [s.token for s in steps]
        # The folder lists the chips in an order of its own, but one decoy
        # at least before the RP1 chip: the labels read are those of the
        # chips listed up to it.
        labels = [t[len(f"R {GPIO}"):-len("/label")] for t in tokens
                  if t.startswith(f"R {GPIO}gpiochip") and t.endswith("/label")]
        if fixed:
            failures.check(labels == [], f"pi5: labels read with the base given: {labels}")
            wanted = expected_pin_setup(PI5_BASE)
        else:
            failures.check(labels[-1:] == [PI5_CHIP] and len(labels) >= 2 and
                           set(labels[:-1]) <= set(PI5_DECOYS),
                           f"pi5: labels read of {labels}: a decoy's, then {PI5_CHIP}'s expected")
            wanted = expected_look_up(labels, PI5_CHIP) + expected_pin_setup(PI5_BASE)
        start = tokens[: len(wanted)]
        diff = first_difference("expected", wanted, "real", start)
        failures.check(diff is None, f"pi5: the start of the run: {diff}")
        exports = [t for t in tokens if t.startswith(f"W {GPIO}export ")]
        failures.check(exports == [f"W {GPIO}export {PI5_BASE + b}" for b in (26, 25, 24, 8)],
                       f"pi5: exports {exports}")
        failures.check("W /sys/class/gpio/export 595" in exports, "pi5: BCM 24 not exported as 595")
        files = [(s.token, s.result) for s in steps[: len(start)] if s.token[0] in "OWCRD"]
        wrong = [call for call in files if call[1] is None or call[1] < 0]
        failures.check(not wrong, f"pi5: stand-in file calls that failed: {wrong[:5]}")
    checked = traced["check"]
    lines = checked["out"].splitlines()
    base = str(PI5_BASE) if fixed else "auto"
    expected_lines = [
        f"options: --link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base={base}",
        "SPI device /dev/spidev0.0: ok",
        "GPIO sysfs tree /sys/class/gpio: ok",
        f'GPIO chip {PI5_CHIP} "pinctrl-rp1", lines 571 to 624: ok',
        f"GPIO base: --gpio-base={PI5_BASE}: ok" if fixed
        else "GPIO base: --gpio-base=auto finds 571: ok",
        "GPIO file /sys/class/gpio/export writable: ok",
        "GPIO file /sys/class/gpio/unexport writable: ok",
    ] + [f"BCM {bcm} ({role}, sysfs {PI5_BASE + bcm}): exported, as a run of oled_demo leaves it:"
         " ok" for bcm, role in ((26, "made an output, not connected"), (25, "reset"),
                                 (24, "data/command"), (8, "chip select"))] + ["all is well"]
    failures.check(checked["status"] == 0 and lines == expected_lines and checked["err"] == "",
                   f"pi5: oled_check ended with status {checked['status']}, printed\n  " +
                   "\n  ".join(lines) + f"\n  and {checked['err']!r}")
    how = "the base given" if fixed else "the look-up took base 571 from the pinctrl-rp1 chip"
    return report(failures, f"{mode}: {how}, the pins went out as 597, 596, 595 and 579, and"
                            " oled_check found all well")


def main(argv):
    if len(argv) >= 4 and argv[0] == "--inside" and argv[1] in ("start-up", "full-run", "pi5",
                                                                 "pi5-fixed", "burst-start-up",
                                                                 "burst-full-run"):
        return inside(*argv[1:])
    if len(argv) == 4 and argv[0] in ("pi5", "pi5-fixed"):
        demo, check, scratch = (os.path.abspath(a) for a in argv[1:])
        return missing_need(traced=True) or pi5(demo, check, scratch, argv[0] == "pi5-fixed")
    if len(argv) == 4 and argv[0] in ("start-up", "burst-start-up"):
        demo, demo_sim, scratch = (os.path.abspath(a) for a in argv[1:])
        burst = argv[0] == "burst-start-up"
        return missing_need(traced=True) or start_up(demo, demo_sim, scratch, burst)
    if len(argv) == 3 and argv[0] in ("full-run", "burst-full-run"):
        demo, scratch = (os.path.abspath(a) for a in argv[1:])
        burst = argv[0] == "burst-full-run"
        return missing_need(traced=False) or full_run(demo, scratch, burst)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
