// The emulated program's own settings and outputs.
//
// oled_demo_sim is the demo linked with the emulated board, and
// oled_show_sim oled_show so linked: the same unit, compiled for each with
// the program's name (OLED_SIM_PROGRAM), which its messages give. Its
// settings come from the environment (OLED_SIM_*), never through the
// program's code; they are read before main runs, and the outputs are
// written when the process ends, however it ends: return from main, the
// interrupt handler's exit, the device layer's exit(1), or a signal that
// ends a process (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, and SIGINT, each
// before the program has a handler of its own for it: oled_show takes
// SIGTERM too), which is then ended by that signal once the outputs are
// written. Frames of the pauses and the call log are
// written as the run goes, and the live picture is drawn on the terminal
// while it runs.
//
// On a board with two panels (OLED_SIM_PANELS=2) each output of a panel
// (the trace, the PNG, the frames) has a second one for panel 1, named
// after the first (panel_output_name: out.png and out.1.png), that follows
// every rule the first follows; the call log is the board's, one file.
//
// This file owns the program's name and its messages: the units it uses
// report their errors to it. A setting that cannot be honoured stops the
// program with a message and status 2 before any output file is created
// or touched. An output that cannot be written (a full disk, /dev/full, a
// file system gone read-only, a pipe with no reader) is reported as
// "cannot write FILE: REASON" and ends the process with status 2: found
// during the run, at the end of the emulated call in which it was found,
// after the other outputs are written; found at exit, after the others
// too, also when the program itself was ending with another status or
// signal.
#include "board.h"
#include "board_words.h"
#include "cost_model.h"
#include "frames.h"
#include "interrupt_hold.h"
#include "live_view.h"
#include "oled/options.h"
#include "output_file.h"
#include "png_file.h"
#include "setting_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sim {
namespace {

#ifndef OLED_SIM_PROGRAM
#define OLED_SIM_PROGRAM "oled_demo_sim"
#endif
constexpr const char* program = OLED_SIM_PROGRAM;

// Every setting there is; any other OLED_SIM_ name is refused, since a
// misspelt one would silently change nothing.
constexpr const char* setting_names[] = {
    "OLED_SIM_SPEED",  "OLED_SIM_TRACE",     "OLED_SIM_PNG",    "OLED_SIM_LOG",
    "OLED_SIM_BOARD",  "OLED_SIM_SIGINT_AT", "OLED_SIM_FRAMES", "OLED_SIM_FRAME_MIN_MS",
    "OLED_SIM_SCALE",  "OLED_SIM_LIVE",      "OLED_SIM_COST",   "OLED_SIM_ROTATE",
    "OLED_SIM_PANELS",
};

constexpr uint64_t max_sigint_ms = 1000000000;  // about eleven days of virtual time
constexpr uint64_t max_frame_min_ms = 86400000; // a day
constexpr uint64_t max_scale = 16;

struct Outputs {
    int scale = 1;
    int degrees = 0; // the pictures as the viewer of the panel mounted so sees them
    // Each panel's, open when asked for; panel 1's only on a board with two.
    std::array<OutputFile, max_panels> trace;
    OutputFile log;
    std::array<OutputFile, max_panels> png;
    std::vector<std::unique_ptr<FrameRecorder>> frames; // each panel's, when asked for
    bool frames_full_noted = false;
    std::unique_ptr<LiveView> live;
    bool failed = false;
};

// Built before write_outputs is registered, so destroyed after it runs;
// an output file not committed by then is removed with it.
Outputs outputs;

// The signals that end a process, and that end this one only once the
// outputs are written: those that timeout, closing the terminal and
// systemctl stop send, a broken pipe of the program's own output, and a
// Ctrl-C that comes before the program's own handler is in place (the
// program's signal() then takes SIGINT over, through the emulated kernel).
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGINT};

// The first of them that came, noted by the handler; the process ends by
// it at the next point where the board is whole: the end of an emulated
// call, or the end of the exit-time outputs.
volatile sig_atomic_t ending_signal = 0;

void note_ending(int signo) {
    if (ending_signal == 0) {
        ending_signal = signo;
    }
}

// Virtual time between two looks at ending_signal when no call hook runs.
constexpr uint64_t ending_check_ns = 1000000;

