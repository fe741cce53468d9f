// Files and texts as the tests read and write them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test {

// A whole file as bytes (empty when it cannot be read).
std::string slurp(const std::string& path);
// Writes TEXT as the whole of a file.
void put(const std::string& path, const std::string& text);
// Every name in a folder, the hidden ones too, in order.
std::vector<std::string> names_in(const std::string& dir);

// A text's lines, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
// How often PART occurs in TEXT, overlaps counted.
size_t count_of(const std::string& text, const std::string& part);

} // namespace test
