// Output files written whole or not at all, and the folders they go in.
#include "output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

std::string cannot_write(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

std::string parent_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string current_dir() {
    std::vector<char> buf(PATH_MAX);
    return getcwd(buf.data(), buf.size()) != nullptr ? std::string(buf.data()) : std::string(".");
}

bool same_node(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The program's own standard output or error, reached through a name.
bool standard_stream(const struct stat& file) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream = {};
        if (fstat(fd, &stream) == 0 && same_node(stream, file)) {
            return true;
        }
    }
    return false;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string canonical_name(const std::string& path) {
    const std::string absolute =
        !path.empty() && path[0] == '/' ? path : current_dir() + "/" + path;
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(absolute.c_str(), nullptr),
                                                           &std::free);
    if (real) {
        return real.get();
    }
    const std::string name = name_of(absolute);
    std::string base = canonical_name(parent_of(absolute));
    if (name.empty() || name == ".") {
        return base;
    }
    if (name == "..") {
        return parent_of(base);
    }
    return (base == "/" ? "" : base) + "/" + name;
}

std::string plan_output(const std::string& path, OutputPlan& plan) {
    plan = OutputPlan{};
    plan.path = path;
    if (path.empty()) {
        return "cannot write an unnamed file";
    }
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return cannot_write(path, EISDIR);
        }
        plan.exists = true;
        plan.device = info.st_dev;
        plan.inode = info.st_ino;
        plan.mode = info.st_mode & 07777;
        plan.in_place = !S_ISREG(info.st_mode) || standard_stream(info);
        plan.canonical = canonical_name(path);
        return "";
    }
    if (errno != ENOENT) {
        return cannot_write(path, errno);
    }
    // Nothing there yet. A symlink to nothing leads to where it points.
    std::string target = path;
    for (int hops = 0;; hops++) {
        struct stat link = {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            break;
        }
        std::vector<char> buf(PATH_MAX);
        const ssize_t length = readlink(target.c_str(), buf.data(), buf.size() - 1);
        if (length < 0 || hops == 40) {
            return cannot_write(path, length < 0 ? errno : ELOOP);
        }
        const std::string to(buf.data(), static_cast<size_t>(length));
        target = to[0] == '/' ? to : parent_of(target).append("/").append(to);
    }
    plan.canonical = canonical_name(target);
    struct stat folder = {};
    if (::stat(parent_of(plan.canonical).c_str(), &folder) != 0) {
        return cannot_write(path, errno);
    }
    if (!S_ISDIR(folder.st_mode)) {
        return cannot_write(path, ENOTDIR);
    }
    return "";
}

bool same_file(const OutputPlan& a, const OutputPlan& b) {
    if (a.exists && b.exists) {
        return a.device == b.device && a.inode == b.inode;
    }
    return a.canonical == b.canonical;
}

std::string OutputFile::open(const std::string& path) {
    OutputPlan plan;
    std::string error = plan_output(path, plan);
    if (!error.empty()) {
        error_ = error;
        return error;
    }
    return open(plan);
}

std::string OutputFile::open(const OutputPlan& plan) {
    discard();
    plan_ = plan;
    error_.clear();
    buffer_.clear();
    if (plan.in_place) {
        fd_ = ::open(plan.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        return fd_ < 0 ? fail(errno) : "";
    }
    std::string name =
        parent_of(plan.canonical) + "/." + name_of(plan.canonical) + ".XXXXXX"; // hidden, unique
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        return fail(errno);
    }
    temporary_ = name;
    // As the file would be if written in place: an existing one keeps its
    // permissions, a new one gets those the umask leaves.
    if (fchmod(fd_, plan.exists ? plan.mode : new_file_mode()) != 0) {
        return fail(errno);
    }
    return "";
}

std::string OutputFile::write(const void* bytes, size_t count) {
    if (!error_.empty()) {
        return error_;
    }
    if (fd_ < 0) {
        return fail(EBADF);
    }
    buffer_.append(static_cast<const char*>(bytes), count);
    return buffer_.size() >= block ? flush() : "";
}

std::string OutputFile::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return fail(n == 0 ? EIO : errno);
        }
    }
    buffer_.clear();
    return "";
}

std::string OutputFile::commit() {
    if (!error_.empty()) {
        return error_;
    }
    if (fd_ < 0) {
        return fail(EBADF);
    }
    if (!flush().empty()) {
        return error_;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return fail(errno);
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), plan_.canonical.c_str()) != 0) {
            return fail(errno);
        }
        temporary_.clear();
    }
    return "";
}

void OutputFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_.clear();
}

std::string OutputFile::fail(int error) {
    error_ = cannot_write(plan_.path, error);
    discard();
    return error_;
}

std::string write_file(const std::string& path, const std::string& bytes) {
    OutputFile file;
    std::string error = file.open(path);
    if (error.empty()) {
        error = file.write(bytes);
    }
    return error.empty() ? file.commit() : error;
}

std::string check_directories(const std::string& path) {
    if (path.empty()) {
        return "no directory named";
    }
    // Each prefix that ends before a '/', then the whole path; the first
    // one missing and all after it are to be made.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        struct stat info = {};
        if (::stat(part.c_str(), &info) != 0) {
            return errno == ENOENT ? "" : "cannot create " + part + ": " + std::strerror(errno);
        }
        if (!S_ISDIR(info.st_mode)) {
            return part + " is not a directory";
        }
        if (at == std::string::npos) {
            return "";
        }
    }
}

std::string make_directories(const std::string& path) {
    if (path.empty()) {
        return "no directory named";
    }
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0) {
            const int made_error = errno;
            struct stat info = {};
            if (::stat(part.c_str(), &info) != 0) {
                // Something is there that cannot be followed (a symlink
                // loop, a folder not to be looked into): say what.
                const int error = made_error == EEXIST ? errno : made_error;
                return "cannot create " + part + ": " + std::strerror(error);
            }
            if (!S_ISDIR(info.st_mode)) {
                return part + " is not a directory";
            }
        }
        if (at == std::string::npos) {
            return "";
        }
    }
}

} // namespace sim
