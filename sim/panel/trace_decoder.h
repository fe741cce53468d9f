// Decoder for the panel's byte trace: turns the bytes the emulated panel
// accepted into a listing of controller commands a person can read.
//
// Trace format: one accepted byte a line, "C XX" for a command byte
// (data/command low) or "D XX" for a data byte (high), XX two hex digits.
// The emulator writes upper case and ends every line in '\n'. Since traces
// also come from logic-analyser exports and hand edits, the reader takes as
// well lower-case hex digits and a lower-case "c" or "d", blanks (spaces and
// tabs) after the digits, and a '\r' before the '\n' (CRLF line ends). The
// last line may lack its line end, and one empty line (nothing but blanks and
// its line end) may end the file. Anything else is a malformed line: a blank
// before the letter or more than one between letter and digits, a missing or
// third digit, another letter, an empty line before the end, a '\r' anywhere
// but right before the line end.
//
// Listing format, one entry a line:
//
//     LLLLLL  HEX..........DESCRIPTION
//
// LLLLLL is the trace line of the entry's first byte, right-aligned in six
// columns (wider when it must be), then two spaces. HEX is the command byte
// and its parameters, left-aligned in thirteen columns; past four bytes it
// shows the command, two parameters and "..", and the description lists them
// all. Examples:
//
//          1  FD 12        Set Command Lock: unlock
//         45  15 00 7F     Set Column Address: columns 0-127
//         51  5C           Write RAM: 16384 pixels, all 0x0000 (black)
//         60  15 75 5C     window columns 10-20 x rows 5-5, Write RAM: 11 pixels, all
//                              0xFFFF (white)
//         90  C1 C8        Set Contrast Current for A, B, C (cut short: 1 of 3 parameters)
//         92  AD           unknown command 0xAD
//         93               stray data: 2 bytes: 12 34
//
// Single-parameter values without a decoded meaning show as 0xNN, several as
// "A0 B5 55"; nibble fields (phase length, clock) show the nibbles as sent.
// Addresses past 127 are printed as sent with "(past 127)", a first address
// past the last with "(empty or wrapping)". Stray data shows its first eight
// bytes, then " ..." when there are more.
//
// A complete Set Column Address, Set Row Address and Write RAM that follow
// each other make one "window" entry (HEX "15 75 5C") unless merging is off.
// Write RAM pixel data is summarised: "no data", "1 pixel, 0xF800 (red)", or
// the pixel count, then the colour when all share one, else the number of
// distinct colours and the three most frequent (ties in order of first
// appearance) with ", others xN" for the rest; a trailing odd byte is shown
// as "+1 odd byte (XX)" ("no pixels, +1 odd byte (XX)" when it is the only
// one). The listing ends with "N bytes: C commands, D data bytes".
//
// On a malformed line the decoder stops: entries for every byte before the
// bad line are printed (a command still awaiting parameters shows as cut
// short), the summary is not, and the result names the line. A read error
// (the stream's buffer throws std::system_error, as GCC's std::filebuf and
// oled_trace's own reader do) stops it the same way after the last line
// read whole, and the result holds the error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>

namespace sim {

struct TraceOptions {
    bool merge_windows = true; // fold 15, 75, 5C into one window entry
    bool summary = true;       // print the closing byte count line
};

struct TraceResult {
    uint64_t bytes = 0; // well-formed lines read, command and data
    uint64_t commands = 0;
    uint64_t data_bytes = 0;
    // First malformed line: its number (1-based; 0 when the trace is well
    // formed) and its text without the '\n', cut to 64 characters.
    uint64_t malformed_line = 0;
    std::string malformed_text;
    bool malformed_cut = false; // the line was longer than what is kept
    // The error that stopped the reading; empty when the input was read to its end.
    std::error_code read_error;

    bool ok() const { return malformed_line == 0 && !read_error; }
};

// Reads the trace from `in` until its end or its first malformed line and
// writes the listing to `out`.
TraceResult decode_trace(std::istream& in, std::ostream& out, const TraceOptions& options = {});

// The error line for a malformed trace, without '\n':
// oled_trace: FILE:LINE: malformed line "TEXT" (TEXT with C-style escapes,
// followed by ... when the line was cut).
std::string malformed_message(std::string_view file, const TraceResult& result);

} // namespace sim
