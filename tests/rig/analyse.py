#!/usr/bin/env python3
"""The rig's reading of one boot: the results the guest sent out, against
the emulated board's run of the same build.

Usage: analyse.py OUT_DIR SIM_ROOT
  OUT_DIR   a boot's folder (run.sh): data.log (the second serial port),
            plan (what the guest did), machine (its name and device tree),
            wall (the boot's wall time in seconds)
  SIM_ROOT  build/rig: ref-BUILD/{trace,log}.txt, the emulated board's
            whole run of each build (trace.1.txt: panel 1's, where the
            board carries it), check-MACHINE.txt, what oled_check_sim says
            on the emulated board of this machine, and kind (sysfs or
            chardev, byte or burst, armhf or arm64: the programs'
            architecture)
Prints a few lines per step and every difference; exit status 0 when
there is none, 1 otherwise.
"""

import base64
import gzip
import hashlib
import os
import re
import shlex
import statistics
import sys

HANDLER = b"\r\nHandler:exit\r\n"
# The panels as the emulated board wires them (panel_wirings) and the rig's
# device tree gives them to the kernel: panel k on SPI device spi0.k, its
# chip select driven by the SPI core, its data/command and reset lines.
PANELS = (
    {"device": "spi0.0", "path": "/dev/spidev0.0", "cs": 8, "consumer": "spi0 CS0", "dc": 24,
     "reset": 25},
    {"device": "spi0.1", "path": "/dev/spidev0.1", "cs": 7, "consumer": "spi0 CS1", "dc": 23,
     "reset": 22},
)
CHIP_SELECTS = [panel["cs"] for panel in PANELS]
PANEL0_PINS = (24, 25, 26)  # the default wiring: data/command, reset, the spare output
SPARE = 26
MOSI, SCLK = 10, 11
HOLDER = "rig-holder"


def program_wiring(program, args):
    """The panels a run drives, and the lines it drives for each: {panel:
    (data/command, reset, spare or None)}. oled_demo drives the panel of
    --spi-device on --dc and --reset (the spare is BCM 26); two_panels
    drives panel 0 so and panel 1 on its own lines, with no spare."""
    device, dc, reset = PANELS[0]["path"], 24, 25
    for word in args:
        name, _, value = word.partition("=")
        if name == "--spi-device":
            device = value
        elif name == "--dc":
            dc = int(value)
        elif name == "--reset":
            reset = int(value)
    first = next((k for k, panel in enumerate(PANELS) if panel["path"] == device), 0)
    wiring = {first: (dc, reset, SPARE)}
    if program == "two_panels":
        wiring[1] = (PANELS[1]["dc"], PANELS[1]["reset"], None)
    return wiring


def wiring_pins(wiring, panel=None):
    """The lines of one panel of the wiring, or of all."""
    return {pin for k, lines in wiring.items() if panel in (None, k) for pin in lines
            if pin is not None}


def panel_of_device(device):
    return next((k for k, panel in enumerate(PANELS) if panel["device"] == device), None)


class Differences:
    def __init__(self):
        self.items = []

    def check(self, ok, text):
        if not ok:
            self.items.append(text)
        return ok


def read_blobs(path):
    """The blobs between @@BEGIN NAME MD5 and @@END NAME, each checked."""
    blobs, name, chunks, done = {}, None, [], False
    with open(path, "rb") as f:
        for raw in f.read().replace(b"\r", b"").split(b"\n"):
            line = raw.decode("latin-1")
            # The port may carry a stray byte before the first line.
            at = line.find("@@")
            line = line[at:] if at >= 0 else line
            if line.startswith("@@BEGIN "):
                _, name, digest = line.split()
                chunks = []
            elif line.startswith("@@END ") and name:
                data = base64.b64decode("".join(chunks))
                if hashlib.md5(data).hexdigest() != digest:
                    raise SystemExit(f"analyse.py: blob {name} arrived damaged")
                blobs[name] = gzip.decompress(data) if name.endswith(".gz") else data
                name = None
            elif line == "@@DONE":
                done = True
            elif name:
                chunks.append(line)
    return blobs, done


# --- the emulated board -------------------------------------------------


def sim_stream(path):
    """The panel's bytes and markings (1: data) from an OLED_SIM_TRACE file;
    nothing where the file is missing (a board without that panel)."""
    data, marks = bytearray(), bytearray()
    if not os.path.exists(path):
        return data, marks
    with open(path) as f:
        for line in f:
            marks.append(line[0] == "D")
            data.append(int(line[2:4], 16))
    return data, marks


