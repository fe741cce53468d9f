// Files the emulator writes (the trace, the call log, PNG pictures, the
// frames and their listing), written so that nothing is cut short,
// emptied or silently lost, and so that a program run as root cannot be
// aimed by another user at a file it was never told to write.
//
// A path is walked one name at a time, each folder held open as it is
// reached. A symbolic link on the way is followed only when it is the
// caller's own or root's (and, as the kernel's protected_symlinks has it,
// in a sticky world-writable folder only when also the folder owner's or
// the caller's); any other is refused, named. The kernel's own links in
// /proc (/dev/stdout leads through them) are the caller's and are left to
// the kernel to follow.
//
// A path that names a regular file, or nothing yet, is written to a
// temporary file in the same folder, which is renamed over it only once
// it is complete: a reader never sees half a file, and an existing file
// is replaced only by a whole new one, with at most its permission bits
// (0777; never setuid, setgid or sticky). The temporary file is made,
// renamed and removed in the folder as held open, so a folder moved away
// meanwhile keeps no temporary file: the output lands in it, wherever it
// is. A path that leads elsewhere (a device such as /dev/full or
// /dev/null, a FIFO, a socket, or the file that is the program's own
// standard output or error) cannot be renamed over and is written in
// place, appended to: its name is opened once, and what that opens must be
// the file looked at (the same device and inode, a FIFO still a FIFO), or
// it is refused unwritten; the program's own standard output or error
// through its descriptor, which needs no permission to open it again. Every write, flush and close
// is checked; a pipe with no reader is a write error (EPIPE), not a SIGPIPE. Errors come back as
// "cannot write PATH: REASON", PATH as the caller gave it; the caller names
// the program.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sim {

// A folder held open (O_PATH): files are made, renamed and removed in it
// relative to it. Copies share the descriptor, closed with the last one.
class Folder {
  public:
    Folder() = default;
    explicit Folder(int fd); // takes the descriptor over
    int fd() const { return fd_ ? *fd_ : -1; }
    bool is_open() const { return fd_ != nullptr; }

  private:
    std::shared_ptr<const int> fd_;
};

// Where an output goes, found without creating anything.
struct OutputPlan {
    std::string path;          // as given, for messages
    std::string canonical;     // the file it leads to: absolute, symlinks followed
    Folder folder;             // the folder it is in
    std::string name;          // its name there
    bool in_place = false;     // not a regular file: written straight into it
    bool through_proc = false; // its name is a /proc link the kernel follows
    bool fifo = false;
    int stream = -1; // the program's own standard output or error, written through it
    bool exists = false;
    dev_t device = 0; // of an existing file
    ino_t inode = 0;
    mode_t mode = 0; // permission bits an existing regular file keeps
    dev_t folder_device = 0;
    ino_t folder_inode = 0;
};

// Looks at where `path` leads. Returns an empty string, or why no output
// can be written there (a directory, a folder that does not exist, a link
// not followed, a file that could not be renamed over, ...).
std::string plan_output(const std::string& path, OutputPlan& plan);

// Plans a file `name` of `folder` itself, whatever is there now: it is
// never followed nor written in place (a link, a FIFO or a device planted
// there is replaced, not written through). `shown` names it in messages.
std::string plan_entry(const Folder& folder, const std::string& name, const std::string& shown,
                       OutputPlan& plan);

// Whether two outputs would write the same file (also through symlinks,
// "./" or a hard link).
bool same_file(const OutputPlan& a, const OutputPlan& b);

// The absolute name `path` leads to: the longest part of it that exists
// with its symlinks followed, and the rest with "." and ".." resolved.
std::string canonical_name(const std::string& path);

// The name of panel `panel`'s output where panel 0's is `path`: `path`
// itself for panel 0; for another, ".N" put before the last extension of
// the path's last name, or after a name that has none, slashes after it
// kept (out.png: out.1.png; t: t.1; dir.d/t: dir.d/t.1; frames/:
// frames.1/). Leading dots are no extension's (.trace: .trace.1). Empty
// when the last name is "." or "..", or there is none ("/", ""): no name
// to make another from.
std::string panel_output_name(const std::string& path, size_t panel);

