// Programs the tests start, without a shell: the program and its arguments
// as words, settings added to the environment, standard input from a file,
// standard output and error captured (or standard output sent to a file),
// or all three on a pseudo-terminal of its own; then the exit status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct Launch {
    Launch() = default;
    Launch(std::vector<std::string> command_words, std::vector<std::string> settings = {})
        : command(std::move(command_words)), env(std::move(settings)) {}

    // The program (looked up on PATH when it has no slash) and its arguments.
    std::vector<std::string> command;
    // "NAME=value" settings, in place of inherited variables of the same
    // name. Inherited OLED_SIM_* settings are dropped: the program sees
    // only the settings the test names.
    std::vector<std::string> env;
    std::string input_from = "/dev/null";
    // A file for standard output (made or emptied), in place of capturing it.
    std::string output_to;
    // The folder it starts in; empty for the test's own.
    std::string work_dir;
    // A pseudo-terminal of this many columns and rows, passing output
    // through unchanged (no line-feed translation), as its standard input,
    // output and error and its controlling terminal; 0 for none.
    int terminal_columns = 0;
    int terminal_rows = 0;
};

struct Run {
    int status = -1; // exit status, or 128 + signal; 127 when it could not start
    std::string out;
    std::string err; // when it could not start: why
};

// A started program. One still running when its Child goes is killed and
// waited for. Captured output is read in wait(): a program that prints
// more than a pipe holds (64 KiB) waits for it there.
class Child {
  public:
    explicit Child(const Launch& launch);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;

    pid_t pid() const { return pid_; }
    // The test's side of the pseudo-terminal (-1 without one): it reads
    // what the program writes there, and what it writes the program reads
    // as typed.
    int terminal() const { return terminal_; }
    // Waits for the end: what it printed and its exit status.
    Run wait();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int terminal_ = -1;
    Run result_;
};

// Starts a program and waits for it.
Run run(const Launch& launch);

// The words that start a program of this build: the test runner (qemu-arm
// or qemu-aarch64 with the target's libraries in a cross build), the
// program's path and its arguments.
std::vector<std::string> built(const std::string& path, const std::vector<std::string>& args = {});

// The emulated demo program: its path, and the words that start it.
std::string demo_sim_path();
std::vector<std::string> demo_sim(const std::vector<std::string>& args = {});

// oled_demo_sim with these settings, input from /dev/null, its outputs
// captured.
Run run_demo(const std::vector<std::string>& env, const std::string& work_dir = "");

// A whole fast run, without the live view, of the emulated demo program
// with these flags on a board (empty for the stock one), with more
// settings: what it printed, and the panel trace and final picture it
// wrote in the scratch folder as NAME.trace and NAME.png.
struct DemoOutput {
    Run run;
    std::string trace;
    std::string png;
};
DemoOutput demo_outputs(const std::vector<std::string>& flags, const std::string& board,
                        const std::string& name, const std::vector<std::string>& more = {});

// What an action in the test's own process prints on its standard output
// and error, caught in files of the scratch folder (GoogleTest's own
// capture writes in /tmp) and removed once read.
struct Printed {
    std::string out;
    std::string err;
};
Printed printed_by(const std::function<void()>& action);

} // namespace test
