// Numbers as the kernel prints them in sysfs and as the flags take them:
// plain decimal digits, nothing else. The device layer reads a GPIO base
// and the flags' values by this rule, and the board check reads the GPIO
// tree by it too, so that both say the same of a number.
#pragma once

#include <cstdint>

// The number `text` holds, at most `max`; -1 for any other text (empty,
// a sign, a blank, a number past `max`).
inline int64_t DEV_Plain_Number(const char* text, int64_t max) {
    if (*text == '\0') {
        return -1;
    }
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return -1;
        }
        value = value * 10 + (*p - '0');
        if (value > max) {
            return -1;
        }
    }
    return value;
}