// Holds signals (kept pending) for as long as it lives.
class SignalsHeld {
  public:
    explicit SignalsHeld(std::initializer_list<int> signals) {
        sigset_t held;
        sigemptyset(&held);
        for (const int signo : signals) {
            sigaddset(&held, signo);
        }
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    SignalsHeld(SignalsHeld&&) = delete;
    SignalsHeld& operator=(SignalsHeld&&) = delete;

  private:
    sigset_t before_;
};

// A signal the process was started with ignored (nohup, a background
// job's SIGINT) stays ignored, as it does for the real program.
void handle_ending_signals() {
    for (const int signo : ending_signals) {
        struct sigaction old = {};
        if (sigaction(signo, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = note_ending;
        sigemptyset(&action.sa_mask);
        for (const int other : ending_signals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_RESTART; // the program's own reads and writes go on
        sigaction(signo, &action, nullptr);
    }
}

// Ends the process as the signal's default action ends it (status 128 +
// its number, a core for SIGQUIT where cores are kept).
[[noreturn]] void end_by(int signo) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    raise(signo);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signo); // not reached
}

void say(const std::string& message) {
    // The terminal first, so that the message lands on a clean one.
    if (outputs.live) {
        outputs.live->restore();
    }
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

[[noreturn]] void refuse(const std::string& message) {
    say(message);
    std::exit(2);
}

void report_failure(const std::string& error) {
    if (!error.empty()) {
        say(error);
        outputs.failed = true;
    }
}

// An output failed during the run: the run ends here, and the exit
// writes the other outputs.
[[noreturn]] void stop_run(const std::string& error) {
    report_failure(error);
    std::exit(2);
}

// A setting's value; an empty one counts as not set.
const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void refuse_unknown_settings() {
    const std::vector<std::string> known(std::begin(setting_names), std::end(setting_names));
    for (char** entry = environ; *entry != nullptr; entry++) {
        const std::string word = *entry;
        if (word.rfind("OLED_SIM_", 0) != 0) {
            continue;
        }
        const std::string name = word.substr(0, word.find('='));
        bool found = false;
        for (const std::string& k : known) {
            found = found || k == name;
        }
        if (found) {
            continue;
        }
        // A slip of a letter or two in a name of some length, or a name
        // cut short.
        const size_t slips = std::max<size_t>(1, (name.size() - 9) / 3);
        std::string near = closest_word(name, known, slips);
        for (const std::string& k : known) {
            if (near.empty() && name.size() >= 12 && k.rfind(name, 0) == 0) {
                near = k;
            }
        }
        if (!near.empty()) {
            refuse(std::string("unknown setting ")
                       .append(name)
                       .append(" (did you mean ")
                       .append(near)
                       .append("?)"));
        }
        std::string all;
        for (const std::string& k : known) {
            all += all.empty() ? "" : ", ";
            all += k;
        }
        refuse(std::string("unknown setting ")
                   .append(name)
                   .append(" (the settings are ")
                   .append(all)
                   .append(")"));
    }
}

uint64_t whole_setting(const char* name, const char* value, uint64_t low, uint64_t high) {
    const std::optional<uint64_t> number = whole_number(value, low, high);
    if (!number) {
        refuse(std::string(name) + ": not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ": \"" + value + "\"");
    }
    return *number;
}

BoardConfig board_setting() {
    const char* value = setting("OLED_SIM_BOARD");
    if (value == nullptr) {
        return {};
    }
    std::string error;
    const std::optional<BoardConfig> config = board_from_words(value, error);
    if (!config) {
        refuse("OLED_SIM_BOARD: " + error);
    }
    return *config;
}

bool real_time_setting() {
    const char* speed = setting("OLED_SIM_SPEED");
    if (speed == nullptr || std::strcmp(speed, "real") == 0) {
        return true;
    }
    if (std::strcmp(speed, "fast") != 0) {
        refuse(std::string("OLED_SIM_SPEED: unknown value \"") + speed + "\" (use fast or real)");
    }
    return false;
}

size_t panels_setting() {
    const char* value = setting("OLED_SIM_PANELS");
    // At most max_panels, so the cast keeps it.
    return value == nullptr
               ? 1
               : static_cast<size_t>(whole_setting("OLED_SIM_PANELS", value, 1, max_panels));
}

CostModel cost_setting() {
    const char* value = setting("OLED_SIM_COST");
    if (value == nullptr) {
        return CostModel::none;
    }
    const std::optional<CostModel> model = cost_model_named(value);
    if (!model) {
        refuse(std::string("OLED_SIM_COST: unknown value \"") + value + "\" (use " +
               known_cost_models() + ")");
    }
    return *model;
}

// The live picture goes to standard error when that is a terminal: the
// demo owns standard output, and a run whose standard error is captured
// (tests, CI) never draws on the terminal it was started from.
int live_setting(bool real_time, int panels) {
    const char* value = setting("OLED_SIM_LIVE");
    const std::string mode = value != nullptr ? value : "auto";
    if (mode != "auto" && mode != "on" && mode != "off") {
        refuse("OLED_SIM_LIVE: unknown value \"" + mode + "\" (use auto, on or off)");
    }
    if (mode == "off") {
        return 0;
    }
    const bool asked = mode == "on";
    if (!real_time) {
        if (asked) {
            refuse("OLED_SIM_LIVE: on needs OLED_SIM_SPEED=real (a fast run is over before it "
                   "can be watched)");
        }
        return 0;
    }
    if (isatty(STDERR_FILENO) == 0) {
        if (asked) {
            refuse("OLED_SIM_LIVE: standard error is not a terminal");
        }
        return 0;
    }
    const char* term = std::getenv("TERM");
    if (!asked && term != nullptr && std::strcmp(term, "dumb") == 0) {
        return 0;
    }
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80; // what a terminal that does not say is taken to be
        size.ws_row = 24;
    }
    const int pixels = live_picture_size(size.ws_col, size.ws_row, panels);
    if (pixels == 0 && asked) {
        refuse("OLED_SIM_LIVE: the terminal is too small (" + std::to_string(size.ws_col) + " x " +
               std::to_string(size.ws_row) + "; it needs " +
               std::to_string(live_min_columns(panels)) + " x 9)");
    }
    return pixels;
}

// The name a setting's output goes by in messages: the setting's, and for
// panel 1's "OLED_SIM_PNG (panel 1)".
std::string output_label(const char* name, size_t panel) {
    return panel == 0 ? name : std::string(name) + " (panel " + std::to_string(panel) + ")";
}

// One output file asked for, looked at before anything is created.
struct FileSetting {
    std::string name; // as output_label
    OutputFile* file;
    OutputPlan plan;
};

// The frames folder of one panel.
struct FramesSetting {
    std::string name; // as output_label
    std::string dir;
};

// Two outputs must not write one file, nor a file of a frames folder.
void refuse_shared_files(const std::vector<FileSetting>& files,
                         const std::vector<FramesSetting>& frames) {
    for (size_t i = 0; i < files.size(); i++) {
        for (size_t j = i + 1; j < files.size(); j++) {
            if (same_file(files[i].plan, files[j].plan)) {
                refuse(files[i].name + " and " + files[j].name +
                       " name the same file: " + files[j].plan.path);
            }
        }
    }
    for (const FramesSetting& frame : frames) {
        const std::string dir = canonical_name(frame.dir);
        for (const FileSetting& f : files) {
            const std::string& file = f.plan.canonical;
            const size_t slash = file.find_last_of('/');
            const bool in_frames = file.substr(0, slash == 0 ? 1 : slash) == dir &&
                                   frames_file_name(file.substr(slash + 1));
            const bool on_the_way = file == dir || dir.rfind(file + "/", 0) == 0;
            if (!f.plan.in_place && (in_frames || on_the_way)) {
                refuse(f.name + " and " + frame.name + " name the same file: " + f.plan.path);
            }
        }
    }
    if (frames.size() > 1 && canonical_name(frames[0].dir) == canonical_name(frames[1].dir)) {
        refuse(frames[0].name + " and " + frames[1].name +
               " name the same folder: " + frames[1].dir);
    }
}

void write_trace(size_t panel) {
    OutputFile& trace = outputs.trace[panel];
    std::string lines;
    for (const PanelByte& b : board().panel(panel).accepted()) {
        char line[8];
        std::snprintf(line, sizeof line, "%c %02X\n", b.data ? 'D' : 'C', b.value);
        lines += line;
        if (lines.size() >= 65536) {
            trace.write(lines);
            lines.clear();
        }
    }
    trace.write(lines);
    report_failure(trace.commit());
}

void write_png(size_t panel) {
    OutputFile& png = outputs.png[panel];
    std::string error;
    const std::string bytes =
        png_bytes(Panel::width, Panel::height, board().panel(panel).picture(outputs.degrees),
                  outputs.scale, error);
    if (!error.empty()) {
        png.discard();
        report_failure("cannot write " + png.path() + ": " + error);
        return;
    }
    png.write(bytes);
    report_failure(png.commit());
}

// Every output, once (a file committed is closed).
void write_all() {
    if (outputs.live) {
        outputs.live->restore();
    }
    for (const std::unique_ptr<FrameRecorder>& frames : outputs.frames) {
        report_failure(frames->finish(board()));
    }
    for (size_t panel = 0; panel < max_panels; panel++) {
        if (outputs.trace[panel].is_open()) {
            write_trace(panel);
        }
    }
    if (outputs.log.is_open()) {
        report_failure(outputs.log.commit());
    }
    for (size_t panel = 0; panel < max_panels; panel++) {
        if (outputs.png[panel].is_open()) {
            write_png(panel);
        }
    }
}

// The exit-time outputs, with SIGINT and the other ending signals held:
// one that comes meanwhile would end the process inside this function.
void write_outputs() {
    {
        const SignalsHeld held({SIGTERM, SIGHUP, SIGQUIT});
        hold_interrupt();
        // What the program printed comes first where an output is its own
        // standard output too.
        std::fflush(stdout);
        write_all();
        if (outputs.failed) {
            // Whatever status the program was ending with. The held
            // signals, if any, are dropped: the process ends here.
            std::fflush(stdout);
            _exit(2);
        }
        // A held SIGINT has its usual effect now.
        release_interrupt();
    }
    if (ending_signal != 0) {
        end_by(ending_signal);
    }
}

// Called where the board is whole: a signal that came meanwhile ends the
// process here, its outputs written first.
void end_if_signalled() {
    const int signo = ending_signal;
    if (signo == 0) {
        return;
    }
    {
        const SignalsHeld held({SIGTERM, SIGHUP, SIGQUIT});
        hold_interrupt();
        write_all();
        if (outputs.failed) {
            _exit(2);
        }
    }
    end_by(signo);
}

void look_for_endings_at(uint64_t at_ns) {
    board().at_time(at_ns, [] {
        end_if_signalled();
        look_for_endings_at(board().now_ns() + ending_check_ns);
    });
}

void on_call(const Call& call) {
    const Board& now = board();
    if (outputs.log.is_open()) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f ", static_cast<double>(now.now_ns()) / 1e9);
        if (!outputs.log.write(time + call.text() + "\n").empty()) {
            stop_run(outputs.log.error());
        }
    }
    if (outputs.live) {
        outputs.live->on_call(now);
    }
    end_if_signalled();
}

void on_sleep(uint64_t usec) {
    for (const std::unique_ptr<FrameRecorder>& frames : outputs.frames) {
        const std::string error = frames->on_sleep(board(), usec);
        if (!error.empty()) {
            stop_run(error);
        }
    }
    if (outputs.frames.front()->full() && !outputs.frames_full_noted) {
        outputs.frames_full_noted = true;
        say("OLED_SIM_FRAMES: " + std::to_string(FrameRecorder::max_frames - 1) +
            " frames written; later pauses are left out");
    }
}

// The frames folders, made last: each is made and its listing staged
// before any is put in place, and what the listings replace is kept until
// all are, so that one refused after all (its listing cannot be written
// or put in place) leaves the others' files as they were too, and the
// folders made for them go again.
void start_frames(const std::vector<FramesSetting>& frames, uint64_t frame_min_ms) {
    std::vector<MadeFolders> made(frames.size());
    std::string error;
    std::string refused;
    for (size_t panel = 0; panel < frames.size() && error.empty(); panel++) {
        refused = frames[panel].name;
        error = make_directories(frames[panel].dir, made[panel]);
        if (error.empty()) {
            auto recorder = std::make_unique<FrameRecorder>(made[panel].folder, frames[panel].dir,
                                                            outputs.scale, frame_min_ms * 1000000u);
            recorder->view_turned(outputs.degrees);
            recorder->watch_panel(panel);
            error = recorder->stage();
            outputs.frames.push_back(std::move(recorder));
        }
    }
    size_t placed = 0;
    for (; placed < outputs.frames.size() && error.empty(); placed++) {
        refused = frames[placed].name;
        error = outputs.frames[placed]->place();
    }
    if (error.empty()) {
        for (const std::unique_ptr<FrameRecorder>& recorder : outputs.frames) {
            recorder->settle();
        }
        return;
    }
    // Refused: the listings put in place are taken back, the staged ones
    // dropped, and the folders made for them go again.
    for (size_t panel = placed; panel-- > 0;) {
        outputs.frames[panel]->take_back();
    }
    outputs.frames.clear();
    for (size_t panel = made.size(); panel-- > 0;) {
        made[panel].undo();
    }
    refuse(refused + ": " + error);
}

// The program's own command line, as its kernel has it; empty when it
// cannot be read.
std::vector<std::string> command_line() {
    std::vector<std::string> words;
    FILE* file = std::fopen("/proc/self/cmdline", "rbe");
    if (file == nullptr) {
        return words;
    }
    std::string word;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(c);
        }
    }
    std::fclose(file);
    return words;
}