SIM_SYSFS = re.compile(r'write\(\d+ </sys/class/gpio/gpio(\d+)/(value|direction)>, "(\w+)"\) = (\d+)')
SIM_TRANSFER = re.compile(r"</dev/spidev(\d+\.\d+)>, SPI_IOC_MESSAGE\(1\), 0x([0-9a-f]+)\)"
                          r".* = (\d+)$")
SIM_REQUEST = re.compile(r"GPIO_V2_GET_LINE_IOCTL, \{offsets=\[(\d+)\] consumer=\"[^\"]*\" "
                         r"flags=(\w+) fd=(\d+)\}\) = 0")
SIM_SET = re.compile(r"^\S+ ioctl\((\d+) <anon_inode:gpio-line>, GPIO_V2_LINE_SET_VALUES_IOCTL, "
                     r"\{bits=0x([0-9a-f]+) mask=0x1\}\) = 0")
SIM_CLOSE_LINE = re.compile(r"close\((\d+) <anon_inode:gpio-line>\)")


def sim_tokens(path, pins):
    """The program's changes of the lines `pins` and its transfers, in
    order, from an OLED_SIM_LOG file of the stock board (sysfs numbers BCM 0
    as 0): "B24 out" (made an output, low), "B24=1", "T5@spi0.0" (a transfer
    of 5 bytes on spi0.0); and how many of them come before the program's
    first pause."""
    tokens, lines = [], {}
    first_sleep = None
    with open(path) as f:
        for line in f:
            if "usleep" in line:
                if first_sleep is None:
                    first_sleep = len(tokens)
                continue
            if "SPI_IOC_MESSAGE" in line:
                m = SIM_TRANSFER.search(line)
                if m:
                    tokens.append("T%d@spi%s" % (int(m.group(2), 16), m.group(1)))
                continue
            m = SIM_SYSFS.search(line)
            if m:
                pin, kind, text, _ = m.groups()
                if int(pin) in pins:
                    tokens.append(f"B{pin} {text}" if kind == "direction" else f"B{pin}={text}")
                continue
            m = SIM_SET.search(line)
            if m:
                pin = lines.get(int(m.group(1)))
                if pin in pins:
                    tokens.append(f"B{pin}={int(m.group(2), 16) & 1}")
                continue
            m = SIM_REQUEST.search(line)
            if m:
                pin = int(m.group(1))
                lines[int(m.group(3))] = pin
                if pin in pins:
                    tokens.append(f"B{pin} " + {"OUTPUT": "out", "INPUT": "in"}[m.group(2)])
                continue
            m = SIM_CLOSE_LINE.search(line)
            if m:
                lines.pop(int(m.group(1)), None)
    return tokens, first_sleep or 0


def levels_after(tokens):
    """Each program pin's direction and level after these tokens."""
    state = {}
    for t in tokens:
        if t[0] != "B":
            continue
        if " " in t:
            pin, direction = t[1:].split(" ")
            state[int(pin)] = (direction, 0)
        else:
            pin, level = t[1:].split("=")
            state[int(pin)] = (state.get(int(pin), ("out", 0))[0], int(level))
    return state


# --- the kernel's record --------------------------------------------------

EVENT = re.compile(r"^\s*(\w+): (.*)$")


