// The emulated program's outputs where they could be turned against the
// user who runs it (as root, on a Pi or in CI): links planted by another
// user, files of another user in a sticky folder, modes of planted files,
// folders left by a refused setting; and every way the program ends: a
// broken pipe, SIGTERM, SIGHUP and SIGQUIT, a Ctrl-C in its first
// moments, a FIFO that no one reads yet, a folder moved away mid-run.
// The tests that need root, or another user to act as, skip themselves
// without them, saying why.
#include "output_file.h"
#include "support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using test::names_in;
using test::put;
using test::read_png;
using test::slurp;

constexpr uid_t nobody = 65534;
const std::string handler_line = "\r\nHandler:exit\r\n";

// The words that run a command as nobody (setpriv, util-linux).
const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// Why a test that needs root and another user to act as cannot run here;
// empty when it can.
std::string lacks_root() {
    if (geteuid() != 0) {
        return "needs root (running as uid " + std::to_string(geteuid()) + ")";
    }
    if (test::run(test::Launch({"setpriv", "--version"})).status != 0) {
        return "needs setpriv (util-linux)";
    }
    return "";
}

// A folder for a test whose program runs as nobody, who must be able to
// reach it: the scratch folder's own parents may not let another user
// through (a checkout in a folder of mode 0700), so it is made under /tmp,
// and removed again when the test ends. The program nobody runs is copied
// there too: a runner such as qemu-arm opens it as nobody, which a build
// in such a checkout does not let it.
class ReachableFolder {
  public:
    explicit ReachableFolder(const std::string& name) {
        char root[] = "/tmp/oled128-test.XXXXXX";
        if (mkdtemp(root) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
            return;
        }
        root_ = root;
        EXPECT_EQ(chmod(root, 0755), 0) << root;
        path_ = root_ + "/" + name;
        std::filesystem::create_directories(path_);
    }
    ~ReachableFolder() {
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }
    ReachableFolder(const ReachableFolder&) = delete;
    ReachableFolder& operator=(const ReachableFolder&) = delete;

    const std::string& path() const { return path_; }

    // The words that run a copy of the emulated demo, placed here, as nobody.
    std::vector<std::string> demo_as_nobody() const {
        const std::string copy = root_ + "/oled_demo_sim";
        std::error_code error;
        std::filesystem::copy_file(test::demo_sim_path(), copy,
                                   std::filesystem::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << copy << ": " << error.message();
        EXPECT_EQ(chmod(copy.c_str(), 0755), 0) << copy;
        std::vector<std::string> command = as_nobody;
        for (const std::string& word : test::built(copy)) {
            command.push_back(word);
        }
        return command;
    }

  private:
    std::string root_;
    std::string path_;
};

void own(const std::string& path, uid_t uid) {
    ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path << ": " << std::strerror(errno);
}

void folder_of(const std::string& path, uid_t uid, mode_t mode) {
    std::filesystem::create_directories(path);
    own(path, uid);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void link_of(const std::string& to, const std::string& path, uid_t uid) {
    std::filesystem::create_symlink(to, path);
    own(path, uid);
}

// Names in a folder that begin with a dot: the temporary files.
std::vector<std::string> hidden_in(const std::string& dir) {
    std::vector<std::string> hidden;
    for (const std::string& name : names_in(dir)) {
        if (name[0] == '.') {
            hidden.push_back(name);
        }
    }
    return hidden;
}

// A trace is whole when every line is a whole one.
bool whole_trace(const std::string& trace) {
    static const std::regex line("[CD] [0-9A-F]{2}");
    const std::vector<std::string> lines = test::lines_of(trace);
    return !lines.empty() && trace.back() == '\n' &&
           std::all_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return std::regex_match(l, line); });
}

// What the program wrote, less the line qemu-user (the cross build's
// runner) adds when its program ends by a signal that dumps core.
std::string without_runner_words(const std::string& err) {
    std::string out;
    for (const std::string& line : test::lines_of(err)) {
        if (line.rfind("qemu: uncaught target signal", 0) != 0) {
            out += line + "\n";
        }
    }
    return out;
}

// ---- Links, modes and folders

