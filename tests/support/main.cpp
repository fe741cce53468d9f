// The test programs' main: GoogleTest's, with every test started from a
// fresh state: its own empty scratch folder (scratch.h), and the layers
// put back as a fresh process has them, with the options this test
// program runs every test with (board_test.h). Tests run one after the
// other in one process, as GoogleTest runs them.
#include "board_test.h"
#include "scratch.h"

#include <gtest/gtest.h>

namespace {

class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override {
        test::start_scratch_dir();
        test::fresh_layers();
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns and deletes its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    return RUN_ALL_TESTS();
}