class Record:
    """What the kernel's trace events say about one run whose program
    drives the lines `pins`."""

    def __init__(self, text, base, pins):
        self.tokens = []  # as sim_tokens, up to the SIGINT
        self.after = []  # the tokens after it
        # (panel, its marking or None, length, recorded bytes, transfer number)
        self.transfers = []
        self.cs_faults = []
        self.signalled = False
        self.set_cs = 0
        self.cs_changes = {cs: 0 for cs in CHIP_SELECTS}
        self.setups = []  # the SPI settings the controller took: mode, bits, speed
        level = {}
        cs = {line: 1 for line in CHIP_SELECTS}
        cs_cycled = {line: True for line in CHIP_SELECTS}
        for line in text.splitlines():
            m = EVENT.match(line)
            if not m or line.startswith("#"):
                continue
            event, args = m.groups()
            into = self.after if self.signalled else self.tokens
            if event == "gpio_value":
                number, op, value = args.split()
                pin, value = int(number) - base, int(value)
                if op != "set":
                    continue
                if pin in cs:
                    self.cs_changes[pin] += 1
                    if value == 1 and cs[pin] == 0:
                        cs_cycled[pin] = True
                    cs[pin] = value
                    continue
                level[pin] = value
                if pin in pins:
                    into.append(f"B{pin}={value}")
            elif event == "gpio_direction":
                number, direction = args.split()[:2]
                pin = int(number) - base
                if pin in pins:
                    # A line made an output is first set to its level: one change.
                    if direction == "out" and into and into[-1] == f"B{pin}=0":
                        into.pop()
                    into.append(f"B{pin} {direction}")
            elif event == "spi_setup":
                # A setting the controller refuses never gets this far.
                m = re.search(r"setup mode (\d+), (.*?)(\d+) bits/w, (\d+) Hz max --> (-?\d+)", args)
                if m and m.group(5) == "0":
                    setup = f"mode {m.group(1)} {m.group(2)}{int(m.group(4)) // 1000} kHz"
                    setup = setup.replace(", ", " ")
                    if not self.setups or self.setups[-1] != setup:
                        self.setups.append(setup)
            elif event == "spi_set_cs":
                self.set_cs += 1
            elif event == "spi_transfer_start":
                device = args.split()[0]
                length = int(re.search(r"len=(\d+)", args).group(1))
                tx = re.search(r"tx=\[([0-9a-f-]*)\]", args).group(1)
                recorded = bytes.fromhex(tx.replace("-", ""))
                into.append(f"T{length}@{device}")
                number = len(self.transfers)
                k = panel_of_device(device)
                if k is None:
                    self.cs_faults.append(f"transfer {number}: on {device}, no panel's device")
                    self.transfers.append((None, None, length, recorded, number))
                    continue
                self.transfers.append((k, level.get(PANELS[k]["dc"]), length, recorded, number))
                own = PANELS[k]["cs"]
                if cs[own] != 0 or not cs_cycled[own]:
                    self.cs_faults.append(
                        f"transfer {number} on {device}: its chip select GPIO {own} "
                        + ("high" if cs[own] else "not raised since its transfer before"))
                for other in CHIP_SELECTS:
                    if other != own and cs[other] == 0:
                        self.cs_faults.append(f"transfer {number} on {device}: chip select GPIO"
                                              f" {other}, another device's, low too")
                cs_cycled[own] = False
            elif event == "signal_deliver":
                self.signalled = True
        for line in CHIP_SELECTS:
            if cs[line] != 1:
                self.cs_faults.append(f"chip select GPIO {line} still low at the end")

    def of_panel(self, k):
        return [t for t in self.transfers if t[0] == k]


def bit_bytes(text, base, dropped):
    """Each transfer's bytes as clocked out: MOSI sampled on every rising
    SCLK edge, most significant bit first, one list a transfer. The last
    transfer is left out when the buffer filled (it may be cut short)."""
    groups, problems = [], []
    sclk, mosi = 0, 0
    bits = None
    length = 0

    def close():
        if bits is None:
            return
        if len(bits) != 8 * length:
            problems.append(f"transfer {len(groups)}: {len(bits)} bits clocked for {length} bytes")
        groups.append(bytes(int("".join(map(str, bits[i:i + 8])), 2)
                            for i in range(0, len(bits) - len(bits) % 8, 8)))

    for line in text.splitlines():
        m = EVENT.match(line)
        if not m or line.startswith("#"):
            continue
        event, args = m.groups()
        if event == "spi_transfer_start":
            close()
            bits, length = [], int(re.search(r"len=(\d+)", args).group(1))
        elif event == "gpio_value":
            number, _, value = args.split()
            pin, value = int(number) - base, int(value)
            if pin == MOSI:
                mosi = value
            elif pin == SCLK:
                if value == 1 and sclk == 0 and bits is not None:
                    bits.append(mosi)
                sclk = value
    if dropped:
        # The record ends where the buffer filled, maybe within a transfer.
        if problems and problems[-1].startswith(f"transfer {len(groups)}:"):
            problems.pop()
    else:
        close()
    return groups, problems


TIMED = re.compile(r"^\s*(.*)-(\d+)\s+\[\d+\]\s.*?(\d+)\.(\d+): (\w+): (.*)$")


