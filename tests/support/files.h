// Files and texts as the tests read and write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A whole file as bytes (empty when it cannot be read).
std::string slurp(const std::string& path);
// Writes TEXT as the whole of a file.
void put(const std::string& path, const std::string& text);
// Every name in a folder, the hidden ones too, in order.
std::vector<std::string> names_in(const std::string& dir);

// A file read a block at a time, never whole (a run's call log is
// hundreds of MB): its size, how many line feeds it holds and its last
// byte; `opened` false when it cannot be read.
struct FileShape {
    bool opened = false;
    uint64_t size = 0;
    uint64_t line_feeds = 0;
    char last = '\0';
};
FileShape shape_of(const std::string& path);
// Whether two files hold the same bytes (both read, a block at a time).
bool same_bytes(const std::string& path, const std::string& other);

// A text's lines, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
// How often PART occurs in TEXT, overlaps counted.
size_t count_of(const std::string& text, const std::string& part);

} // namespace test