// An output written whole or not at all. Bytes are kept in a buffer and
// written in blocks; the first failure is kept and reported by every
// later call.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file beside the target, or opens a target
    // that is written in place. A FIFO that no one reads yet is waited
    // for, `waiting` called first. Returns an empty string, or what went
    // wrong.
    std::string open(const OutputPlan& plan, const std::function<void()>& waiting = {});
    std::string open(const std::string& path);

    std::string write(const void* bytes, size_t count);
    std::string write(const std::string& text) { return write(text.data(), text.size()); }
    // Writes out what is buffered, so that a file system that cannot take
    // it says so now.
    std::string flush();
    // Writes the rest, closes and renames the file into place. Returns an
    // empty string, or what went wrong; the target is then left as it was.
    std::string commit();
    // commit() in two steps, for files that go in place together or not at
    // all: place() writes the rest and puts the file in place, keeping what
    // stood at the target's name (a file, or a link, FIFO or device planted
    // there) aside under the temporary name; settle() then drops that, or
    // take_back() puts it back and the new file goes. A file placed and
    // neither settled nor taken back is taken back when dropped.
    std::string place();
    void settle();
    void take_back();
    // Drops what was written; the target stays as it was.
    void discard();

    bool is_open() const { return fd_ >= 0; }
    bool in_place() const { return is_open() && temporary_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& path() const { return plan_.path; }
    // The temporary file's name in the target's folder; empty when none.
    const std::string& temporary_name() const { return temporary_; }

  private:
    std::string open_in_place(const std::function<void()>& waiting);
    std::string write_out();
    std::string fail(int error);
    std::string fail_with(const std::string& reason);

    static constexpr size_t block = 65536;

    OutputPlan plan_;
    std::string temporary_; // empty when written in place
    int fd_ = -1;
    // After place(): the target's old entry is at temporary_ (kept_old_),
    // or there was none and the file placed is `placed_` (its device and
    // inode).
    bool kept_old_ = false;
    bool placed_new_ = false;
    dev_t placed_device_ = 0;
    ino_t placed_inode_ = 0;
    std::string buffer_;
    std::string error_;
};

// The name of the temporary file beside `name` in a folder whose names
// hold at most `name_max` bytes: ".NAME.XXXXXX" (X random), NAME cut
// short, at a character's start, when the whole would not fit.
std::string temporary_name(const std::string& name, size_t name_max);

// Writes a whole file through OutputFile. Returns an empty string, or
// what went wrong.
std::string write_file(const std::string& path, const std::string& bytes);
// Writes a whole file `name` of `folder` (plan_entry). `shown` names it.
std::string write_file_in(const Folder& folder, const std::string& name, const std::string& shown,
                          const std::string& bytes);

// Whether a directory can be made at `path` with its missing parents:
// every part of it that exists is a directory that can be looked into,
// reached through links that are followed, and the rest fits the file
// system's limits on names. Creates nothing. Returns an empty string, or
// what is wrong.
std::string check_directories(const std::string& path);

// The folders make_directories made, undone on request: the made ones
// removed again, deepest first, while they are empty.
class MadeFolders {
  public:
    Folder folder;                                   // the directory asked for
    bool made_any() const { return !made_.empty(); } // then `folder` is one of them
    void undo();

  private:
    friend std::string make_directories(const std::string& path, MadeFolders& made);
    std::vector<std::pair<Folder, std::string>> made_; // parent and name, in order made
};

// Creates a directory and its missing parents, under the same rules.
// Returns an empty string, or what went wrong; on failure nothing it made
// is left.
std::string make_directories(const std::string& path, MadeFolders& made);
std::string make_directories(const std::string& path);

// Opens an existing directory under the same rules. Returns an empty
// string, or what is wrong.
std::string open_directory(const std::string& path, Folder& folder);

// Whether a file of another user that stands at `name` in a sticky folder
// would keep the caller from renaming over it (EPERM): an empty string,
// or "cannot write SHOWN: Operation not permitted".
std::string replaceable(const Folder& folder, const std::string& name, const std::string& shown);

} // namespace sim