def signal_timing(text, pid):
    """From the timed instance: the microseconds from the SIGINT's
    generation for `pid` to its delivery and to the process's exit (None
    for what the record lacks), and what went wrong."""
    generated = delivered = exited = None
    pid = int(pid or -1)
    for line in text.splitlines():
        m = TIMED.match(line)
        if not m or line.startswith("#"):
            continue
        task_pid, event, args = int(m.group(2)), m.group(5), m.group(6)
        at = int(m.group(3)) * 1000000 + int(m.group(4).ljust(6, "0")[:6])
        fields = dict(f.split("=", 1) for f in args.split() if "=" in f)
        if event == "signal_generate" and fields.get("pid") == str(pid) and generated is None:
            generated = at
        elif event == "signal_deliver" and task_pid == pid and delivered is None:
            delivered = at
        elif event == "sched_process_exit" and fields.get("pid") == str(pid):
            exited = at
    if generated is None:
        return None, None, "no SIGINT generated for the program in the timed record"
    if exited is None:
        return None, None, "no exit of the program in the timed record"
    if exited < generated:
        return None, None, "the program ended before the SIGINT"
    return (delivered - generated if delivered is not None else None), exited - generated, None


def dropped_events(stats):
    return sum(int(n) for n in re.findall(rb"(?:overrun|dropped events): (\d+)", stats))


# --- comparing ------------------------------------------------------------


def first_token_difference(kernel, sim, what="pin changes and transfers"):
    n = len(kernel)
    i = next((i for i in range(n) if i >= len(sim) or kernel[i] != sim[i]), None)
    if i is None:
        return None

    def show(seq):
        return " ".join(seq[max(0, i - 3):i + 4]) or "(nothing)"

    return (f"{what} differ at step {i} of {n}: the kernel did"
            f" [{show(kernel)}], the emulated board [{show(sim)}]")


def panel_tokens(tokens, k, wiring):
    """The tokens of panel k: the changes of the lines the program drives
    for it and the transfers on its device."""
    pins = wiring_pins(wiring, k)
    device = "@" + PANELS[k]["device"]
    return [t for t in tokens if t.endswith(device) or
            (t[0] == "B" and int(re.match(r"B(\d+)", t).group(1)) in pins)]


def token_difference(kernel, sim, wiring, whole):
    """The first difference between the kernel's tokens and the emulated
    board's: panel by panel (the lines the program drives for each and the
    transfers on its device), then the two panels' order; with `whole`
    the kernel's must end where the emulated board's do, else they are
    compared with as many of the emulated board's."""
    for k in range(len(PANELS)):
        mine, want = panel_tokens(kernel, k, wiring), panel_tokens(sim, k, wiring)
        what = f"panel {k}'s pin changes and transfers"
        diff = first_token_difference(mine, want, what)
        if diff is None and whole and len(mine) != len(want):
            diff = (f"{what}: the kernel's record ends after {len(mine)}, the emulated"
                    f" board's after {len(want)}")
        if diff:
            return diff
    diff = first_token_difference(kernel, sim)
    if diff is None and whole and len(kernel) != len(sim):
        diff = (f"the kernel's record ends after {len(kernel)} pin changes and transfers, the"
                f" emulated board's after {len(sim)}")
    return diff


def compare_stream(record, bits, k, ref_data, ref_marks):
    """Every transfer to panel k (on its SPI device, marked by its
    data/command line) against the emulated board's trace of that panel.
    Returns (bytes sent, bytes compared, first difference or None)."""
    transfers = record.of_panel(k)
    sent = sum(length for _, _, length, _, _ in transfers)
    pos, compared = 0, 0
    device = PANELS[k]["device"]
    mark_name = {None: f"? (BCM {PANELS[k]['dc']} never driven)", 0: "C", 1: "D"}
    for _, mark, length, recorded, i in transfers:
        if pos + length > len(ref_data):
            return sent, compared, (
                f"transfer {i} on {device}: the kernel sent panel {k} bytes {pos} to"
                f" {pos + length - 1}; the emulated board's panel {k} got only {len(ref_data)}"
                f" bytes")
        for j in range(length):
            if ref_marks[pos + j] != mark:
                return sent, compared, (
                    f"panel {k} byte {pos + j} (transfer {i} on {device}, {length} bytes): the"
                    f" kernel marked it {mark_name[mark]} {ref_data[pos + j]:02X}, the emulated"
                    f" board {mark_name[ref_marks[pos + j]]} {ref_data[pos + j]:02X}")
        whole = bits[i] if i < len(bits) else None
        for name, got in (("record", recorded), ("clocked bits", whole)):
            if got is None:
                continue
            want = bytes(ref_data[pos:pos + len(got)])
            if got != want:
                j = next(k for k in range(len(got)) if got[k] != want[k])
                return sent, compared, (
                    f"panel {k} byte {pos + j} (transfer {i} on {device}): the kernel's {name}"
                    f" has {mark_name[mark]} {got[j]:02X}, the emulated board"
                    f" {mark_name[ref_marks[pos + j]]} {want[j]:02X}")
        compared += max(len(recorded), len(whole or b""))
        pos += length
    return sent, compared, None