// Another user's link is never followed by root: not as the file's name,
// nor on the way to it, nor to the frames folder. The caller's own is.
TEST(OutputsAsRoot, ALinkOfAnotherUserIsRefusedAndNamed) {
    const std::string lacking = lacks_root();
    if (!lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    const std::string dir = test::fresh_dir("links");
    put(dir + "/precious", "secret\n");
    chmod((dir + "/precious").c_str(), 0600);
    std::filesystem::create_directory(dir + "/vault");
    put(dir + "/vault/precious", "secret\n");
    folder_of(dir + "/user", nobody, 0755);
    link_of(dir + "/precious", dir + "/user/trace.txt", nobody);
    link_of(dir + "/vault", dir + "/user/sub", nobody);
    link_of(dir + "/own.txt", dir + "/user/mine.txt", 0);
    const std::string of_nobody = " is a symbolic link owned by uid 65534: not followed";
    struct Case {
        std::string setting;
        std::string says; // empty: followed
    };
    const std::vector<Case> cases = {
        {"OLED_SIM_TRACE=" + dir + "/user/trace.txt",
         "OLED_SIM_TRACE: " + dir + "/user/trace.txt" + of_nobody},
        {"OLED_SIM_PNG=" + dir + "/user/sub/precious",
         "OLED_SIM_PNG: " + dir + "/user/sub" + of_nobody},
        {"OLED_SIM_FRAMES=" + dir + "/user/sub",
         "OLED_SIM_FRAMES: " + dir + "/user/sub" + of_nobody},
        {"OLED_SIM_TRACE=" + dir + "/user/mine.txt", ""},
    };
    for (const Case& c : cases) {
        const test::Run r =
            test::run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1200", c.setting});
        if (c.says.empty()) {
            EXPECT_EQ(r.status, 0) << c.setting << ": " << r.err;
            EXPECT_EQ(slurp(dir + "/own.txt").rfind("C FD\n", 0), 0u) << c.setting;
        } else {
            EXPECT_EQ(r.status, 2) << c.setting;
            EXPECT_EQ(r.err, "oled_demo_sim: " + c.says + "\n");
            EXPECT_EQ(r.out, "") << c.setting;
        }
        EXPECT_EQ(slurp(dir + "/precious"), "secret\n") << c.setting;
        EXPECT_EQ(names_in(dir + "/vault"), std::vector<std::string>{"precious"}) << c.setting;
        EXPECT_EQ(slurp(dir + "/vault/precious"), "secret\n") << c.setting;
    }
}

// For a user other than root: root's links are followed, those in /dev
// and the kernel's in /proc that lead to its own standard output; but
// not in a sticky world-writable folder of a third user (as the kernel's
// protected_symlinks has it), where that user could have put it.
TEST(OutputsAsRoot, RootsLinksAreFollowedForAnyUserOutsideAnotherUsersStickyFolder) {
    const std::string lacking = lacks_root();
    if (!lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    const ReachableFolder folder("root-links");
    const std::string& dir = folder.path();
    put(dir + "/precious", "secret\n");
    folder_of(dir + "/tmp", nobody - 1, 01777);
    link_of(dir + "/precious", dir + "/tmp/root-link", 0);
    const std::vector<std::string> command = folder.demo_as_nobody();
    struct Case {
        std::string setting;
        int status;
        std::string out; // how it begins
        std::string err;
    };
    const std::vector<Case> cases = {
        {"OLED_SIM_TRACE=/dev/stdout", 0, handler_line + "C FD\nD 12\n", ""},
        {"OLED_SIM_TRACE=" + dir + "/tmp/root-link", 2, "",
         "oled_demo_sim: OLED_SIM_TRACE: " + dir +
             "/tmp/root-link is a symbolic link owned by uid 0 in a sticky world-writable "
             "folder of uid 65533: not followed\n"},
    };
    for (const Case& c : cases) {
        const test::Run r = test::run(
            test::Launch(command, {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1200", c.setting}));
        EXPECT_EQ(r.status, c.status) << c.setting << ": " << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.setting;
        EXPECT_EQ(slurp(dir + "/precious"), "secret\n");
    }
}

// The frames folder's names are known in advance: links another user
// plants under them are replaced by the frames, never written through.
TEST(OutputsAsRoot, LinksPlantedInTheFramesFolderAreReplaced) {
    const std::string lacking = lacks_root();
    if (!lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    const std::string dir = test::fresh_dir("planted");
    put(dir + "/precious", "secret\n");
    const std::string frames = dir + "/frames";
    folder_of(frames, nobody, 0755);
    const std::vector<std::string> planted = {"frame-0001-t0000.000s.png", "frames.json",
                                              "index.html"};
    for (const std::string& name : planted) {
        link_of(dir + "/precious", std::string(frames).append("/").append(name), nobody);
    }
    const test::Run r = test::run_demo(
        {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=600", "OLED_SIM_FRAMES=" + frames});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir + "/precious"), "secret\n");
    for (const std::string& name : planted) {
        const std::string path = std::string(frames).append("/").append(name);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
            << name;
    }
    EXPECT_EQ(read_png(frames + "/" + planted[0]).width, 128);
    EXPECT_NE(slurp(frames + "/index.html").find("frame-0001-t0000.000s.png"), std::string::npos);
}

// Renaming over a file of another user in a sticky folder fails (EPERM)
// for all but root: refused before the run, as any setting, whether the
// file is named or is one the frames folder holds; nothing is made.
TEST(OutputsAsRoot, AFileOfAnotherUserInAStickyFolderIsRefusedBeforeTheRun) {
    const std::string lacking = lacks_root();
    if (!lacking.empty()) {
        GTEST_SKIP() << lacking;
    }
    const ReachableFolder folder("sticky");
    const std::string& dir = folder.path();
    folder_of(dir + "/shared", 0, 01777);
    put(dir + "/shared/file", "old\n");
    put(dir + "/shared/index.html", "old\n");
    const std::vector<std::string> command = folder.demo_as_nobody();
    const std::string not_permitted = ": Operation not permitted\n";
    struct Case {
        std::string setting;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"OLED_SIM_TRACE=" + dir + "/shared/file",
         "OLED_SIM_TRACE: cannot write " + dir + "/shared/file" + not_permitted},
        {"OLED_SIM_FRAMES=" + dir + "/shared",
         "OLED_SIM_FRAMES: cannot write " + dir + "/shared/index.html" + not_permitted},
    };
    for (const Case& c : cases) {
        const test::Run r = test::run(
            test::Launch(command, {"OLED_SIM_SPEED=fast",
                                   "OLED_SIM_LOG=" + dir + "/shared/calls.txt", c.setting}));
        EXPECT_EQ(r.status, 2) << c.setting;
        EXPECT_EQ(r.err, "oled_demo_sim: " + c.says);
        EXPECT_EQ(names_in(dir + "/shared"), (std::vector<std::string>{"file", "index.html"}))
            << c.setting;
        EXPECT_EQ(slurp(dir + "/shared/file"), "old\n");
        EXPECT_EQ(slurp(dir + "/shared/index.html"), "old\n");
    }
}

// A replaced file keeps its permission bits, never more: a planted
// setuid, setgid or sticky file comes out without them, as root's.
TEST(OutputsAsRoot, AReplacedFileKeepsAtMostItsPermissionBits) {
    const std::string dir = test::fresh_dir("modes");
    struct Case {
        mode_t planted;
        mode_t kept;
    };
    for (const Case c :
         {Case{06777, 0777}, Case{01755, 0755}, Case{04640, 0640}, Case{0600, 0600}}) {
        const std::string path = dir + "/out-" + std::to_string(c.planted);
        put(path, "old\n");
        if (geteuid() == 0) {
            own(path, nobody);
        }
        ASSERT_EQ(chmod(path.c_str(), c.planted), 0);
        EXPECT_EQ(sim::write_file(path, "new\n"), "");
        struct stat info = {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.kept) << std::oct << c.planted;
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(slurp(path), "new\n");
    }
}

// A folder path longer than the kernel takes is refused before anything
// is made (it used to leave 2048 nested folders behind).
TEST(OutputFolders, ARefusedFramesFolderLeavesNothingBehind) {
    const std::string dir = test::fresh_dir("deep");
    std::string deep = dir + "/made";
    for (int i = 0; i < 3000; i++) {
        deep += "/a";
    }
    const std::string too_long(300, 'n');
    for (const std::string& frames : {deep, dir + "/made/x/" + too_long.c_str() + "/y"}) {
        const test::Run r = test::run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_FRAMES=" + frames});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("oled_demo_sim: OLED_SIM_FRAMES: cannot create " + dir + "/made", 0),
                  0u)
            << r.err.substr(0, 200);
        EXPECT_EQ(r.err.substr(r.err.size() - std::min<size_t>(r.err.size(), 21)),
                  ": File name too long\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{});
    }
}

// ---- Every ending

// The emulated demo with its standard output and error on pipes that the
// test reads as the program runs (test::Child reads them at the end).
class Piped {
  public:
    explicit Piped(const std::vector<std::string>& settings) {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        std::vector<std::string> words = test::demo_sim();
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; e++) {
            if (std::string(*e).rfind("OLED_SIM_", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        env.insert(env.end(), settings.begin(), settings.end());
        std::vector<char*> argv;
        std::vector<char*> envp;
        argv.reserve(words.size() + 1);
        envp.reserve(env.size() + 1);
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const int input = open("/dev/null", O_RDONLY);
            dup2(input, STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            execvpe(argv[0], argv.data(), envp.data()); // the runner (qemu-user) by PATH
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Piped() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
    }
    Piped(const Piped&) = delete;
    Piped& operator=(const Piped&) = delete;
    Piped(Piped&&) = delete;
    Piped& operator=(Piped&&) = delete;

    pid_t pid() const { return pid_; }
    int out() const { return out_; }
    void close_out() {
        close(out_);
        out_ = -1;
    }

    // Standard error as far as `text`, or to its end; a minute at most, as
    // a guard against a program that waits without a word.
    std::string err_until(const std::string& text) {
        while (err_text_.find(text) == std::string::npos && err_ >= 0) {
            pollfd ready = {err_, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) {
                ADD_FAILURE() << "\"" << text << "\" not on standard error within a minute";
                break;
            }
            if (!take(err_, err_text_)) {
                break;
            }
        }
        return err_text_;
    }

    // Both outputs to their ends, and how the program ended.
    test::Run wait() {
        test::Run run;
        while (out_ >= 0 || err_ >= 0) {
            pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (poll(ready, 2, -1) < 0 && errno != EINTR) {
                break;
            }
            for (int i = 0; i < 2; i++) {
                int& fd = i == 0 ? out_ : err_;
                if (fd >= 0 && ready[i].revents != 0) {
                    take(fd, i == 0 ? out_text_ : err_text_);
                }
            }
        }
        int raw = 0;
        if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_) {
            run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        pid_ = -1;
        run.out = out_text_;
        run.err = err_text_;
        return run;
    }

  private:
    // One read into `into`; false at the end, the descriptor closed.
    static bool take(int& fd, std::string& into) {
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            return true;
        }
        close(fd);
        fd = -1;
        return false;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

// A FIFO that no one reads yet: the program says that it waits, then
// writes into it once a reader comes. A Ctrl-C while it waits ends it
// then and there, with no file made (the other outputs' temporary files
// come only after the FIFO is open).
TEST(Endings, AFifoWithNoReaderIsWaitedForWithAWord) {
    for (const bool interrupted : {false, true}) {
        const std::string dir = test::fresh_dir(interrupted ? "interrupted" : "read");
        const std::string fifo = dir + "/trace.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Piped demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1200", "OLED_SIM_TRACE=" + fifo,
                    "OLED_SIM_PNG=" + dir + "/end.png", "OLED_SIM_LOG=" + dir + "/calls.txt"});
        const std::string waiting =
            "oled_demo_sim: OLED_SIM_TRACE: waiting for a reader of FIFO " + fifo + "\n";
        EXPECT_EQ(demo.err_until(waiting), waiting);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"trace.fifo"});
        std::string trace;
        if (interrupted) {
            kill(demo.pid(), SIGINT);
        } else {
            const int reader = open(fifo.c_str(), O_RDONLY);
            ASSERT_GE(reader, 0);
            char buf[65536];
            for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) {
                trace.append(buf, static_cast<size_t>(n));
            }
            close(reader);
        }
        const test::Run r = demo.wait();
        EXPECT_EQ(r.err, waiting);
        if (interrupted) {
            EXPECT_EQ(r.status, 128 + SIGINT);
            EXPECT_EQ(names_in(dir), std::vector<std::string>{"trace.fifo"});
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, handler_line);
            EXPECT_TRUE(whole_trace(trace));
            EXPECT_EQ(trace.rfind("C FD\nD 12\n", 0), 0u);
            EXPECT_EQ(names_in(dir),
                      (std::vector<std::string>{"calls.txt", "end.png", "trace.fifo"}));
        }
    }
}

// A broken pipe is a write error like any other: said, status 2, the
// other outputs whole and no temporary file left.
TEST(Endings, ABrokenPipeIsAWriteError) {
    const std::string dir = test::fresh_dir("pipe");
    Piped demo({"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=/dev/stdout",
                "OLED_SIM_PNG=" + dir + "/p.png", "OLED_SIM_LOG=" + dir + "/l.txt"});
    std::string first(100, '\0');
    size_t got = 0;
    while (got < first.size()) {
        const ssize_t n = read(demo.out(), &first[got], first.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    demo.close_out(); // as head -c 100 does
    const test::Run r = demo.wait();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "oled_demo_sim: cannot write /dev/stdout: Broken pipe\n");
    EXPECT_EQ(first.rfind("C FD\nD 12\n", 0), 0u);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"l.txt", "p.png"}));
    EXPECT_EQ(test::image_difference(read_png(dir + "/p.png"), test::stored_bitmap()), "");
    const test::FileShape log = test::shape_of(dir + "/l.txt"); // the whole run
    EXPECT_EQ(log.last, '\n');
    EXPECT_GT(log.line_feeds, 1000000u);
}

// What timeout, closing the terminal and systemctl stop send: the outputs
// are written whole, no temporary file is left, and the process ends as
// the signal ends one. The log goes to a FIFO the test reads, so that the
// signal comes mid-run; the frames, the trace and the PNG are files.
TEST(Endings, TermHangUpAndQuitEndTheRunWithTheOutputsWhole) {
    for (const int signo : {SIGTERM, SIGHUP, SIGQUIT}) {
        const std::string name = strsignal(signo);
        const std::string dir = test::fresh_dir("signal-" + std::to_string(signo));
        const std::string fifo = dir + "/calls.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // No core file for SIGQUIT.
        test::Launch launch({"sh", "-c", "ulimit -c 0 && exec \"$@\"", "sh"},
                            {"OLED_SIM_SPEED=fast", "OLED_SIM_LOG=" + fifo,
                             "OLED_SIM_TRACE=" + dir + "/t.txt", "OLED_SIM_PNG=" + dir + "/p.png",
                             "OLED_SIM_FRAMES=" + dir + "/frames"});
        for (const std::string& word : test::demo_sim()) {
            launch.command.push_back(word);
        }
        const int early = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // no wait for a reader
        ASSERT_GE(early, 0);
        test::Child demo(launch);
        const int reader = open(fifo.c_str(), O_RDONLY);
        close(early);
        ASSERT_GE(reader, 0);
        std::string log;
        char buf[65536];
        while (log.size() < 200000) {
            const ssize_t n = read(reader, buf, sizeof buf);
            ASSERT_GT(n, 0) << name;
            log.append(buf, static_cast<size_t>(n));
        }
        kill(demo.pid(), signo);
        for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) {
            log.append(buf, static_cast<size_t>(n));
        }
        close(reader);
        const test::Run r = demo.wait();
        EXPECT_EQ(r.status, 128 + signo) << name;
        EXPECT_EQ(r.out + without_runner_words(r.err), "") << name;
        EXPECT_EQ(names_in(dir),
                  (std::vector<std::string>{"calls.fifo", "frames", "p.png", "t.txt"}))
            << name;
        EXPECT_EQ(hidden_in(dir + "/frames"), std::vector<std::string>{}) << name;
        EXPECT_EQ(log.back(), '\n') << name;
        EXPECT_TRUE(whole_trace(slurp(dir + "/t.txt"))) << name;
        EXPECT_EQ(read_png(dir + "/p.png").width, 128) << name;
        const std::string json = slurp(dir + "/frames/frames.json");
        EXPECT_NE(json.find("-end.png\""), std::string::npos) << name;
        EXPECT_EQ(json.substr(json.size() - 4), "\n]}\n") << name;
    }
}

// Without the log (so with no hook on every call), in a real-time run:
// the signal cuts the 3 s pause after the start screen short, and the
// run ends there with its outputs whole.
TEST(Endings, ASignalInARealTimePauseEndsTheRunWithTheOutputsWhole) {
    const std::string dir = test::fresh_dir("pause");
    test::Child demo({test::demo_sim(),
                      {"OLED_SIM_SPEED=real", "OLED_SIM_TRACE=" + dir + "/t.txt",
                       "OLED_SIM_PNG=" + dir + "/p.png", "OLED_SIM_FRAMES=" + dir + "/frames"}});
    // The start screen's frame is written as its pause begins.
    for (int tries = 0; tries < 3000; tries++) {
        if (slurp(dir + "/frames/frames.json").find("frame-0003-") != std::string::npos) {
            break;
        }
        usleep(20000);
    }
    kill(demo.pid(), SIGTERM);
    const test::Run r = demo.wait();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"frames", "p.png", "t.txt"}));
    EXPECT_EQ(hidden_in(dir + "/frames"), std::vector<std::string>{});
    EXPECT_TRUE(whole_trace(slurp(dir + "/t.txt")));
    EXPECT_EQ(read_png(dir + "/p.png").width, 128);
    EXPECT_NE(slurp(dir + "/frames/frames.json").find("-end.png\""), std::string::npos);
}

