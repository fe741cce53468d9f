// Output files written whole or not at all, and the folders they go in.
#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr int max_link_hops = 40; // as the kernel's path walk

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

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string current_dir() {
    std::vector<char> buf(PATH_MAX);
    return getcwd(buf.data(), buf.size()) != nullptr ? std::string(buf.data()) : std::string(".");
}

bool same_node(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The program's own standard output or error, reached through a name:
// its descriptor, or -1.
int standard_stream(const struct stat& file) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream = {};
        if (fstat(fd, &stream) == 0 && same_node(stream, file)) {
            return fd;
        }
    }
    return -1;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool sticky_and_world_writable(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// CAP_FOWNER lifts the sticky folder's rule on renames (root has it).
bool may_rename_over_anyone() {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return geteuid() == 0;
    }
    return (data[0].effective & (1u << CAP_FOWNER)) != 0;
}

// A link may aim the caller's writes wherever its owner likes: only the
// caller's own and root's are followed (root could write there anyway),
// and, as fs.protected_symlinks has it, in a sticky world-writable folder
// only those of the caller or of the folder's owner.
std::string link_refused(const struct stat& link, const struct stat& folder,
                         const std::string& shown) {
    const uid_t me = geteuid();
    if (link.st_uid == me) {
        return "";
    }
    if (link.st_uid == 0 && (!sticky_and_world_writable(folder) || folder.st_uid == 0)) {
        return "";
    }
    std::string why = shown + " is a symbolic link owned by uid " + std::to_string(link.st_uid);
    if (link.st_uid == 0) {
        why += " in a sticky world-writable folder of uid " + std::to_string(folder.st_uid);
    }
    return why + ": not followed";
}

std::deque<std::string> names_of(const std::string& path) {
    std::deque<std::string> names;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t slash = path.find('/', from);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > from) {
            names.push_back(path.substr(from, end - from));
        }
        if (slash == std::string::npos) {
            break;
        }
        from = slash + 1;
    }
    // "x/" names the folder x: a name of it that must be one.
    if (!path.empty() && path.back() == '/' && !names.empty()) {
        names.emplace_back(".");
    }
    return names;
}

std::string read_link(int fd) {
    std::vector<char> buf(PATH_MAX);
    const ssize_t length = readlinkat(fd, "", buf.data(), buf.size());
    if (length <= 0 || static_cast<size_t>(length) >= buf.size()) {
        return "";
    }
    return std::string(buf.data(), static_cast<size_t>(length));
}

Folder open_folder_at(int at, const char* name, int flags = 0) {
    const int fd = openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
    return fd >= 0 ? Folder(fd) : Folder();
}

// The root folder, as the kernel has it for this process: a runner such as
// qemu-user shows the program absolute names inside its sysroot where they
// exist there, "/" itself included, but not /proc/self/root.
Folder root_folder() {
    Folder root = open_folder_at(AT_FDCWD, "/proc/self/root");
    return root.is_open() ? root : open_folder_at(AT_FDCWD, "/");
}

// Where a walk ended.
struct Walked {
    Folder folder;           // the last folder reached
    std::string folder_text; // its name as walked, for messages
    std::string name;        // the last name in it; empty: the path is that folder
    bool exists = false;
    struct stat info = {}; // what the name is (not followed when it is a link left as it is)
    bool through_proc = false;
};

// Why a walk stopped: an error on a part of the path, or a whole message.
struct Failure {
    int error = 0;
    std::string where; // the part of the path, as walked
    std::string text;  // set for a link not followed
};