def fills_end(ref_data, ref_marks, count):
    """Where the emulated board's count-th full-screen fill (Write RAM and
    32768 data bytes) ends."""
    seen, i, n = 0, 0, len(ref_data)
    while i < n:
        if ref_marks[i] == 0 and ref_data[i] == 0x5C and i + 32768 < n and \
                all(ref_marks[i + 1:i + 32769]):
            seen += 1
            if seen == count:
                return i + 32769
            i += 32769
        else:
            i += 1
    return n


def debugfs_lines(text, base):
    """BCM number -> (consumer, direction, level) of the requested lines."""
    lines = {}
    for m in re.finditer(r"gpio-(\d+) \([^|)]*\|(.*?)\s*\) (in|out) +(hi|lo)", text):
        lines[int(m.group(1)) - base] = (m.group(2), m.group(3), int(m.group(4) == "hi"))
    return lines


# --- the steps ------------------------------------------------------------


class Machine:
    def __init__(self, out_dir, sim_root):
        self.out_dir, self.sim_root = out_dir, sim_root
        self.blobs, self.done = read_blobs(os.path.join(out_dir, "data.log"))
        with open(os.path.join(out_dir, "machine")) as f:
            self.name = f.read().split()[0]
        chips = self.blobs.get("chips", b"").decode().splitlines()
        self.chips = [c.rsplit(" ", 2) for c in chips]
        self.base = next((int(c[1]) for c in self.chips if c[0] == "pinctrl-bcm2835"), 0)
        self.refs = {}

    def blob(self, step, part, default=b""):
        return self.blobs.get(f"{step}.{part}", default)

    def ref(self, build, pins):
        """The emulated board's run of a build: each panel's bytes and
        markings, the tokens of the lines `pins`, and how many of them come
        before the first pause."""
        if build not in self.refs:
            folder = os.path.join(self.sim_root, f"ref-{build}")
            streams = [sim_stream(os.path.join(folder, "trace.txt" if k == 0 else f"trace.{k}.txt"))
                       for k in range(len(PANELS))]
            self.refs[build] = (streams,) + sim_tokens(os.path.join(folder, "log.txt"), pins)
        return self.refs[build]


def check_step(m, diffs, step, kind, build, args, exported):
    """oled_check's output against what the situation asks; `exported`:
    the BCM lines a sysfs run before it left exported."""
    out = m.blob(step, "out").decode(errors="replace")
    status = m.blob(step, "status").decode().strip()
    lines = out.splitlines()
    last = lines[-1] if lines else "(nothing)"
    print(f"  {build}{bits_of(m, build)}: oled_check ({kind}): status {status}: {last}")
    for line in lines[1:-1]:
        if not line.endswith(": ok"):
            print(f"      {line}")
    bad = [line for line in lines if not line.endswith(": ok")]
    if kind == "check":
        diffs.check(status == "0" and last == "all is well",
                    f"{step}: oled_check found problems: {bad}")
        sim_file = os.path.join(m.sim_root, f"ref-{build}", f"check-{m.name}.txt")
        if os.path.exists(sim_file):
            with open(sim_file) as f:
                want = f.read().splitlines()
            # The emulated board checks a fresh board; here a run came first.
            exported_lines = tuple(f"BCM {bcm} " for bcm in sorted(exported))
            if exported_lines:
                want = [l.replace(": free: ok", ": exported, as a run of oled_demo leaves it: ok")
                        if l.startswith(exported_lines) else l for l in want]
            if want and lines != want:
                i = next(i for i in range(max(len(lines), len(want)))
                         if i >= len(lines) or i >= len(want) or lines[i] != want[i])
                diffs.check(False, f"{step}: emulator fault: oled_check_sim on the emulated board"
                                   f" of this machine differs from oled_check on the kernel at"
                                   f" line {i + 1}: the kernel's "
                                   f"{lines[i] if i < len(lines) else '(end)'!r}, the emulated"
                                   f" board's {want[i] if i < len(want) else '(end)'!r}")
    elif kind == "exported":
        for bcm in PANEL0_PINS:
            want = (f"exported in sysfs, so the GPIO character device cannot have it; fix: echo"
                    f" {m.base + bcm} > /sys/class/gpio/unexport")
            diffs.check(any(f"BCM {bcm} " in l and l.endswith(want) for l in lines),
                        f"{step}: oled_check does not name BCM {bcm}'s export: {lines}")
        diffs.check(status == "1", f"{step}: oled_check status {status}, 1 expected")
    elif kind == "held":
        diffs.check(any(l.startswith("BCM 24 ") and f'held by "{HOLDER}"; fix: ' in l for l in lines),
                    f"{step}: oled_check does not name the holder of BCM 24: {lines}")
        diffs.check(status == "1", f"{step}: oled_check status {status}, 1 expected")
    elif kind == "nospi":
        device = next((w.split("=", 1)[1] for w in args if w.startswith("--spi-device=")),
                      PANELS[0]["path"])
        diffs.check(any(l.startswith(f"SPI device {device}: missing, so SPI is off; fix: ")
                        for l in lines), f"{step}: oled_check does not say SPI is off: {lines}")
        diffs.check(status == "1", f"{step}: oled_check status {status}, 1 expected")


