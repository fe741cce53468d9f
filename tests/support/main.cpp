// The test programs' main: GoogleTest's, with every test given its own
// empty scratch folder as it starts (scratch.h).
#include "scratch.h"

#include <gtest/gtest.h>

namespace {

class ScratchFolders : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override { test::start_scratch_dir(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns and deletes its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchFolders);
    return RUN_ALL_TESTS();
}
