/*
 * Reads, writes and compares whole files, and takes texts apart, for test assertions. Streams are
 * opened in binary, so byte counts and line feeds come through unchanged. Large files go through
 * one reused block, and what a read delivered is taken from gcount, since the last, short read
 * also sets the fail state.
 */
#include "files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
constexpr size_t block_size = 65536;
} // namespace

FileShape shape_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    FileShape shape;
    shape.opened = in.is_open();
    std::vector<char> block(block_size);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<size_t>(in.gcount());
        // A file of exactly 65536 bytes ends here on its second read; without this, block[got - 1]
        // would index before the block.
        if (got == 0) {
            break;
        }
        shape.size += got;
        shape.line_feeds +=
            static_cast<uint64_t>(std::count(block.data(), block.data() + got, '\n'));
        shape.last = block[got - 1];
    }
    return shape;
}

bool same_bytes(const std::string& path, const std::string& other) {
    std::ifstream a(path, std::ios::binary);
    std::ifstream b(other, std::ios::binary);
    if (!a.is_open() || !b.is_open()) {
        return false;
    }
    std::vector<char> block_a(block_size);
    std::vector<char> block_b(block_size);
    for (;;) {
        a.read(block_a.data(), static_cast<std::streamsize>(block_a.size()));
        b.read(block_b.data(), static_cast<std::streamsize>(block_b.size()));
        const std::streamsize got = a.gcount();
        // Counts are compared first, so files of unequal length never reach the byte comparison.
        if (got != b.gcount() ||
            !std::equal(block_a.data(), block_a.data() + got, block_b.data())) {
            return false;
        }
        // Both ended together; two empty files are equal.
        if (got == 0) {
            return true;
        }
    }
}

void put(const std::string& path, const std::string& text) {
    // The temporary closes at the semicolon, so a read straight afterwards sees the text.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    // "a\n\nb\n" gives "a", "", "b": no empty line after the last feed.
    for (std::string line; std::getline(s, line);) {
        out.push_back(line);
    }
    return out;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Stepping by one finds "aa" twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

} // namespace test