// After the usage that --help prints, where the emulated board's settings
// are: the demo's code knows nothing of the emulator, so the emulator
// reads the command line as the demo reads it, and adds this at exit.
void say_where_the_settings_are() {
    std::vector<std::string> words = {"On",       "the", "emulated",    "board",     "the",
                                      "settings", "are", "environment", "variables,"};
    for (size_t i = 0; i < std::size(setting_names); i++) {
        words.emplace_back(std::string(setting_names[i]) +
                           (i + 1 < std::size(setting_names) ? "," : ""));
    }
    for (const char* word : {"(docs/emulated-board.md", "says", "each)."}) {
        words.emplace_back(word);
    }
    std::string text = "\n";
    size_t line = 0;
    for (const std::string& word : words) {
        if (line > 0 && line + 1 + word.size() > 78) {
            text += "\n";
            line = 0;
        }
        text += (line > 0 ? " " : "") + word;
        line += (line > 0 ? 1 : 0) + word.size();
    }
    std::printf("%s\n", text.c_str());
}

bool help_asked() {
    const std::vector<std::string> words = command_line();
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    const oled::Result<oled::Flags> flags =
        oled::parse_flags(static_cast<int>(argv.size()), argv.data());
    return !words.empty() && flags && flags->help;
}

void start() {
    // Every setting is read and every output looked at first: a setting
    // that is refused leaves every file as it was.
    refuse_unknown_settings();
    BoardConfig config = board_setting();
    config.real_time = real_time_setting();
    config.cost = cost_setting();
    std::optional<uint64_t> sigint_ns;
    if (const char* at = setting("OLED_SIM_SIGINT_AT")) {
        sigint_ns = milliseconds_ns(at, max_sigint_ms);
        if (!sigint_ns) {
            refuse(std::string("OLED_SIM_SIGINT_AT: not a time in milliseconds (digits, and up to "
                               "six more after a point) from 0 to ") +
                   std::to_string(max_sigint_ms) + ": \"" + at + "\"");
        }
    }
    if (const char* value = setting("OLED_SIM_SCALE")) {
        outputs.scale = static_cast<int>(whole_setting("OLED_SIM_SCALE", value, 1, max_scale));
    }
    if (const char* value = setting("OLED_SIM_ROTATE")) {
        const std::string text = value;
        if (text != "0" && text != "90" && text != "180" && text != "270") {
            refuse("OLED_SIM_ROTATE: use 0, 90, 180 or 270 (degrees clockwise the panel is "
                   "mounted turned): \"" +
                   text + "\"");
        }
        outputs.degrees = std::stoi(text);
    }
    uint64_t frame_min_ms = 500;
    if (const char* value = setting("OLED_SIM_FRAME_MIN_MS")) {
        frame_min_ms = whole_setting("OLED_SIM_FRAME_MIN_MS", value, 0, max_frame_min_ms);
    }
    config.panels = panels_setting();
    const int live_pixels = live_setting(config.real_time, static_cast<int>(config.panels));

    std::vector<FileSetting> files;
    for (const auto& [name, file, per_panel] :
         {std::tuple<const char*, OutputFile*, bool>{"OLED_SIM_TRACE", outputs.trace.data(), true},
          {"OLED_SIM_LOG", &outputs.log, false},
          {"OLED_SIM_PNG", outputs.png.data(), true}}) {
        const char* path = setting(name);
        for (size_t panel = 0; path != nullptr && panel < (per_panel ? config.panels : 1);
             panel++) {
            FileSetting f{output_label(name, panel), file + panel, {}};
            const std::string error = plan_output(panel_output_name(path, panel), f.plan);
            if (!error.empty()) {
                refuse(f.name + ": " + error);
            }
            // Written the way the first panel's is: never a regular file
            // made beside a device, a FIFO or the program's own output.
            if (panel > 0 && f.plan.in_place != files.back().plan.in_place) {
                const OutputPlan& in_place = f.plan.in_place ? f.plan : files.back().plan;
                const OutputPlan& regular = f.plan.in_place ? files.back().plan : f.plan;
                refuse(f.name + ": " + in_place.path + " is written in place and " + regular.path +
                       " would not be (with two panels both are regular files, or both are "
                       "written in place)");
            }
            files.push_back(f);
        }
    }
    std::vector<FramesSetting> frames;
    if (const char* dir = setting("OLED_SIM_FRAMES")) {
        for (size_t panel = 0; panel < config.panels; panel++) {
            FramesSetting f{output_label("OLED_SIM_FRAMES", panel), panel_output_name(dir, panel)};
            const std::string error =
                f.dir.empty() ? dir + std::string(" leaves no name for it: name the folder itself")
                              : check_directories(f.dir);
            if (!error.empty()) {
                refuse(f.name + ": " + error);
            }
            frames.push_back(f);
        }
    }
    refuse_shared_files(files, frames);

    Board& b = reset_board(config);
    if (sigint_ns) {
        // Raised inside an emulated call, so it arrives as that call returns.
        b.at_time(*sigint_ns, [] { raise(SIGINT); });
    }
    if (live_pixels > 0) {
        outputs.live =
            std::make_unique<LiveView>(STDERR_FILENO, live_pixels, static_cast<int>(b.panels()));
        outputs.live->view_turned(outputs.degrees);
    }

    // Now the files. Those written in place first: the open of a FIFO
    // waits for its reader, and a signal then ends the program before any
    // file is made.
    for (const FileSetting& f : files) {
        if (f.plan.in_place) {
            // Before the live view draws: the terminal is as it was.
            const std::string error = f.file->open(f.plan, [&f] {
                std::fprintf(stderr, "%s: %s: waiting for a reader of FIFO %s\n", program,
                             f.name.c_str(), f.plan.path.c_str());
            });
            if (!error.empty()) {
                refuse(f.name + ": " + error);
            }
        }
    }
    // From the first temporary file to the handlers, the ending signals
    // are held: one that comes meanwhile arrives once the handlers are in
    // place, and ends the run with the outputs whole.
    const SignalsHeld held({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
    // Each other output file is opened as a temporary one beside it, so
    // that one that cannot be written is reported before the run rather
    // than lost after it.
    for (const FileSetting& f : files) {
        if (!f.plan.in_place) {
            const std::string error = f.file->open(f.plan);
            if (!error.empty()) {
                refuse(f.name + ": " + error);
            }
        }
    }
    for (size_t panel = 0; panel < b.panels(); panel++) {
        if (outputs.trace[panel].is_open()) {
            b.panel(panel).record(true);
        }
    }
    start_frames(frames, frame_min_ms);
    // Hooks only for the outputs asked for: a run makes millions of calls.
    if (outputs.log.is_open() || outputs.live) {
        b.on_call = on_call; // which looks for an ending signal too
    } else {
        look_for_endings_at(0);
    }
    if (!outputs.frames.empty()) {
        b.on_sleep = on_sleep;
    }
    std::atexit(write_outputs);
    if (help_asked()) {
        std::atexit(say_where_the_settings_are); // runs first: before the outputs
    }
    handle_ending_signals();
}

// Runs before main, as the program's emulated power-on.
const bool started = (start(), true);

} // namespace
} // namespace sim