def shown_word(word):
    """A word of the plan as the program got it: its octal escapes (\\040
    a space, as builds.txt writes them) made into what they stand for."""
    return re.sub(r"\\(0[0-7]{0,3})", lambda m: chr(int(m.group(1), 8)), word)


def demo_step(m, diffs, step, kind, build, stop, program, args, delays):
    """One run of a program under the record; `delays` gets each Ctrl-C
    run's microseconds from its SIGINT's generation to its exit and to its
    delivery (None where the record lacks them) and the panel bytes it
    sent."""
    out, err = m.blob(step, "out"), m.blob(step, "err")
    status = m.blob(step, "status").decode().strip()
    ms = m.blob(step, "ms").decode().strip()
    what = "the whole run" if stop == "full" else f"Ctrl-C at {stop}"
    shown_args = " ".join(shlex.quote(shown_word(word)) for word in args)
    print(f"  {build}{bits_of(m, build)}: {program}{' ' + shown_args if shown_args else ''},"
          f" {what}: status"
          f" {status}, printed {out!r}" + (f" and {err!r}" if err else "")
          + f", {int(ms or 0) / 1000:.1f} s in the guest")
    if kind == "nospi":
        diffs.check(status == "1" and out == b"" and err.startswith(b"Failed to open SPI device."),
                    f"{step}: without spidev: status {status}, printed {out!r} and {err!r}")
        return
    if stop == "full":
        diffs.check(status == "0" and out == b"" and err == b"",
                    f"{step}: the whole run: status {status}, printed {out!r} and {err!r};"
                    f" status 0 and nothing expected")
    else:
        diffs.check(status == "0" and out == HANDLER and err == b"",
                    f"{step}: after Ctrl-C: status {status}, printed {out!r} and {err!r};"
                    f" status 0 and {HANDLER!r} expected")
        pid = m.blob(step, "pid").decode().strip()
        delivered, exited, problem = signal_timing(m.blob(step, "timing.gz").decode(), pid)
        lost = dropped_events(m.blob(step, "timing.stats"))
        diffs.check(lost == 0, f"{step}: the timed record lost {lost} events")
        if diffs.check(problem is None, f"{step}: {problem}"):
            print(f"      SIGINT: delivered {delivered} us and the process ended {exited} us after"
                  f" its generation, by the kernel's clock")
        if kind == "run":
            delays[step] = [exited, 0, delivered]
    if kind == "held":
        return  # the pin failures stay silent; the panel is not compared

    text = m.blob(step, "rig.gz").decode()
    stats = m.blob(step, "rig.stats")
    if not diffs.check(text != "", f"{step}: no record of the run arrived"):
        return
    diffs.check(dropped_events(stats) == 0,
                f"{step}: the trace buffer lost {dropped_events(stats)} events: the record is"
                f" not whole")
    wiring = program_wiring(program, args)
    pins = wiring_pins(wiring)
    record = Record(text, m.base, pins)
    bits, bit_problems = [], []
    if f"{step}.bits.gz" in m.blobs:
        bits_dropped = dropped_events(m.blob(step, "bits.stats")) > 0
        bits, bit_problems = bit_bytes(m.blob(step, "bits.gz").decode(), m.base, bits_dropped)
        for problem in bit_problems[:3]:
            diffs.check(False, f"{step}: clocked lines: {problem}")
    streams, ref_tokens, ref_first_sleep = m.ref(build, pins)

    bit_count = sum(len(b) for b in bits)
    sent_all, need, clean = 0, 0, True
    for k, (ref_data, ref_marks) in enumerate(streams):
        sent, compared, difference = compare_stream(record, bits, k, ref_data, ref_marks)
        clean = diffs.check(difference is None, f"{step}: panel bytes: {difference}") and clean
        sent_all += sent
        if step in delays:
            delays[step][1] = sent_all
        need += fills_end(ref_data, ref_marks, 2)
        if k not in wiring and not sent and not ref_data:
            continue  # a panel the program leaves alone, which got nothing
        clocked = sum(len(bits[i]) for _, _, _, _, i in record.of_panel(k) if i < len(bits))
        print(f"      panel {k} ({PANELS[k]['device']}): {sent} bytes sent in"
              f" {len(record.of_panel(k))} transfers, {compared} compared byte for byte"
              + (f" ({clocked} of them from the clocked lines)" if bits else "")
              + f"; the emulated board's panel {k} got {len(ref_data)} in its whole run")
        if stop == "full":
            diffs.check(sent == len(ref_data),
                        f"{step}: the kernel sent panel {k} {sent} bytes, the emulated board's"
                        f" panel {k} got {len(ref_data)}")
    if bits and clean:
        diffs.check(bit_count >= min(need, sent_all),
                    f"{step}: the clocked lines cover {bit_count} bytes, short of the start-up"
                    f" and two full-screen fills of each panel ({need})")
    for fault in record.cs_faults[:3]:
        diffs.check(False, f"{step}: chip select: {fault}")

    if stop == "full":
        diffs.check(not record.signalled, f"{step}: a SIGINT in the whole run")
        want_tokens = ref_tokens
    else:
        diffs.check(record.signalled, f"{step}: no SIGINT in the record")
        # SIGINT comes at a sleep at the earliest: all before the first is there.
        diffs.check(len(record.tokens) >= ref_first_sleep,
                    f"{step}: the kernel's record holds {len(record.tokens)} pin changes and"
                    f" transfers before SIGINT, the emulated board makes"
                    f" {ref_first_sleep} before its first pause: {ref_tokens[:ref_first_sleep]}")
        want_tokens = ref_tokens[:len(record.tokens)]
        # The interrupt exit sends what the burst holds, and changes no pin.
        flush = [t for t in record.after if t[0] == "T"]
        diffs.check(len(flush) <= 1 and len(flush) == len(record.after),
                    f"{step}: after SIGINT the kernel saw {record.after[:6]}; at most the"
                    f" burst's last transfer expected")
    diff = token_difference(record.tokens, ref_tokens, wiring, stop == "full")
    diffs.check(diff is None, f"{step}: {diff}")

    # The pins as the run left them.
    expected = levels_after(want_tokens)
    debugfs = debugfs_lines(m.blob(step, "gpio").decode(), m.base)
    sysfs = m.blob(step, "sysfs").decode()
    chardev = build_is_chardev(m, build)
    shown = []
    for bcm in sorted(pins, reverse=True):
        line = debugfs.get(bcm)
        shown.append(f"BCM {bcm} " + (f"{line[1]} {line[2]} ({line[0]})" if line else "free"))
        if chardev:
            diffs.check(line is None, f"{step}: BCM {bcm} still requested after the run: {line}")
        else:
            want = expected.get(bcm)
            got = (line[1], line[2]) if line and line[0] == "sysfs" else None
            exported = f"gpio{m.base + bcm} " in sysfs
            left = f"exported, {got[0]}, level {got[1]}" if got else (
                f"requested by {line[0]!r}" if line else "not exported")
            wanted = f"exported, {want[0]}, level {want[1]}" if want else "not exported"
            diffs.check(got == want and exported == (want is not None),
                        f"{step}: BCM {bcm} left {left}; the emulated board leaves it {wanted}")
    for panel in PANELS:
        cs, consumer = panel["cs"], panel["consumer"]
        cs_line = debugfs.get(cs)
        diffs.check(cs_line is not None and cs_line[0] == consumer,
                    f"{step}: GPIO {cs} is {cs_line}, not held by {consumer}")
        refused = f"export-cs {cs} refused" in sysfs
        diffs.check(refused, f"{step}: GPIO {cs}'s export was not refused: {sysfs!r}")
        shown.append(f"GPIO {cs} " + (f"held by {cs_line[0]!r}" if cs_line else "free")
                     + (", its export refused" if refused else ""))
    changes = ", ".join(f"GPIO {cs} {n}" for cs, n in record.cs_changes.items())
    print(f"      pins after: {', '.join(shown)}; chip-select changes: {changes};"
          f" {record.set_cs} spi_set_cs events")
    if record.setups:
        print(f"      SPI settings the controller took: {'; '.join(record.setups)}")


