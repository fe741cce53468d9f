// The panel's byte stream read back as the controller takes it: each
// command with its parameter bytes (as many as the command table gives
// it), the address windows that Set Column Address and Set Row Address open
// and Write RAM fills, the pixels streamed into them (two bytes each, high
// byte first), and what fits none of these: a command byte the table has no
// command for, data that no command expects. The one decoder for all that
// read the stream back (the trace listing, the tests' windows, the drawing
// fuzzer's checks); each makes of the pieces what it needs.
#pragma once

#include "panel_byte.h"
#include "ssd1351_commands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// An address window as Set Column Address and Set Row Address sent its
// ends (the controller keeps the low 7 bits of each).
struct PanelWindow {
    uint8_t first_column = 0;
    uint8_t last_column = 0;
    uint8_t first_row = 0;
    uint8_t last_row = 0;

    // Every end within 0-127 and each first end at most its last: the
    // window's pixels fill it row by row from its top-left corner.
    bool on_screen() const {
        return first_column <= last_column && last_column <= 127 && first_row <= last_row &&
               last_row <= 127;
    }
    // Its size, for a window on the screen.
    int width() const { return last_column - first_column + 1; }
    int height() const { return last_row - first_row + 1; }
    int area() const { return width() * height(); }
};

// One Write RAM and the pixel data after it, up to the next command byte
// or the end of the stream. Positions count the stream's bytes from the
// decoder's first, from 0.
struct RamWrite {
    // A complete Set Column Address, a complete Set Row Address and Write
    // RAM, right after each other: the write opens a window of its own.
    bool opened = false;
    uint64_t at = 0;       // where the piece begins: the window's Set Column
                           // Address when opened (Set Row Address 3 bytes on),
                           // else the Write RAM byte
    uint64_t write_at = 0; // the Write RAM byte
    // The window it fills: the ends of the last complete Set Column Address
    // and Set Row Address; none while either has not come since the
    // decoder's first byte.
    std::optional<PanelWindow> window;
    uint64_t pixels = 0;             // the pixels so far
    std::optional<uint8_t> odd_byte; // at its end: a last byte short of a pixel
};

class WindowDecoder {
  public:
    // What the decoder finds, in stream order, each piece once it is whole.
    class Reader {
      public:
        virtual ~Reader() = default;

        // A command with the parameters that came: as many as it takes, or
        // fewer when the next command byte or the end cut it short. Every
        // command comes so but Write RAM and the two of a window a Write RAM
        // opens.
        virtual void command(uint64_t /*at*/, const ssd1351::Command& /*command*/,
                             const std::vector<uint8_t>& /*params*/) {}
        // A command byte the table has no command for.
        virtual void unknown_command(uint64_t /*at*/, uint8_t /*code*/) {}
        // A data byte that no command expects and no Write RAM takes.
        virtual void stray_data(uint64_t /*at*/, uint8_t /*byte*/) {}
        // A Write RAM, its pixels one by one (write.pixels is the pixel's
        // index in it), and its end.
        virtual void write_begins(const RamWrite& /*write*/) {}
        virtual void pixel(const RamWrite& /*write*/, uint16_t /*value*/) {}
        virtual void write_ends(const RamWrite& /*write*/) {}
    };

    // The commands and their parameter counts: the SSD1351 table, or a part
    // of it (the trace listing takes only the commands with a name).
    using CommandTable = const ssd1351::Command* (*)(uint8_t code);

    explicit WindowDecoder(Reader& reader, CommandTable table = ssd1351::find);

    void take(uint8_t value, bool data);
    void take(PanelByte byte) { take(byte.value, byte.data); }
    // The end of the stream: a command still short of parameters, or a
    // write, ends here.
    void finish();

  private:
    // A complete window command, not yet told: whether Write RAM follows
    // decides whether it is a piece of its own.
    struct Held {
        const ssd1351::Command* command;
        uint64_t at;
        std::array<uint8_t, 2> ends;
    };

    void close_command();
    void begin_write(uint64_t at);
    void pixel_byte(uint8_t value);
    // Ends a command short of parameters, or a write.
    void end_piece();
    // The held window commands, told as the commands they are.
    void release_held();

    Reader& reader_;
    CommandTable table_;
    uint64_t next_ = 0; // the position of the next byte

    const ssd1351::Command* open_ = nullptr; // waiting for parameters
    uint64_t open_at_ = 0;
    std::vector<uint8_t> params_;

    std::array<Held, 2> held_{}; // a Set Column Address, then a Set Row Address
    size_t held_count_ = 0;
    std::vector<uint8_t> held_params_;
    std::optional<std::array<uint8_t, 2>> columns_; // the last complete ends
    std::optional<std::array<uint8_t, 2>> rows_;

    bool writing_ = false;
    RamWrite write_;
    bool have_high_ = false; // a pixel's high byte came
    uint8_t high_ = 0;
};

// Reads `bytes` from `from` to their end, positions counted from `from`.
void decode_windows(const std::vector<PanelByte>& bytes, WindowDecoder::Reader& reader,
                    size_t from = 0);

} // namespace sim
