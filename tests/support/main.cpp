// The test programs' main: GoogleTest's, with every test started in its
// own empty scratch folder (scratch.h). Each test makes its own objects on
// its own board (board_test.h).
#include "scratch.h"

#include <gtest/gtest.h>

namespace {

class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override { test::start_scratch_dir(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns and deletes its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return RUN_ALL_TESTS();
}
