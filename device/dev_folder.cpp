// Folder listings: the records getdents64 fills in, laid out as the kernel
// writes struct linux_dirent64, walked one name at a time.
#include "dev_folder.h"

#include "kernel.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

namespace {

// Where a record keeps its length and its name.
constexpr size_t record_length_at = offsetof(dirent64, d_reclen);
constexpr size_t record_name_at = offsetof(dirent64, d_name);

} // namespace

bool DEV_Folder_Open(DEV_Folder& folder, const char* path) {
    folder.fd = KERNEL_open(path, O_RDONLY | O_DIRECTORY);
    folder.error = 0;
    // A failed open counts as a finished listing, so DEV_Folder_Next returns nullptr without
    // asking the kernel about a negative descriptor.
    folder.done = folder.fd < 0;
    folder.at = 0;
    folder.end = 0;
    return folder.fd >= 0;
}

const char* DEV_Folder_Next(DEV_Folder& folder) {
    for (;;) {
        // Both offsets start at 0, so the first call falls through to the refill below.
        if (folder.at + record_name_at < folder.end) {
            uint16_t record_length = 0;
            std::memcpy(&record_length, &folder.records[folder.at + record_length_at],
                        sizeof record_length);
            // The name starts at offset 19, so a record for "." takes 24 bytes and moves `at` from
            // 0 to 24. A zero length would otherwise repeat the same record forever.
            if (record_length > record_name_at && folder.at + record_length <= folder.end) {
                const char* name =
                    reinterpret_cast<const char*>(&folder.records[folder.at + record_name_at]);
                // The returned name points into `records`: a later call may refill the buffer and
                // overwrite it, so copy it to keep it.
                folder.at += record_length;
                return name;
            }
        }
        if (folder.done) {
            return nullptr;
        }
        const ssize_t length = KERNEL_getdents64(folder.fd, folder.records, sizeof folder.records);
        folder.at = 0;
        folder.end = length > 0 ? static_cast<size_t>(length) : 0;
        // Zero bytes means the end of the folder, a negative result a failure.
        if (length <= 0) {
            folder.done = true;
            folder.error = length < 0 ? errno : 0;
            return nullptr;
        }
    }
}

int DEV_Folder_Close(DEV_Folder& folder) {
    const int fd = folder.fd;
    folder.fd = -1;
    folder.done = true;
    return KERNEL_close(fd);
}