// A Ctrl-C at any moment of the start, from the program's first
// instructions to its handler's being in place and on: never a temporary
// file left, and the outputs there are whole. It ends the process as
// SIGINT does before the handler is in place, through the handler after.
TEST(Endings, ACtrlCInTheFirstMomentsLeavesNoTemporaryFile) {
    for (int attempt = 0; attempt < 40; attempt++) {
        const std::string dir = test::fresh_dir("try-" + std::to_string(attempt));
        test::Child demo({test::demo_sim(),
                          {"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + dir + "/t.txt",
                           "OLED_SIM_LOG=" + dir + "/l.txt", "OLED_SIM_PNG=" + dir + "/p.png",
                           "OLED_SIM_FRAMES=" + dir + "/frames"}});
        usleep(static_cast<useconds_t>(attempt) * 100); // over the first 4 ms
        kill(demo.pid(), SIGINT);
        const test::Run r = demo.wait();
        EXPECT_TRUE(r.status == 128 + SIGINT || (r.status == 0 && r.out == handler_line))
            << attempt << ": " << r.status << " " << r.out;
        EXPECT_EQ(hidden_in(dir), std::vector<std::string>{}) << attempt;
        if (std::filesystem::exists(dir + "/frames")) {
            EXPECT_EQ(hidden_in(dir + "/frames"), std::vector<std::string>{}) << attempt;
        }
        if (std::filesystem::exists(dir + "/p.png")) {
            EXPECT_EQ(read_png(dir + "/p.png").width, 128) << attempt;
        }
    }
}

