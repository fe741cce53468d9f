// A GPIO chip's attributes in the sysfs tree (/sys/class/gpio/gpiochipN/
// label, base and ngpio), read one way by the look-up of the header's chip
// (sysfs.cpp) and by the board check, so that both say the same of any
// tree, the kernel's or one it never makes (a stand-in tree, a tampered
// one):
//
//  - the path is put together in a buffer of its own: a chip whose name
//    makes it too long for that is not read (ENAMETOOLONG), without a call;
//  - the file is opened O_RDONLY | O_NONBLOCK and read once, 39 bytes at
//    most. The kernel's attributes are plain files, to which the flag does
//    nothing; a FIFO put in one's place then reads nothing (no writer) or
//    fails (EAGAIN) instead of waiting for a writer for ever, and a folder
//    fails the read (EISDIR). So anything but a plain file reads as no
//    text the kernel writes, with no call beyond those the kernel seam has;
//  - one trailing line feed is dropped. A text that fills the 39 bytes is
//    longer than any the kernel writes (a label has at most 31 characters,
//    a number 10), and one with a NUL inside is none the kernel writes.
#pragma once

#include "kernel_calls.h"

#include <cstddef>
#include <cstdint>

namespace oled::device {

struct ChipAttribute {
    static constexpr size_t size = 40; // what is read, and its end
    int error = 0;                     // errno of the open or the read; 0 when read
    bool cut = false;                  // the text filled what is read: longer than the kernel's
    size_t length = 0;                 // of the text, without the line feed
    char text[size] = {};              // the text, a NUL after it

    // Read whole, as the kernel could have written it: no NUL inside.
    bool plain() const;
    // Whether it names the header's chip (gpio_chip_labels.h).
    bool header_label() const;
    // The number it holds as the kernel prints a GPIO base or line count
    // (dev_number.h), at most INT32_MAX; -1 for anything else.
    int64_t number() const;
};

// /sys/class/gpio/CHIP/FILE, read as above.
ChipAttribute read_chip_attribute(const KernelCalls& calls, const char* chip, const char* file);

} // namespace oled::device