def build_kind(m, build):
    with open(os.path.join(m.sim_root, f"ref-{build}", "kind")) as f:
        return f.read().split()


def build_is_chardev(m, build):
    return "chardev" in build_kind(m, build)


def bits_of(m, build):
    """How the report names a build's programs: the 64-bit ones apart
    from the 32-bit ones."""
    return " (64-bit)" if "arm64" in build_kind(m, build) else " (32-bit)"


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    m = Machine(*argv)
    diffs = Differences()
    with open(os.path.join(m.out_dir, "machine")) as f:
        machine_line = f.read().strip()
    wall = open(os.path.join(m.out_dir, "wall")).read().strip()
    chips = "; ".join(f"{c[0]} base {c[1]}, {c[2]} lines" for c in m.chips)
    print(f"{machine_line}: {wall} s wall time; GPIO chips: {chips or 'none'}")
    diffs.check(m.done, "the guest did not finish its plan (no @@DONE on the data port)")
    with open(os.path.join(m.out_dir, "plan")) as f:
        plan = [line.split() for line in f if line.strip() and not line.startswith("#")]
    exported = set()
    delays = {}
    # (step, stop, build, bytes sent, microseconds to the exit and to the delivery, equal)
    ctrl_c = []
    for words in plan:
        if words[0] == "unexport":
            exported -= {int(w) for w in words[1:]}
        if words[0] not in ("check", "demo"):
            continue
        step, build = words[1], words[2]
        kind = step.split("-")[0]
        if not any(name.startswith(step + ".") for name in m.blobs):
            diffs.check(False, f"{step}: no result arrived")
            continue
        if words[0] == "check":
            check_step(m, diffs, step, kind, build, words[3:], exported)
        else:
            # demo ID BUILD STOP BITS_KB TRACE_KB PROGRAM [ARG...]
            program, args = words[6], words[7:]
            before = len(diffs.items)
            demo_step(m, diffs, step, kind, build, words[3], program, args, delays)
            if step in delays:
                exited, sent, delivered = delays[step]
                ctrl_c.append((step, words[3], build, sent, exited, delivered,
                               len(diffs.items) == before))
            if not build_is_chardev(m, build) and kind not in ("nospi", "held"):
                exported |= wiring_pins(program_wiring(program, args))
    if ctrl_c:
        print("  Ctrl-C runs: the stop, the panel bytes sent, the microseconds from the SIGINT's"
              " generation to the process's exit and to the signal's delivery, by the kernel's"
              " clock, and the stream:")
        for step, stop, build, sent, exited, delivered, equal in ctrl_c:
            times = "".join(f" {'?' if t is None else t:>8} us" for t in (exited, delivered))
            print(f"    {step:<24} {build:<18} {stop:<13} {sent:>8} bytes{times}  "
                  + ("equal up to the interruption" if equal else "DIFFERENT (see below)"))
        # The 32-bit programs' and the 64-bit programs' delays apart.
        for bits in sorted({bits_of(m, c[2]) for c in ctrl_c}):
            runs = [c for c in ctrl_c if bits_of(m, c[2]) == bits]
            timed = [(e, step, stop, d) for step, stop, _, _, e, d, _ in runs if e is not None]
            if not timed:
                continue
            worst = max(timed)
            # The program's own part: from the delivery, at the end of the
            # kernel call in flight, to the exit.
            own = [e - d for e, _, _, d in timed if d is not None]
            print(f"  Ctrl-C{bits}: {len(runs)} runs, {sum(c[-1] for c in runs)} equal up to the"
                  f" interruption; from SIGINT to exit: median"
                  f" {statistics.median(e for e, *_ in timed):.0f} us, worst {worst[0]} us"
                  f" ({worst[1]}, at {worst[2]})" + (
                      f"; from the delivery to exit: median {statistics.median(own):.0f} us,"
                      f" worst {max(own)} us" if own else ""))
    for item in diffs.items:
        print(f"  DIFFERENCE: {item}")
    print(f"  {m.name}: " + (f"{len(diffs.items)} differences" if diffs.items else "no difference"))
    return 1 if diffs.items else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