// The folder of the outputs moved away while they are being written: the
// files land in it, wherever it is, and no temporary file stays there.
// The trace goes to a FIFO, written at exit before the log and the PNG:
// once its first bytes come, their temporary files are there.
TEST(Endings, AFolderMovedAwayMidRunKeepsNoTemporaryFile) {
    const std::string dir = test::fresh_dir("moved");
    const std::string fifo = dir + "/trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/out");
    const int early = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // no wait for a reader
    ASSERT_GE(early, 0);
    test::Child demo(
        {test::demo_sim(),
         {"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + fifo, "OLED_SIM_LOG=" + dir + "/out/calls.txt",
          "OLED_SIM_PNG=" + dir + "/out/end.png", "OLED_SIM_FRAMES=" + dir + "/out/frames"}});
    const int reader = open(fifo.c_str(), O_RDONLY);
    close(early);
    ASSERT_GE(reader, 0);
    char buf[65536];
    ssize_t n = read(reader, buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(hidden_in(dir + "/out").size(), 2u); // the log's and the PNG's
    std::filesystem::rename(dir + "/out", dir + "/moved");
    while (read(reader, buf, sizeof buf) > 0) {
    }
    close(reader);
    const test::Run r = demo.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names_in(dir + "/moved"),
              (std::vector<std::string>{"calls.txt", "end.png", "frames"}));
    EXPECT_EQ(hidden_in(dir + "/moved/frames"), std::vector<std::string>{});
    EXPECT_EQ(test::shape_of(dir + "/moved/calls.txt").last, '\n');
    EXPECT_EQ(test::image_difference(read_png(dir + "/moved/end.png"), test::stored_bitmap()), "");
}

} // namespace
