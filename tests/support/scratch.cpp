#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace test {

namespace {

namespace fs = std::filesystem;

// Suite.Name, a parameterised test's slashes made underscores; "none"
// outside any test.
std::string current_test() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) {
        return "none";
    }
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

// Empties (or makes) DIR; a death test's child, which runs the test again
// in a process of its own, keeps what the test wrote before it.
void prepare(const fs::path& dir) {
    std::error_code error;
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
        fs::remove_all(dir, error);
        if (error) {
            ADD_FAILURE() << "cannot empty the scratch folder " << dir << ": " << error.message();
        }
    }
    fs::create_directories(dir, error);
    if (error) {
        ADD_FAILURE() << "cannot make the scratch folder " << dir << ": " << error.message();
    }
    setenv("TEST_TMPDIR", dir.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
}

std::string prepared_for; // the test whose folder is ready

fs::path folder_of(const std::string& test) {
    return fs::path(OLED_TEST_SCRATCH) / test;
}

} // namespace

std::string scratch_dir() {
    const std::string name = current_test();
    if (name != prepared_for) {
        prepare(folder_of(name));
        prepared_for = name;
    }
    return folder_of(name).string();
}

void start_scratch_dir() {
    prepared_for = current_test();
    prepare(folder_of(prepared_for));
}

std::string fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(scratch_dir()) / name;
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir, error);
    if (error) {
        ADD_FAILURE() << "cannot make " << dir << ": " << error.message();
    }
    return dir.string();
}

} // namespace test
