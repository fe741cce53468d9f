/*
 * Turns the panel's bytes into a list of windows, or a trace file into bytes. The decoder walks
 * the bytes and calls a WindowList, which starts a window when a write begins, gathers its pixels
 * and stores it when the write ends. After the first failure the list ignores further calls, so
 * one fault is reported once and the windows before it are kept.
 */
#include "panel_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace test {

namespace {

// Keeps the windows of a stream that holds nothing else; the first piece
// that is not a window opened and written fails the test and ends the list.
class WindowList final : public sim::WindowDecoder::Reader {
  public:
    explicit WindowList(size_t total) : total_(total) {}

    void command(uint64_t at, const sim::ssd1351::Command& /*command*/,
                 const std::vector<uint8_t>& /*params*/) override {
        no_window(at);
    }
    void unknown_command(uint64_t at, uint8_t /*code*/) override { no_window(at); }
    void stray_data(uint64_t at, uint8_t /*byte*/) override { no_window(at); }
    void write_begins(const sim::RamWrite& write) override {
        if (!write.opened) {
            no_window(write.at);
            return;
        }
        if (!failed_) {
            // Starting afresh here also matters because write_ends() has moved the previous window
            // away.
            window_ = Window{*write.window, {}};
        }
    }
    void pixel(const sim::RamWrite& /*write*/, uint16_t value) override {
        if (!failed_) {
            window_.pixels.push_back(value);
        }
    }
    void write_ends(const sim::RamWrite& write) override {
        if (failed_) {
            return;
        }
        if (write.odd_byte) {
            // With write_at = 6 and 3 whole pixels, bytes 7 to 12 are used up and the odd one is
            // byte 13.
            ADD_FAILURE() << "half a pixel at byte " << write.write_at + 1 + 2 * write.pixels;
            failed_ = true;
            return;
        }
        windows_.push_back(std::move(window_));
    }

    std::vector<Window> take() { return std::move(windows_); }

  private:
    void no_window(uint64_t at) {
        if (!failed_) {
            ADD_FAILURE() << "no window at byte " << at << " of " << total_;
            failed_ = true;
        }
    }

    size_t total_;
    bool failed_ = false;
    Window window_;
    std::vector<Window> windows_;
};

} // namespace

std::vector<Window> windows_of(const std::vector<sim::PanelByte>& bytes, size_t from) {
    // The total in the failure message counts only the bytes from `from` on, which must not lie
    // past the end.
    WindowList list(bytes.size() - from);
    sim::decode_windows(bytes, list, from);
    return list.take();
}

std::vector<sim::PanelByte> read_trace(const std::string& path) {
    std::vector<sim::PanelByte> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.size() != 4 || (line[0] != 'C' && line[0] != 'D') || line[1] != ' ') {
            ADD_FAILURE() << path << ": not a trace line: \"" << line << "\"";
            return out;
        }
        // "D 5C" becomes the byte 0x5C with its data flag set.
        out.push_back(
            {static_cast<uint8_t>(std::stoul(line.substr(2), nullptr, 16)), line[0] == 'D'});
    }
    return out;
}

} // namespace test
