// A folder listed through the kernel seam (getdents64), a few records at
// a time, as the GPIO chip look-ups and the board check list
// /sys/class/gpio and /dev. The records are kept in the caller's
// DEV_Folder; nothing is allocated.
#pragma once

#include <dirent.h>

#include <cstddef>

struct DEV_Folder {
    int fd = -1;
    int error = 0;     // errno of a listing that failed; 0 while it goes well
    bool done = false; // listed to its end, or failed
    size_t at = 0;
    size_t end = 0;
    alignas(dirent64) unsigned char records[1024];
};

// Opens the folder (O_RDONLY | O_DIRECTORY); false, with errno set, when
// it cannot be opened.
bool DEV_Folder_Open(DEV_Folder& folder, const char* path);
// The next name listed, "." and ".." among them; nullptr once the listing
// is over or has failed (then `error` says why). A record that does not
// fit the bytes listed ends that part of the listing.
const char* DEV_Folder_Next(DEV_Folder& folder);
// Closes the folder: the close's result.
int DEV_Folder_Close(DEV_Folder& folder);
