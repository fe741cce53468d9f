"""Runs pytest on this folder: the ctest entry PythonModule. Exits 77
(skipped) where pytest is missing, and fails a run that found no test."""

import sys

try:
    import pytest
except ImportError:
    print("skipped: the Python module's tests need pytest "
          "(Debian: apt-get install python3-pytest)")
    sys.exit(77)

folder = sys.argv[1]
# No .pytest_cache in the sources.
status = pytest.main(["-q", "-p", "no:cacheprovider", folder])
sys.exit(1 if status == pytest.ExitCode.NO_TESTS_COLLECTED else int(status))