// Walks `path` from the working folder (or /), one name at a time, each
// folder held open as it is reached and each link checked before it is
// read. To a file (`rest` null): the last name may be missing, and a link
// there is followed when `follow_last`. To a folder (`rest` set): every
// name must be a folder; the walk stops at the first missing name and
// leaves it and those after it in `rest`.
std::optional<Failure> walk(const std::string& path, bool follow_last, Walked& out,
                            std::deque<std::string>* rest) {
    if (path.size() >= PATH_MAX) {
        return Failure{ENAMETOOLONG, path, ""};
    }
    std::deque<std::string> names = names_of(path);
    const bool absolute = !path.empty() && path[0] == '/';
    Folder dir = absolute ? root_folder() : open_folder_at(AT_FDCWD, ".");
    if (!dir.is_open()) {
        return Failure{errno, absolute ? "/" : ".", ""};
    }
    std::string text = absolute ? "/" : "";
    int hops = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        const bool last = names.empty() && rest == nullptr;
        const std::string shown = joined(text, name);
        if (name == "." || name == "..") {
            if (name == "..") {
                dir = open_folder_at(dir.fd(), "..");
                if (!dir.is_open()) {
                    return Failure{errno, shown, ""};
                }
            }
            text = shown;
            continue;
        }
        const int fd = openat(dir.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && last) {
                out = Walked{dir, text, name, false, {}, false};
                return std::nullopt;
            }
            if (errno == ENOENT && rest != nullptr) {
                names.push_front(name);
                *rest = names;
                out = Walked{dir, text, "", true, {}, false};
                fstat(dir.fd(), &out.info);
                return std::nullopt;
            }
            return Failure{errno, shown, ""};
        }
        const Folder node(fd);
        struct stat info = {};
        if (fstat(fd, &info) != 0) {
            return Failure{errno, shown, ""};
        }
        if (S_ISLNK(info.st_mode) && (!last || follow_last)) {
            struct stat folder = {};
            if (fstat(dir.fd(), &folder) != 0) {
                return Failure{errno, text, ""};
            }
            std::string refused = link_refused(info, folder, shown);
            if (!refused.empty()) {
                return Failure{0, shown, std::move(refused)};
            }
            if (++hops > max_link_hops) {
                return Failure{ELOOP, shown, ""};
            }
            struct statfs fs = {};
            if (fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
                // The kernel's own links (/proc/self, /proc/self/fd/1): as
                // text they are no path (pipe:[...]), so the kernel follows.
                if (last) {
                    out = Walked{dir, text, name, true, {}, true};
                    if (fstatat(dir.fd(), name.c_str(), &out.info, 0) != 0) {
                        return Failure{errno, shown, ""};
                    }
                    return std::nullopt;
                }
                dir = open_folder_at(dir.fd(), name.c_str());
                if (!dir.is_open()) {
                    return Failure{errno, shown, ""};
                }
                text = shown;
                continue;
            }
            const std::string to = read_link(fd);
            if (to.empty()) {
                return Failure{ENOENT, shown, ""};
            }
            const std::deque<std::string> more = names_of(to);
            names.insert(names.begin(), more.begin(), more.end());
            if (to[0] == '/') {
                dir = root_folder();
                text = "/";
            }
            continue;
        }
        if (last) {
            out = Walked{dir, text, name, true, info, false};
            return std::nullopt;
        }
        if (!S_ISDIR(info.st_mode)) {
            return Failure{ENOTDIR, shown, ""};
        }
        dir = node; // the folder that was looked at, not one put there since
        text = shown;
    }
    // No name left: the path is a folder itself ("/", "a/.", "a/").
    out = Walked{dir, text, "", true, {}, false};
    fstat(dir.fd(), &out.info);
    return std::nullopt;
}

std::string real_path_of(const Folder& folder, const std::string& text) {
    std::vector<char> buf(PATH_MAX);
    const std::string self = "/proc/self/fd/" + std::to_string(folder.fd());
    const ssize_t length = readlink(self.c_str(), buf.data(), buf.size() - 1);
    if (length > 0 && buf[0] == '/') {
        return std::string(buf.data(), static_cast<size_t>(length));
    }
    return canonical_name(text.empty() ? "." : text);
}

void folder_identity(OutputPlan& plan) {
    struct stat info = {};
    if (fstat(plan.folder.fd(), &info) == 0) {
        plan.folder_device = info.st_dev;
        plan.folder_inode = info.st_ino;
    }
}

