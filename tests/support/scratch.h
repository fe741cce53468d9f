// Scratch folders: a test writes only inside a folder of its own under the
// build tree, emptied as the test starts, so that no test reads a file an
// earlier run left there and no two tests share one.
#pragma once

#include <string>

namespace test {

// The running test's folder (SCRATCH/Suite.Name). It is emptied, or made,
// once in each test, as the test starts (the test programs' main asks for
// it then); GoogleTest's temporary folder (testing::TempDir, set through
// TEST_TMPDIR) and the TMPDIR of every program a test starts are that
// folder. (GoogleTest's CaptureStdout writes in /tmp whatever these say:
// printed_by in process.h catches output inside the folder.)
std::string scratch_dir();

// For the test programs' main, as each test starts: empties the test's
// folder even when it was already made (a test repeated in one process).
void start_scratch_dir();

// A fresh, empty folder NAME inside it.
std::string fresh_dir(const std::string& name);

} // namespace test
