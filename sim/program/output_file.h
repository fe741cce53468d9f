// Files the emulator writes (the trace, the call log, PNG pictures, the
// frames and their listing), written so that nothing is cut short,
// emptied or silently lost.
//
// A path that names a regular file, or nothing yet, is written to a
// temporary file in the same folder, which is renamed over it only once
// it is complete: a reader never sees half a file, and an existing file
// is replaced only by a whole new one. A path that leads elsewhere (a
// device such as /dev/full or /dev/null, a FIFO, a socket, or the file
// that is the program's own standard output or error) cannot be renamed
// over and is written in place, appended to. Every write, flush and close
// is checked. Errors come back as "cannot write PATH: REASON", PATH as the
// caller gave it; the caller names the program.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace sim {

// Where an output goes, found without creating anything.
struct OutputPlan {
    std::string path;      // as given, for messages
    std::string canonical; // the file it leads to: absolute, symlinks followed
    bool in_place = false; // not a regular file: written straight into it
    bool exists = false;
    dev_t device = 0; // of an existing file
    ino_t inode = 0;
    mode_t mode = 0; // permissions an existing regular file keeps
};

// Looks at where `path` leads. Returns an empty string, or why no output
// can be written there (a directory, a folder that does not exist, ...).
std::string plan_output(const std::string& path, OutputPlan& plan);

// Whether two outputs would write the same file (also through symlinks,
// "./" or a hard link).
bool same_file(const OutputPlan& a, const OutputPlan& b);

// The absolute name `path` leads to: the longest part of it that exists
// with its symlinks followed, and the rest with "." and ".." resolved.
std::string canonical_name(const std::string& path);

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
    // that is written in place. Returns an empty string, or what went
    // wrong.
    std::string open(const OutputPlan& plan);
    std::string open(const std::string& path);

    std::string write(const void* bytes, size_t count);
    std::string write(const std::string& text) { return write(text.data(), text.size()); }
    // Writes the rest, closes and renames the file into place. Returns an
    // empty string, or what went wrong; the target is then left as it was.
    std::string commit();
    // Drops what was written; the target stays as it was.
    void discard();

    bool is_open() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return plan_.path; }

  private:
    std::string flush();
    std::string fail(int error);

    static constexpr size_t block = 65536;

    OutputPlan plan_;
    std::string temporary_; // empty when written in place
    int fd_ = -1;
    std::string buffer_;
    std::string error_;
};

// Writes a whole file through OutputFile. Returns an empty string, or
// what went wrong.
std::string write_file(const std::string& path, const std::string& bytes);

// Whether a directory can be made at `path` with its missing parents:
// every part of it that exists is a directory that can be looked into.
// Creates nothing. Returns an empty string, or what is wrong.
std::string check_directories(const std::string& path);

// Creates a directory and its missing parents. Returns an empty string,
// or what went wrong.
std::string make_directories(const std::string& path);

} // namespace sim
