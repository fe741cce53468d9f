/*
 * Reads and writes whole files, lists folders and takes texts apart for the tests.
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

void put(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so slurp() can read
    // the file straight after.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator promises no order of its own.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) {
        out.push_back(line);
    }
    return out;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moving on by one character finds overlaps: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

} // namespace test
