/*
 * Starts programs for the tests and collects their output and exit status. A Launch is turned into
 * an argument list, an environment and a set of descriptors before the fork; the child only puts
 * these in place and executes the program. A failed start is kept as a result with status 127 and
 * a message, so callers read it like any other run. wait() drains the pipes and then reaps the
 * child. printed_by() does the like for code inside the test process, by redirecting its own
 * output to files.
 */
#include "process.h"

#include "files.h"
#include "scratch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace test {

namespace {

// Every word of a command or environment, with the null pointer after
// them that execve wants.
class Words {
  public:
    explicit Words(std::vector<std::string> words) : words_(std::move(words)) {
        // The pointers lead into words_, so the strings must stay put from here on: no word may be
        // added or changed, nor the object copied, while the list is in use.
        for (std::string& w : words_) {
            pointers_.push_back(w.data());
        }
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// A setting without '=' is all name, since find() then gives npos.
std::string name_of(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

// The inherited environment less the OLED_SIM_* settings and the names
// the launch sets, then the launch's settings, a later one of a name in
// place of an earlier one (as env(1) has it).
std::vector<std::string> environment(const std::vector<std::string>& settings) {
    // Whether a setting from index `from` on has the same name as WORD. Settings A=1, B=2, A=3
    // thus come out as B=2, A=3.
    const auto set_later = [&](const std::string& word, size_t from) {
        for (size_t i = from; i < settings.size(); i++) {
            if (name_of(settings[i]) == name_of(word)) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string word = *e;
        if (word.rfind("OLED_SIM_", 0) != 0 && !set_later(word, 0)) {
            out.push_back(word);
        }
    }
    for (size_t i = 0; i < settings.size(); i++) {
        if (!set_later(settings[i], i + 1)) {
            out.push_back(settings[i]);
        }
    }
    return out;
}

// The file a program name stands for: itself when it has a slash, else
// the first executable of that name on PATH (else the name, which then
// fails to start with ENOENT).
std::string path_of(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH means the current folder.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return program;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        // The -1 marks it as closed, so a second call on the same variable does nothing.
        fd = -1;
    }
}

// In the child: FD as TARGET, open across exec.
void move_to(int fd, int target) {
    if (fd == target) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
        // cleared by hand. A real copy from dup2 never has it.
        fcntl(fd, F_SETFD, 0);
    } else {
        dup2(fd, target);
    }
}

int status_of(int raw) {
    // An exit code is passed on as it is; death by a signal gives 128 plus its number, as shells
    // report it, so SIGKILL gives 137.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

} // namespace

Child::Child(const Launch& launch) {
    // Reads errno, so it has to run before any clean-up that could change it.
    const auto fail = [this](const std::string& what) {
        result_.status = 127;
        result_.err = what + ": " + std::strerror(errno) + "\n";
    };
    if (launch.command.empty()) {
        errno = EINVAL;
        fail("no program to start");
        return;
    }
    // The path and both lists are made before the fork, because building them allocates memory,
    // which the child may not do.
    const std::string program = path_of(launch.command[0]);
    const Words argv(launch.command);
    const Words envp(environment(launch.env));

    // The child's ends: standard input, output and error, or the terminal.
    int input = -1;
    int output = -1;
    int error = -1;
    int side = -1;
    int pipe_out[2] = {-1, -1};
    int pipe_err[2] = {-1, -1};
    int exec_error[2] = {-1, -1}; // the errno of a failed exec, closed by a good one
    const auto close_all = [&] {
        for (int* fd : {&input, &output, &error, &side, &pipe_out[1], &pipe_err[1], &exec_error[0],
                        &exec_error[1]}) {
            close_fd(*fd);
        }
    };
    if (launch.terminal_columns > 0) {
        winsize size = {};
        size.ws_col = static_cast<unsigned short>(launch.terminal_columns);
        size.ws_row = static_cast<unsigned short>(launch.terminal_rows);
        if (openpty(&terminal_, &side, nullptr, nullptr, &size) != 0) {
            fail("openpty");
            return;
        }
        // openpty sets no close-on-exec flag, and without it the child would keep both ends open
        // beyond its three standard ones.
        fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        fcntl(side, F_SETFD, FD_CLOEXEC);
        termios mode = {};
        tcgetattr(side, &mode);
        // With output processing off the terminal passes a line feed through unchanged instead of
        // sending a carriage return before it.
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(side, TCSANOW, &mode);
    } else {
        input = open(launch.input_from.c_str(), O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            fail("cannot read " + launch.input_from);
            return;
        }
        // With a file given no output pipe is made, and the text goes to the file rather than into
        // the result.
        if (!launch.output_to.empty()) {
            output = open(launch.output_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (output < 0) {
                fail("cannot write " + launch.output_to);
                close_all();
                return;
            }
        } else if (pipe2(pipe_out, O_CLOEXEC) == 0) {
            out_ = pipe_out[0];
            output = pipe_out[1];
        }
        if (pipe2(pipe_err, O_CLOEXEC) == 0) {
            err_ = pipe_err[0];
            error = pipe_err[1];
        }
        if (output < 0 || error < 0) {
            fail("pipe");
            close_all();
            return;
        }
    }
    if (pipe2(exec_error, O_CLOEXEC) != 0) {
        fail("pipe");
        close_all();
        return;
    }

    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        sigset_t none;
        // A signal mask survives both fork and exec, so signals blocked in the test process would
        // stay blocked in the program.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (side >= 0) {
            // Only a session leader without a terminal can take one as its controlling terminal,
            // so setsid comes before the ioctl.
            setsid();
            ioctl(side, TIOCSCTTY, 0);
            input = output = error = side;
        }
        move_to(input, STDIN_FILENO);
        move_to(output, STDOUT_FILENO);
        move_to(error, STDERR_FILENO);
        if (launch.work_dir.empty() || chdir(launch.work_dir.c_str()) == 0) {
            execve(program.c_str(), argv.get(), envp.get());
        }
        // Reached only when chdir or execve failed; errno then tells the parent why.
        const int why = errno;
        (void)!write(exec_error[1], &why, sizeof why);
        // Unlike exit, this does not flush the stdio buffers inherited from the parent, whose text
        // would otherwise appear twice.
        _exit(127);
    }
    // Saved at once, since the calls below may overwrite it.
    const int forked = errno;
    // The parent's own copy must go first, or the read below would never see the end of the pipe
    // after a good exec.
    close_fd(exec_error[1]);
    int why = 0;
    // Blocks until the exec has succeeded (end of file) or failed (a whole int), so the
    // constructor returns with the outcome known.
    const bool exec_failed = pid_ > 0 && read(exec_error[0], &why, sizeof why) == sizeof why;
    close_all();
    if (pid_ < 0) {
        errno = forked;
        fail("fork");
    } else if (exec_failed) {
        errno = why;
        fail("cannot start " + program + (launch.work_dir.empty() ? "" : " in " + launch.work_dir));
    }
}

Child::~Child() {
    if (pid_ > 0) {
        // Killing alone would leave a zombie; wait() reaps it. Once wait() has run, pid_ is -1 and
        // no signal goes to a number that may since belong to another process.
        kill(pid_, SIGKILL);
        wait();
    }
    close_fd(terminal_);
}

// May be called again: with the pipes closed and pid_ at -1 it just returns the stored result. It
// reads the two pipes, not the terminal.
Run Child::wait() {
    // Both pipes to their ends, then the exit status.
    std::string* into[2] = {&result_.out, &result_.err};
    int* fds[2] = {&out_, &err_};
    char buf[65536];
    while (out_ >= 0 || err_ >= 0) {
        // Both are watched together, because a child blocked on one full pipe would never finish
        // the other. poll skips a descriptor of -1, so a pipe that has ended drops out.
        pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (size_t i = 0; i < 2; i++) {
            // A hang-up counts as well as data: the read then returns what is left, and 0 at the
            // end.
            if (ready[i].revents == 0) {
                continue;
            }
            const ssize_t n = read(*fds[i], buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(*fds[i]);
            }
        }
    }
    close_fd(out_);
    close_fd(err_);
    if (pid_ > 0) {
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        // A child that could not execute left with 127, so the status agrees with the one fail()
        // set.
        result_.status = status_of(raw);
        pid_ = -1;
    }
    return result_;
}

Run run(const Launch& launch) {
    return Child(launch).wait();
}

std::vector<std::string> built(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    // The runner is split at white space and put before the path, which then becomes its argument;
    // with no words in it the path itself is the program.
    std::stringstream runner(OLED_TEST_RUNNER);
    for (std::string w; runner >> w;) {
        words.push_back(w);
    }
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::string demo_sim_path() {
    return OLED_DEMO_SIM;
}

std::vector<std::string> demo_sim(const std::vector<std::string>& args) {
    return built(demo_sim_path(), args);
}

Run run_demo(const std::vector<std::string>& env, const std::string& work_dir) {
    Launch launch;
    launch.command = demo_sim();
    launch.env = env;
    launch.work_dir = work_dir;
    return run(launch);
}

DemoOutput demo_outputs(const std::vector<std::string>& flags, const std::string& board,
                        const std::string& name, const std::vector<std::string>& more) {
    const std::string dir = scratch_dir();
    const std::string trace = dir + "/" + name + ".trace";
    const std::string png = dir + "/" + name + ".png";
    std::vector<std::string> env = {"OLED_SIM_SPEED=fast", "OLED_SIM_LIVE=off",
                                    "OLED_SIM_TRACE=" + trace, "OLED_SIM_PNG=" + png};
    if (!board.empty()) {
        env.push_back("OLED_SIM_BOARD=" + board);
    }
    // Added last so that a setting in MORE wins over the same name above. The files read back
    // below are still the ones named here.
    env.insert(env.end(), more.begin(), more.end());
    DemoOutput out;
    out.run = run(Launch(demo_sim(flags), env));
    out.trace = slurp(trace);
    out.png = slurp(png);
    return out;
}

namespace {

// Standard output and error sent to two files for as long as it lives.
class Redirect {
  public:
    Redirect(const std::string& out, const std::string& err) {
        // Text buffered earlier belongs to the old output and would otherwise land in the files.
        flush();
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            const std::string& path = fd == STDOUT_FILENO ? out : err;
            const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            // Descriptors 1 and 2 are kept in slots 0 and 1. The copy is made before dup2 replaces
            // the original.
            saved_[fd - 1] = dup(fd);
            dup2(file, fd);
            close(file);
        }
    }
    ~Redirect() {
        // What the action left in buffers must reach the files before the old descriptors return.
        flush();
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            dup2(saved_[fd - 1], fd);
            close(saved_[fd - 1]);
        }
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    Redirect(Redirect&&) = delete;
    Redirect& operator=(Redirect&&) = delete;

  private:
    static void flush() {
        std::cout.flush();
        std::cerr.flush();
        // Comes last because the C++ streams may have just handed their text to the C ones.
        std::fflush(nullptr);
    }
    int saved_[2] = {-1, -1};
};

} // namespace

Printed printed_by(const std::function<void()>& action) {
    const std::string out = scratch_dir() + "/.printed-out";
    const std::string err = scratch_dir() + "/.printed-err";
    {
        // The block ends the redirection, with its flush, before the files are read. It works on
        // descriptors, so printf and child processes are caught too.
        const Redirect redirect(out, err);
        action();
    }
    Printed printed{slurp(out), slurp(err)};
    // Removed so that names_in() on the scratch folder does not list them.
    std::remove(out.c_str());
    std::remove(err.c_str());
    return printed;
}

} // namespace test
