"""Runs examples/status.py, with its arguments, on the emulated board: the
status.py imports oled128.sim where it imports oled128. At exit it prints
what the board's panel holds, as one line of JSON: whether its display is
on, and how many pixels of its memory are not black."""

import atexit
import json
import os
import runpy
import sys

import oled128.sim as sim

STATUS = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "status.py")


def report():
    lit = int((sim.memory() != 0).sum())
    print(json.dumps({"display_on": sim.display_on(), "lit": lit}), flush=True)


sys.modules["oled128"] = sim
atexit.register(report)
sys.argv = [STATUS] + sys.argv[1:]
runpy.run_path(STATUS, run_name="__main__")
