#!/usr/bin/env python3
"""Each of analyse.py's checks against a deliberately broken input: a
boot's results (or the emulated board's reference) changed in one place,
which the analysis must then report. Every trial runs analyse.py on a
copy; nothing of the results or the build tree changes.

Usage: broken_inputs.py SIM_ROOT OUT_DIR...
  SIM_ROOT  build/rig
  OUT_DIR   a boot's results (run.sh): each brings the trials its steps
            allow (a compared run of oled_demo on panel 0, one of a program
            that drives panel 1, oled_check's steps, the boot without the
            spidev node)
Exit status 0 when every broken input was reported, 1 otherwise.
"""

import base64
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import analyse  # noqa: E402

# The trials side by side: each is an analysis in a process of its own.
POOL = ThreadPoolExecutor(max_workers=4)


def write_data(path, blobs):
    with open(path, "w") as f:
        for name, data in blobs.items():
            if name.endswith(".gz"):
                data = gzip.compress(data)
            f.write(f"@@BEGIN {name} {hashlib.md5(data).hexdigest()}\n")
            text = base64.b64encode(data).decode()
            for i in range(0, len(text), 76):
                f.write(text[i:i + 76] + "\n")
            f.write(f"@@END {name}\n")
        f.write("@@DONE\n")


def trial(out_dir, sim_root, title, expect, step, blob=None, ref=None):
    """Runs the analysis of `step` alone with one blob (blob: (name,
    function of its bytes)) or one reference file (ref: (build, file,
    function of its text)) changed. Returns whether it reported `expect`,
    and the lines that say so."""
    blobs, _ = analyse.read_blobs(os.path.join(out_dir, "data.log"))
    with open(os.path.join(out_dir, "plan")) as f:
        plan = [line for line in f if line.split()[:1] == ["chips"] or
                (len(line.split()) > 1 and line.split()[1] == step)]
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("machine", "wall"):
            shutil.copy(os.path.join(out_dir, name), tmp)
        with open(os.path.join(tmp, "plan"), "w") as f:
            f.writelines(plan)
        if blob:
            name, change = blob
            blobs[name] = change(blobs.get(name, b""))
        write_data(os.path.join(tmp, "data.log"), blobs)
        sims = os.path.join(tmp, "sim")
        for entry in os.listdir(sim_root):
            if not entry.startswith("ref-"):
                continue
            os.makedirs(os.path.join(sims, entry))
            for name in os.listdir(os.path.join(sim_root, entry)):
                source = os.path.join(sim_root, entry, name)
                target = os.path.join(sims, entry, name)
                if ref and entry == f"ref-{ref[0]}" and name == ref[1]:
                    with open(source) as f:
                        text = ref[2](f.read())
                    with open(target, "w") as f:
                        f.write(text)
                else:
                    os.symlink(source, target)
        run = subprocess.run([sys.executable, os.path.join(HERE, "analyse.py"), tmp, sims],
                             capture_output=True, text=True)
    reported = run.returncode == 1 and expect in run.stdout
    text = ("reported" if reported else "NOT REPORTED") + f": {title}"
    if not reported:
        last = run.stdout.splitlines()[-6:] + run.stderr.splitlines()[-3:]
        text += "\n    " + "\n    ".join(last)
    return reported, text


def replace_once(pattern, replacement):
    def change(data):
        text = data.decode()
        new, count = re.subn(pattern, replacement, text, count=1, flags=re.M)
        if count != 1:
            raise SystemExit(f"broken_inputs.py: nothing matches {pattern!r}")
        return new.encode()
    return change


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    sim_root = os.path.abspath(argv[0])
    trials = []
    for out_dir in argv[1:]:
        trials += boot_trials(os.path.abspath(out_dir), sim_root)
    results = []
    for future in trials:
        reported, text = future.result()
        print(text, flush=True)
        results.append(reported)
    print(f"{sum(results)} of {len(results)} broken inputs reported")
    return 0 if results and all(results) else 1