// Holds SIGPIPE for a write: a pipe with no reader is then EPIPE, an
// error reported as any other, and the signal it raised is taken back.
class PipeSignalHeld {
  public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~PipeSignalHeld() {
        if (broken_ && sigismember(&before_, SIGPIPE) == 0) {
            const timespec now = {0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    PipeSignalHeld(PipeSignalHeld&&) = delete;
    PipeSignalHeld& operator=(PipeSignalHeld&&) = delete;

    void broken() { broken_ = true; }

  private:
    sigset_t pipe_;
    sigset_t before_;
    bool broken_ = false;
};

// Six letters or digits, from the kernel's random source (or, failing
// that, the clock and a count).
std::string random_letters() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned count = 0;
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) ^
                         static_cast<uint64_t>(getpid()) << 16 ^ ++count * uint64_t{2654435761u};
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mixed);
            mixed = mixed >> 8 | mixed << 56;
        }
    }
    std::string out;
    for (const unsigned char b : bytes) {
        out += letters[b % (sizeof letters - 1)];
    }
    return out;
}

// Walks to a folder, and checks what is to be made of it against the
// file system's limits: the whole path and each missing name.
std::optional<std::string> folder_walk(const std::string& path, Walked& w,
                                       std::deque<std::string>& rest) {
    if (path.empty()) {
        return "no directory named";
    }
    if (const std::optional<Failure> failure = walk(path, true, w, &rest)) {
        if (!failure->text.empty()) {
            return failure->text;
        }
        if (failure->error == ENOTDIR) {
            return failure->where + " is not a directory";
        }
        return "cannot create " + failure->where + ": " + std::strerror(failure->error);
    }
    if (rest.empty() && !S_ISDIR(w.info.st_mode)) {
        return path + " is not a directory";
    }
    const long name_max = fpathconf(w.folder.fd(), _PC_NAME_MAX);
    std::string text = w.folder_text;
    for (const std::string& name : rest) {
        text = joined(text, name);
        if (name_max > 0 && name.size() > static_cast<size_t>(name_max)) {
            return "cannot create " + text + ": " + std::strerror(ENAMETOOLONG);
        }
    }
    return std::nullopt;
}

} // namespace

Folder::Folder(int fd)
    : fd_(fd >= 0 ? std::shared_ptr<const int>(new int(fd),
                                               [](const int* held) {
                                                   ::close(*held);
                                                   delete held;
                                               })
                  : nullptr) {}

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

