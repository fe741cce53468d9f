#include "panel_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace test {

std::vector<Window> windows_of(const std::vector<sim::PanelByte>& bytes, size_t from) {
    std::vector<Window> out;
    size_t i = from;
    const auto command = [&](uint8_t value) {
        const bool ok = i < bytes.size() && bytes[i] == sim::PanelByte{value, false};
        i++;
        return ok;
    };
    const auto data = [&](int& value) {
        const bool ok = i < bytes.size() && bytes[i].data;
        value = ok ? bytes[i].value : -1;
        i++;
        return ok;
    };
    while (i < bytes.size()) {
        const size_t start = i;
        Window w;
        if (!(command(0x15) && data(w.first_column) && data(w.last_column) && command(0x75) &&
              data(w.first_row) && data(w.last_row) && command(0x5C))) {
            ADD_FAILURE() << "no window at byte " << start - from << " of " << bytes.size() - from;
            return out;
        }
        while (i + 1 < bytes.size() && bytes[i].data && bytes[i + 1].data) {
            w.pixels.push_back(static_cast<uint16_t>(bytes[i].value << 8 | bytes[i + 1].value));
            i += 2;
        }
        if (i < bytes.size() && bytes[i].data) {
            ADD_FAILURE() << "half a pixel at byte " << i - from;
            return out;
        }
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<sim::PanelByte> read_trace(const std::string& path) {
    std::vector<sim::PanelByte> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.size() != 4 || (line[0] != 'C' && line[0] != 'D') || line[1] != ' ') {
            ADD_FAILURE() << path << ": not a trace line: \"" << line << "\"";
            return out;
        }
        out.push_back(
            {static_cast<uint8_t>(std::stoul(line.substr(2), nullptr, 16)), line[0] == 'D'});
    }
    return out;
}

} // namespace test