def boot_trials(out_dir, sim_root):
    machine = analyse.Machine(out_dir, sim_root)
    base = machine.base
    with open(os.path.join(out_dir, "plan")) as f:
        plan = [line.split() for line in f]
    # demo ID BUILD STOP BITS_KB TRACE_KB PROGRAM [ARG...]; the runs of
    # each wiring, whole runs first, then the longest Ctrl-C runs.
    demos = [w for w in plan if w[0] == "demo" and w[1].startswith("run-")]
    demos = [w for w in demos if w[3] == "full"] + sorted(
        (w for w in demos if w[3].startswith("bytes:")), key=lambda w: -int(w[3][6:]))
    wiring = {w[1]: analyse.program_wiring(w[6], w[7:]) for w in demos}

    def is_64(words):
        return "arm64" in analyse.build_kind(machine, words[2])
    # The checks of panel 0's runs on the 32-bit runs of oled_demo; oled_show's
    # and the 64-bit programs' have trials of their own.
    runs = [w for w in demos if list(wiring[w[1]]) == [0] and w[6] == "oled_demo" and not is_64(w)]
    shows = [w for w in demos if w[6] == "oled_show"]
    runs_64 = [w for w in demos if is_64(w)]
    panel1_runs = [w for w in demos if 1 in wiring[w[1]]]
    both = [w for w in panel1_runs if 0 in wiring[w[1]]]
    results = []

    def flip_hex(line_number):
        def change(text):
            lines = text.split("\n")
            mark, value = lines[line_number].split()
            lines[line_number] = f"{mark} {int(value, 16) ^ 0x01:02X}"
            return "\n".join(lines)
        return change

    def flip_mark(text):
        lines = text.split("\n")
        lines[5] = ("D" if lines[5][0] == "C" else "C") + lines[5][1:]
        return "\n".join(lines)

    def drop_reset_release(text):
        new, count = re.subn(r'^.*(gpio25/value>, "1"|GPIO_V2_LINE_SET_VALUES_IOCTL, '
                             r'\{bits=0x1 ).*\n', "", text, count=1, flags=re.M)
        assert count == 1
        return new

    def one(title, expect, step, **change):
        results.append(POOL.submit(trial, out_dir, sim_root, title, expect, step, **change))

    if runs:
        run, build = runs[0][1], runs[0][2]
        one("one byte of the emulated board's trace flipped", "panel 0 byte 100 ", run,
            ref=(build, "trace.txt", flip_hex(100)))
        one("one marking of the emulated board's trace flipped", "panel 0 byte 5 ", run,
            ref=(build, "trace.txt", flip_mark))
        one("the reset's release missing from the emulated call log",
            "pin changes and transfers differ", run, ref=(build, "log.txt", drop_reset_release))
        one("a chip-select release missing from the kernel's record", "chip select", run,
            blob=(f"{run}.rig.gz", replace_once(rf"^(spi_transfer_start: .*\n(?:.*\n)*?)"
                                                rf"gpio_value: {base + 8} set 1\n", r"\1")))
        one("a data/command change missing from the kernel's record",
            "pin changes and transfers differ", run,
            blob=(f"{run}.rig.gz", replace_once(rf"^(gpio_value: {base + 24} set 0\n)((?:.*\n)*?)"
                                                rf"gpio_value: {base + 24} set 1\n", r"\1\2")))
        one("events lost from the trace buffer", "lost", run,
            blob=(f"{run}.rig.stats", replace_once(r"dropped events: 0", "dropped events: 5")))
        one("the program printed something", "printed", run,
            blob=(f"{run}.out", lambda data: data + b"x"))
        if f"{run}.bits.gz" in machine.blobs:
            def flip_mosi(data):
                lines = data.decode().split("\n")
                hits = [i for i, l in enumerate(lines)
                        if l.startswith(f"gpio_value: {base + 10} set ")]
                i = hits[1000]
                lines[i] = lines[i][:-1] + ("0" if lines[i].endswith("1") else "1")
                return "\n".join(lines).encode()
            one("one bit on MOSI flipped in the clocked lines", "clocked bits", run,
                blob=(f"{run}.bits.gz", flip_mosi))
    # oled_show: a byte of the picture in the emulated board's stream, and
    # a bit of the text on the clocked lines.
    picture = next((w for w in shows if "picture.png" in w[7:]), None)
    if picture:
        run, build = picture[1], picture[2]
        length = len(analyse.sim_stream(os.path.join(sim_root, f"ref-{build}", "trace.txt"))[0])
        # Within the picture's rows: the last 16 rows of the screen are bars.
        at = length - 128 * 2 * 16 - 1000
        one(f"one byte of the picture in oled_show's expected stream flipped ({build})",
            f"panel 0 byte {at} ", run, ref=(build, "trace.txt", flip_hex(at)))
    text = next((w for w in shows if any(a.startswith("--text") for a in w[7:]) and
                 f"{w[1]}.bits.gz" in machine.blobs), None)
    if text:
        run = text[1]

        def flip_last_mosi(data):
            # Some 12 bytes before the end: within the text's last cells.
            lines = data.decode().split("\n")
            hits = [i for i, l in enumerate(lines)
                    if l.startswith(f"gpio_value: {base + 10} set ")]
            i = hits[-100]
            lines[i] = lines[i][:-1] + ("0" if lines[i].endswith("1") else "1")
            return "\n".join(lines).encode()
        one(f"one bit of oled_show's text flipped on the clocked lines ({text[2]})",
            "clocked bits", run, blob=(f"{run}.bits.gz", flip_last_mosi))
    # A 64-bit run: one transfer's first byte changed in the kernel's record.
    for words in runs_64[:1]:
        run = words[1]

        def change_transfer(data):
            lines = data.decode().split("\n")
            hits = [i for i, l in enumerate(lines) if l.startswith("spi_transfer_start: ")]
            i = hits[len(hits) // 2]
            m = re.search(r"tx=\[([0-9a-f]{2})", lines[i])
            flipped = f"{int(m.group(1), 16) ^ 0x10:02x}"
            lines[i] = lines[i][:m.start(1)] + flipped + lines[i][m.end(1):]
            return "\n".join(lines).encode()
        one(f"a transfer's byte changed in the kernel's record of a 64-bit run ({words[2]},"
            f" {words[3]})", "the kernel's record has", run,
            blob=(f"{run}.rig.gz", change_transfer))
    stopped = next((w[1] for w in runs if w[3] != "full"), None)
    if stopped:
        one("the program's exit missing from the timed record", "no exit of the program",
            stopped,
            blob=(f"{stopped}.timing.gz", replace_once(r"^.*sched_process_exit: .*\n", "")))
    # Panel 1: its stream, its lines, its chip select.
    for words in (both + panel1_runs)[:1]:
        run, build = words[1], words[2]
        one(f"one byte of panel 1's stream flipped ({words[6]})", "panel 1 byte 100 ", run,
            ref=(build, "trace.1.txt", flip_hex(100)))
    for words in [w for w in panel1_runs if w not in both] + both:
        run, build = words[1], words[2]
        if analyse.build_is_chardev(machine, build):
            continue
        dc = wiring[run][1][0]

        def move_dc_change(text, dc=dc):
            # The first change of panel 1's data/command moved past the
            # transfer after it.
            new, count = re.subn(rf'^(.*gpio{dc}/value>, "0".*\n)((?:.*\n)*?)'
                                 rf'(.*</dev/spidev0\.1>, SPI_IOC_MESSAGE.*\n)',
                                 r"\2\3\1", text, count=1, flags=re.M)
            assert count == 1
            return new
        one(f"a change of panel 1's data/command (BCM {dc}) moved in the emulated call log"
            f" ({words[6]})", "panel 1's pin changes and transfers differ", run,
            ref=(build, "log.txt", move_dc_change))
        break
    for words in both + panel1_runs:
        run = words[1]
        # A transfer of panel 1 in the middle of the run put on spi0.0.
        def wrong_device(data):
            lines = data.decode().split("\n")
            hits = [i for i, l in enumerate(lines) if l.startswith("spi_transfer_start: spi0.1 ")]
            i = hits[len(hits) // 2]
            lines[i] = lines[i].replace("spi0.1", "spi0.0", 1)
            return "\n".join(lines).encode()
        one(f"a transfer on the wrong chip select in the kernel's record ({words[6]})",
            "its chip select GPIO 8 high", run, blob=(f"{run}.rig.gz", wrong_device))
        break
    for words in runs:
        run, build = words[1], words[2]
        if analyse.build_is_chardev(machine, build):
            one("a line still requested after a character-device run", "still requested", run,
                blob=(f"{run}.gpio", lambda d: d + f" gpio-{base + 24} (GPIO24"
                      "              |oled128             ) out hi \n".encode()))
            break
    for words in runs:
        run, build = words[1], words[2]
        if not analyse.build_is_chardev(machine, build):
            one("BCM 25 left at the other level by a sysfs run", "BCM 25 left", run,
                blob=(f"{run}.gpio", replace_once(rf"(gpio-{base + 25} \(.*\) out) hi", r"\1 lo")))
            break
    checks = [w[1] for w in plan if w[0] == "check"]
    for prefix, title, expect, pattern, replacement in (
            ("check-", "oled_check finding a problem", "oled_check found problems",
             "all is well", "1 problem found"),
            ("held-check-", "oled_check not naming the line's holder", "does not name the holder",
             r"^BCM 24 .*\n", ""),
            ("exported-check-", "oled_check not naming an exported line",
             "does not name BCM 24's export", r"^BCM 24 .*\n", ""),
            ("nospi-check-", "oled_check not saying that SPI is off", "does not say SPI is off",
             r"^SPI device .*\n", "")):
        step = next((c for c in checks if c.startswith(prefix)), None)
        if step:
            one(title, expect, step, blob=(f"{step}.out", replace_once(pattern, replacement)))
    step = next((w[1] for w in plan if w[0] == "demo" and w[1].startswith("nospi-run-")), None)
    if step:
        one("oled_demo without spidev ending with status 0", "without spidev", step,
            blob=(f"{step}.status", lambda d: b"0\n"))
    return results


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