std::string panel_output_name(const std::string& path, size_t panel) {
    if (panel == 0) {
        return path;
    }
    const size_t end = path.find_last_not_of('/') + 1; // 0: no name at all
    if (end == 0) {
        return "";
    }
    const size_t slash = path.find_last_of('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(start, end - start);
    if (name == "." || name == "..") {
        return "";
    }
    const size_t first = name.find_first_not_of('.');
    const size_t dot = name.find_last_of('.');
    const bool extension = first != std::string::npos && dot != std::string::npos && dot > first;
    const size_t at = extension ? start + dot : end;
    return path.substr(0, at) + "." + std::to_string(panel) + path.substr(at);
}

std::string replaceable(const Folder& folder, const std::string& name, const std::string& shown) {
    struct stat entry = {};
    struct stat dir = {};
    if (fstatat(folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstat(folder.fd(), &dir) != 0) {
        return "";
    }
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && entry.st_uid != me && dir.st_uid != me &&
        !may_rename_over_anyone()) {
        return cannot_write(shown, EPERM);
    }
    return "";
}

std::string plan_output(const std::string& path, OutputPlan& plan) {
    plan = OutputPlan{};
    plan.path = path;
    if (path.empty()) {
        return "cannot write an unnamed file";
    }
    Walked w;
    if (const std::optional<Failure> failure = walk(path, true, w, nullptr)) {
        return failure->text.empty() ? cannot_write(path, failure->error) : failure->text;
    }
    if (w.name.empty() || (w.exists && S_ISDIR(w.info.st_mode))) {
        return cannot_write(path, EISDIR);
    }
    plan.folder = w.folder;
    plan.name = w.name;
    plan.through_proc = w.through_proc;
    folder_identity(plan);
    plan.canonical = joined(real_path_of(w.folder, w.folder_text), w.name);
    plan.mode = new_file_mode();
    if (!w.exists) {
        return "";
    }
    plan.exists = true;
    plan.device = w.info.st_dev;
    plan.inode = w.info.st_ino;
    plan.fifo = S_ISFIFO(w.info.st_mode);
    plan.stream = standard_stream(w.info);
    plan.in_place = !S_ISREG(w.info.st_mode) || plan.stream >= 0 || w.through_proc;
    if (plan.in_place) {
        return "";
    }
    plan.mode = w.info.st_mode & 0777;
    return replaceable(plan.folder, plan.name, path);
}

std::string plan_entry(const Folder& folder, const std::string& name, const std::string& shown,
                       OutputPlan& plan) {
    plan = OutputPlan{};
    plan.path = shown;
    plan.folder = folder;
    plan.name = name;
    folder_identity(plan);
    plan.canonical = joined(real_path_of(folder, parent_of(shown)), name);
    plan.mode = new_file_mode();
    struct stat entry = {};
    if (fstatat(folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? "" : cannot_write(shown, errno);
    }
    if (S_ISDIR(entry.st_mode)) {
        return cannot_write(shown, EISDIR);
    }
    plan.exists = true;
    plan.device = entry.st_dev;
    plan.inode = entry.st_ino;
    if (S_ISREG(entry.st_mode)) {
        plan.mode = entry.st_mode & 0777;
    }
    return replaceable(folder, name, shown);
}

bool same_file(const OutputPlan& a, const OutputPlan& b) {
    if (a.exists && b.exists) {
        return a.device == b.device && a.inode == b.inode;
    }
    if (a.folder.is_open() && b.folder.is_open()) {
        return !a.exists && !b.exists && a.folder_device == b.folder_device &&
               a.folder_inode == b.folder_inode && a.name == b.name;
    }
    return a.canonical == b.canonical;
}

std::string temporary_name(const std::string& name, size_t name_max) {
    constexpr size_t added = 8; // the dots and the six letters
    size_t keep = name.size();
    if (name_max > added && keep > name_max - added) {
        keep = name_max - added;
        // Not inside a character of more than one byte (UTF-8).
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0u) == 0x80u) {
            keep--;
        }
    }
    return "." + name.substr(0, keep) + "." + random_letters();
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

std::string OutputFile::open(const OutputPlan& plan, const std::function<void()>& waiting) {
    discard();
    plan_ = plan;
    error_.clear();
    buffer_.clear();
    if (!plan.folder.is_open()) {
        return fail(EBADF);
    }
    if (plan.in_place) {
        return open_in_place(waiting);
    }
    const long name_max = fpathconf(plan.folder.fd(), _PC_NAME_MAX);
    for (int tries = 0; fd_ < 0; tries++) {
        std::string name = sim::temporary_name(
            plan.name, name_max > 0 ? static_cast<size_t>(name_max) : size_t{NAME_MAX});
        fd_ = openat(plan.folder.fd(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
        } else if (errno != EEXIST || tries == 100) {
            return fail(errno);
        }
    }
    // As the file would be if written in place: an existing one keeps its
    // permission bits, a new one gets those the umask leaves.
    if (fchmod(fd_, plan.mode) != 0) {
        return fail(errno);
    }
    return "";
}

std::string OutputFile::open_in_place(const std::function<void()>& waiting) {
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
    if (plan_.stream >= 0) {
        fd_ = fcntl(plan_.stream, F_DUPFD_CLOEXEC, 3);
        return fd_ < 0 ? fail(errno) : "";
    }
    // The name is opened once, as a handle that neither waits for a reader
    // nor acts on a device, and that must be the file looked at: a name
    // swapped meanwhile (a hard link to a file the caller may write, another
    // FIFO) is refused. What is written to is opened through the handle.
    const int handle = openat(plan_.folder.fd(), plan_.name.c_str(),
                              O_PATH | O_CLOEXEC | (plan_.through_proc ? 0 : O_NOFOLLOW));
    if (handle < 0) {
        return fail(errno);
    }
    const auto planned = [this](int fd) {
        struct stat found = {};
        return fstat(fd, &found) == 0 && found.st_dev == plan_.device &&
               found.st_ino == plan_.inode && (!plan_.fifo || S_ISFIFO(found.st_mode));
    };
    if (!planned(handle)) {
        ::close(handle);
        return fail_with("not the file it was when it was looked at");
    }
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    const auto reopen = [&](int extra) {
        int fd = -1;
        do {
            fd = ::open(self.c_str(), flags | extra);
            if (fd < 0 && errno == ENOENT) {
                // No /proc: by the name again, checked below.
                fd = openat(plan_.folder.fd(), plan_.name.c_str(), flags | extra | O_NOFOLLOW);
            }
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    if (plan_.fifo) {
        // A FIFO's open waits for a reader: say so first.
        fd_ = reopen(O_NONBLOCK);
        if (fd_ >= 0) {
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        } else if (errno != ENXIO) {
            const int error = errno;
            ::close(handle);
            return fail(error);
        } else if (waiting) {
            waiting();
        }
    }
    if (fd_ < 0) {
        fd_ = reopen(0);
    }
    const int error = errno;
    ::close(handle);
    if (fd_ < 0) {
        return fail(error);
    }
    if (!planned(fd_)) {
        return fail_with("not the file it was when it was looked at");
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
    return buffer_.size() >= block ? write_out() : "";
}

std::string OutputFile::flush() {
    if (!error_.empty()) {
        return error_;
    }
    return fd_ < 0 ? fail(EBADF) : write_out();
}

std::string OutputFile::write_out() {
    PipeSignalHeld held;
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            const int error = n == 0 ? EIO : errno;
            if (error == EPIPE) {
                held.broken();
            }
            return fail(error);
        }
    }
    buffer_.clear();
    return "";
}

std::string OutputFile::commit() {
    std::string error = place();
    if (error.empty()) {
        settle();
    }
    return error;
}

std::string OutputFile::place() {
    if (!error_.empty()) {
        return error_;
    }
    if (fd_ < 0) {
        return fail(EBADF);
    }
    if (!write_out().empty()) {
        return error_;
    }
    struct stat written = {};
    if (!temporary_.empty() && fstat(fd_, &written) != 0) {
        return fail(errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return fail(errno);
    }
    if (temporary_.empty()) {
        return "";
    }
    const int dir = plan_.folder.fd();
    const char* temporary = temporary_.c_str();
    const char* name = plan_.name.c_str();
    // An exchange keeps the old entry, to drop or to put back; a name
    // that is free is taken only while it is.
    for (int tries = 0;; tries++) {
        if (renameat2(dir, temporary, dir, name, RENAME_EXCHANGE) == 0) {
            struct stat old = {};
            if (fstatat(dir, temporary, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(old.st_mode)) {
                // A folder made at the name meanwhile: it stays there.
                renameat2(dir, temporary, dir, name, RENAME_EXCHANGE);
                return fail(EISDIR);
            }
            kept_old_ = true;
            return "";
        }
        if (errno == ENOENT && renameat2(dir, temporary, dir, name, RENAME_NOREPLACE) == 0) {
            placed_new_ = true;
            placed_device_ = written.st_dev;
            placed_inode_ = written.st_ino;
            temporary_.clear();
            return "";
        }
        if (errno == EINVAL) {
            // A file system that takes neither: a plain rename, which
            // cannot be taken back.
            if (renameat(dir, temporary, dir, name) != 0) {
                return fail(errno);
            }
            temporary_.clear();
            return "";
        }
        if (errno != EEXIST || tries == 3) {
            return fail(errno);
        }
    }
}

void OutputFile::settle() {
    if (kept_old_) {
        ::unlinkat(plan_.folder.fd(), temporary_.c_str(), 0);
        temporary_.clear();
    }
    kept_old_ = false;
    placed_new_ = false;
}

void OutputFile::take_back() {
    const int dir = plan_.folder.fd();
    if (kept_old_) {
        renameat2(dir, temporary_.c_str(), dir, plan_.name.c_str(), RENAME_EXCHANGE);
        ::unlinkat(dir, temporary_.c_str(), 0);
        temporary_.clear();
    } else if (placed_new_) {
        // Only the file placed, not one put there since.
        struct stat now = {};
        if (fstatat(dir, plan_.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == placed_device_ && now.st_ino == placed_inode_) {
            ::unlinkat(dir, plan_.name.c_str(), 0);
        }
    }
    kept_old_ = false;
    placed_new_ = false;
}

void OutputFile::discard() {
    if (kept_old_ || placed_new_) {
        take_back();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlinkat(plan_.folder.fd(), temporary_.c_str(), 0);
        temporary_.clear();
    }
    buffer_.clear();
}

std::string OutputFile::fail(int error) {
    error_ = cannot_write(plan_.path, error);
    discard();
    return error_;
}

std::string OutputFile::fail_with(const std::string& reason) {
    error_ = "cannot write " + plan_.path + ": " + reason;
    discard();
    return error_;
}

namespace {

std::string write_planned(const OutputPlan& plan, const std::string& bytes) {
    OutputFile file;
    std::string error = file.open(plan);
    if (error.empty()) {
        error = file.write(bytes);
    }
    return error.empty() ? file.commit() : error;
}

} // namespace

std::string write_file(const std::string& path, const std::string& bytes) {
    OutputPlan plan;
    const std::string error = plan_output(path, plan);
    return error.empty() ? write_planned(plan, bytes) : error;
}

std::string write_file_in(const Folder& folder, const std::string& name, const std::string& shown,
                          const std::string& bytes) {
    OutputPlan plan;
    const std::string error = plan_entry(folder, name, shown, plan);
    return error.empty() ? write_planned(plan, bytes) : error;
}

std::string check_directories(const std::string& path) {
    Walked w;
    std::deque<std::string> rest;
    return folder_walk(path, w, rest).value_or("");
}

void MadeFolders::undo() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        unlinkat(it->first.fd(), it->second.c_str(), AT_REMOVEDIR);
    }
    made_.clear();
    folder = Folder();
}

std::string make_directories(const std::string& path, MadeFolders& made) {
    made = MadeFolders();
    Walked w;
    std::deque<std::string> rest;
    if (const std::optional<std::string> error = folder_walk(path, w, rest)) {
        return *error;
    }
    Folder dir = w.folder;
    std::string text = w.folder_text;
    for (const std::string& name : rest) {
        text = joined(text, name);
        if (name == ".") {
            continue;
        }
        if (name != ".." && ::mkdirat(dir.fd(), name.c_str(), 0777) == 0) {
            made.made_.emplace_back(dir, name);
        } else if (name != ".." && errno != EEXIST) {
            const int error = errno;
            made.undo();
            return "cannot create " + text + ": " + std::strerror(error);
        }
        // Made just now, or by someone else meanwhile: a folder, not a
        // link, or it is not taken.
        dir = open_folder_at(dir.fd(), name.c_str(), O_NOFOLLOW);
        if (!dir.is_open()) {
            const int error = errno == ELOOP ? ENOTDIR : errno;
            made.undo();
            return error == ENOTDIR ? text + " is not a directory"
                                    : "cannot create " + text + ": " + std::strerror(error);
        }
    }
    made.folder = dir;
    return "";
}

std::string make_directories(const std::string& path) {
    MadeFolders made;
    return make_directories(path, made);
}

std::string open_directory(const std::string& path, Folder& folder) {
    Walked w;
    std::deque<std::string> rest;
    if (const std::optional<std::string> error = folder_walk(path, w, rest)) {
        return *error;
    }
    if (!rest.empty()) {
        return "cannot open " + path + ": " + std::strerror(ENOENT);
    }
    folder = w.folder;
    return "";
}

} // namespace sim
