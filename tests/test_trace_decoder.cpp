// Tests for the trace decoder behind oled_trace: known traces against
// listings worked out by hand from the trace and listing formats.
#include "support.h"
#include "trace_decoder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// A trace from its lines, each ended by '\n'.
std::string trace(std::initializer_list<const char*> lines) {
    // The last line gets its '\n' too, so a trace built here has no unfinished line. The text
    // isn't checked, which lets a test pass a malformed line such as "D 7g" through it.
    std::string s;
    for (const char* line : lines) {
        s += line;
        s += '\n';
    }
    return s;
}

// Data lines for pixels, high byte first.
std::string pixel_lines(std::initializer_list<uint16_t> colours) {
    std::string s;
    // A line such as "D F8\n" takes five characters and the terminator, so eight bytes are enough.
    char buf[8];
    for (const uint16_t c : colours) {
        // Shifting a 16-bit colour right by 8 leaves at most FF, so %02X gives exactly two digits,
        // as the trace format wants. 0xF81F becomes "D F8" and then "D 1F".
        std::snprintf(buf, sizeof buf, "D %02X\n", c >> 8);
        s += buf;
        std::snprintf(buf, sizeof buf, "D %02X\n", c & 0xFF);
        s += buf;
    }
    return s;
}

// What one decode gives: the text it wrote and the result it returned, kept together so that a
// test can check the listing against the counts or the malformed line.
struct Decoded {
    std::string listing;
    sim::TraceResult result;
};

// Decodes a text in memory. With merge on, a column window, a row window and the Write RAM after
// them become one entry; with summary on, a complete trace ends with a line of byte counts.
Decoded decode(const std::string& text, bool merge = true, bool summary = true) {
    std::istringstream in(text);
    std::ostringstream out;
    sim::TraceOptions options;
    options.merge_windows = merge;
    options.summary = summary;
    Decoded d;
    d.result = sim::decode_trace(in, out, options);
    d.listing = out.str();
    return d;
}

// The entries alone, windows merged and no summary line. The result is dropped, so a test that
// cares about errors or counts calls decode itself.
std::string listing_of(const std::string& text) {
    return decode(text, true, false).listing;
}

// The number at the left is the trace line of an entry's first byte, so it moves on by one plus
// the number of parameters: FD with one stands at 1 and the next command at 3, 15 with two at 7
// and 75 at 10. The column and row windows stay two entries although merging is on, because B3
// follows them and not 5C.
TEST(TraceDecoder, StartUpProgramme) {
    const Decoded d = decode(
        trace({"C FD", "D 12", "C FD", "D B1", "C AE", "C A4", "C 15", "D 00", "D 7F", "C 75",
               "D 00", "D 7F", "C B3", "D F1", "C CA", "D 7F", "C A0", "D 74", "C B4", "D A0",
               "D B5", "D 55", "C C1", "D C8", "D 80", "D C0", "C A6", "C AF"}));
    EXPECT_EQ(d.listing,
              "     1  FD 12        Set Command Lock: unlock\n"
              "     3  FD B1        Set Command Lock: make A2 B1 B3 BB BE C1 accessible\n"
              "     5  AE           Sleep Mode On (display off)\n"
              "     6  A4           Display All Off\n"
              "     7  15 00 7F     Set Column Address: columns 0-127\n"
              "    10  75 00 7F     Set Row Address: rows 0-127\n"
              "    13  B3 F1        Clock Divider / Oscillator Frequency: divide ratio 1, "
              "frequency 15\n"
              "    15  CA 7F        Set MUX Ratio: 128 rows\n"
              "    17  A0 74        Set Re-map / Colour Depth: horizontal increment, no column "
              "remap, colours C-B-A, COM scan reversed, COM odd/even split, 65k colours\n"
              "    19  B4 A0 B5 55  Set Segment Low Voltage: A0 B5 55\n"
              "    23  C1 C8 80 C0  Set Contrast Current for A, B, C: A 0xC8, B 0x80, C 0xC0\n"
              "    27  A6           Normal Display\n"
              "    28  AF           Sleep Mode Off (display on)\n"
              "28 bytes: 13 commands, 15 data bytes\n");
    // Each byte is counted once, as a command or as data: 13 + 15 = 28, which is also the number
    // of trace lines.
    EXPECT_TRUE(d.result.ok());
    EXPECT_EQ(d.result.bytes, 28u);
    EXPECT_EQ(d.result.commands, 13u);
    EXPECT_EQ(d.result.data_bytes, 15u);
}

// The same nine lines listed both ways. Merged, the entry keeps the line of its first command and
// shows just the three command codes; raw, the entries start at 1, 4 and 7. The window spans eight
// cells (column 10, rows 5 to 12) but one pixel was sent, so the count comes from the data and not
// from the window's area. Merging leaves the summary as it is.
TEST(TraceDecoder, OnePixelWindowMergedAndRaw) {
    const std::string t =
        trace({"C 15", "D 0A", "D 0A", "C 75", "D 05", "D 0C", "C 5C", "D F8", "D 00"});
    EXPECT_EQ(decode(t).listing,
              "     1  15 75 5C     window columns 10-10 x rows 5-12, Write RAM: "
              "1 pixel, 0xF800 (red)\n"
              "9 bytes: 3 commands, 6 data bytes\n");
    EXPECT_EQ(decode(t, false).listing, "     1  15 0A 0A     Set Column Address: columns 10-10\n"
                                        "     4  75 05 0C     Set Row Address: rows 5-12\n"
                                        "     7  5C           Write RAM: 1 pixel, 0xF800 (red)\n"
                                        "9 bytes: 3 commands, 6 data bytes\n");
}

TEST(TraceDecoder, OnlyAnUnbrokenCompleteWindowMerges) {
    // Pixel after pixel, each in its own window.
    EXPECT_EQ(
        listing_of(trace({"C 15", "D 01", "D 01", "C 75", "D 02", "D 02", "C 5C", "D FF", "D FF",
                          "C 15", "D 03", "D 03", "C 75", "D 04", "D 04", "C 5C", "D 00", "D 1F"})),
        "     1  15 75 5C     window columns 1-1 x rows 2-2, Write RAM: 1 pixel, 0xFFFF "
        "(white)\n"
        "    10  15 75 5C     window columns 3-3 x rows 4-4, Write RAM: 1 pixel, 0x001F "
        "(blue)\n");
    // Another command in between.
    EXPECT_EQ(listing_of(trace({"C 15", "D 01", "D 02", "C A6", "C 75", "D 03", "D 04", "C 5C"})),
              "     1  15 01 02     Set Column Address: columns 1-2\n"
              "     4  A6           Normal Display\n"
              "     5  75 03 04     Set Row Address: rows 3-4\n"
              "     8  5C           Write RAM: no data\n");
    // Rows before columns.
    EXPECT_EQ(listing_of(trace({"C 75", "D 03", "D 04", "C 15", "D 01", "D 02", "C 5C"})),
              "     1  75 03 04     Set Row Address: rows 3-4\n"
              "     4  15 01 02     Set Column Address: columns 1-2\n"
              "     7  5C           Write RAM: no data\n");
    // A row address cut short.
    EXPECT_EQ(listing_of(trace({"C 15", "D 01", "D 02", "C 75", "D 03", "C 5C"})),
              "     1  15 01 02     Set Column Address: columns 1-2\n"
              "     4  75 03        Set Row Address (cut short: 1 of 2 parameters)\n"
              "     6  5C           Write RAM: no data\n");
    // A column address cut short, and stray data after the row address.
    EXPECT_EQ(listing_of(trace({"C 15", "D 01", "C 75", "D 03", "D 04", "D 99", "C 5C"})),
              "     1  15 01        Set Column Address (cut short: 1 of 2 parameters)\n"
              "     3  75 03 04     Set Row Address: rows 3-4\n"
              "     6               stray data: 1 byte: 99\n"
              "     7  5C           Write RAM: no data\n");
}

// Data bytes pair up into pixels, high byte first, and a byte left over is reported as odd. One
// colour is told as such; several are ordered by falling count, the first three named and the rest
// summed as "others". That sum counts pixels, so the counts add up to the total: 3 + 2 + 1 + 1 =
// 7. A colour without a name, such as 0x1234, is shown as its number alone.
TEST(TraceDecoder, WriteRamSummaries) {
    // The data lines after a Write RAM, and the words expected after "Write RAM: ".
    struct Case {
        std::string data;
        const char* description;
    };
    const Case cases[] = {
        {"", "no data"},
        {"D F8\n", "no pixels, +1 odd byte (F8)"},
        {pixel_lines({0x1234}), "1 pixel, 0x1234"},
        {pixel_lines({0, 0, 0}), "3 pixels, all 0x0000 (black)"},
        {pixel_lines({0xFFE0, 0xFFE0}) + "D 07\n",
         "2 pixels, all 0xFFE0 (yellow), +1 odd byte (07)"},
        // Blue comes first but is the least frequent.
        {pixel_lines({0x001F, 0xFFFF, 0xF800, 0xF800, 0xFFFF, 0xF800, 0x001F,
                      0xF800, 0xFFFF, 0xF800, 0xF800, 0xFFFF, 0xF800, 0xF800,
                      0xFFFF, 0xF800, 0xF800, 0xFFFF, 0xF800, 0xF800}),
         "20 pixels, 3 colours: 0xF800 (red) x12, 0xFFFF (white) x6, 0x001F (blue) x2"},
        // Ties go by first appearance; the two least frequent fold into "others".
        {pixel_lines({0x07FF, 0xF81F, 0x07E0, 0x07E0, 0xF81F, 0x07E0, 0x0001}),
         "7 pixels, 4 colours: 0x07E0 (green) x3, 0xF81F (magenta) x2, 0x07FF (cyan) x1, "
         "others x1"},
        {pixel_lines({0xF800, 0x07E0, 0x001F, 0x0000, 0x0000, 0xFFFF}),
         "6 pixels, 5 colours: 0x0000 (black) x2, 0xF800 (red) x1, 0x07E0 (green) x1, others x2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing_of("C 5C\n" + c.data),
                  std::string("     1  5C           Write RAM: ") + c.description + "\n")
            << c.description;
    }
}

TEST(TraceDecoder, EachWriteRamCountsOnlyItsOwnPixels) {
    EXPECT_EQ(listing_of("C 5C\n" + pixel_lines({0xF800, 0x0000}) + "C 5C\n" +
                         pixel_lines({0x001F, 0xF800})),
              "     1  5C           Write RAM: 2 pixels, 2 colours: 0xF800 (red) x1, 0x0000 "
              "(black) x1\n"
              "     6  5C           Write RAM: 2 pixels, 2 colours: 0x001F (blue) x1, 0xF800 "
              "(red) x1\n");
}

// Each trace is one command with its full set of parameters, so the listing is a single line; the
// expected text leaves out the line number in front of it.
TEST(TraceDecoder, DecodesParameters) {
    struct Case {
        const char* trace;
        const char* line;
    };
    // For A0, 93 is 1001 0011 and C8 is 1100 1000: between them they show both increments, both
    // column mappings, both scan directions and the two 262k formats; C-B-A and the COM split are
    // covered by the 74 of the start-up trace. The MUX ratio is the parameter plus one, 3F giving
    // 64 rows. A window is marked when its start lies after its end, when it goes past 127, or for
    // both. Four bytes fit in the code column; a longer command shows three and "..".
    const Case cases[] = {
        {"C A0\nD 93\n",
         "A0 93        Set Re-map / Colour Depth: vertical increment, column remap, "
         "colours A-B-C, COM scan reversed, no COM split, 262k colours"},
        {"C A0\nD C8\n", "A0 C8        Set Re-map / Colour Depth: horizontal increment, no column "
                         "remap, colours A-B-C, bit 3 set, COM scan normal, no COM split, 262k "
                         "colours format 2"},
        {"C AB\nD 01\n",
         "AB 01        Function Selection: internal VDD regulator, 8-bit interface"},
        {"C AB\nD 40\n", "AB 40        Function Selection: external VDD, 16-bit interface"},
        {"C AB\nD C1\n",
         "AB C1        Function Selection: internal VDD regulator, 18-bit interface"},
        {"C B1\nD 32\n", "B1 32        Set Phase Length: phase 1: 2, phase 2: 3"},
        {"C C7\nD 0A\n", "C7 0A        Master Contrast Current Control: 10 of 15"},
        {"C CA\nD 3F\n", "CA 3F        Set MUX Ratio: 64 rows"},
        {"C A2\nD 60\n", "A2 60        Set Display Offset: 96"},
        {"C FD\nD 16\n", "FD 16        Set Command Lock: lock"},
        {"C FD\nD B0\n", "FD B0        Set Command Lock: make A2 B1 B3 BB BE C1 inaccessible"},
        {"C FD\nD 00\n", "FD 00        Set Command Lock: 0x00 (not a lock code)"},
        {"C BB\nD 17\n", "BB 17        Set Pre-charge Voltage: 0x17"},
        {"C 15\nD 7F\nD 7E\n",
         "15 7F 7E     Set Column Address: columns 127-126 (empty or wrapping)"},
        {"C 75\nD 00\nD 80\n", "75 00 80     Set Row Address: rows 0-128 (past 127)"},
        {"C 15\nD 90\nD 80\n",
         "15 90 80     Set Column Address: columns 144-128 (past 127; empty or wrapping)"},
        {"C 96\nD 01\nD 02\nD 03\nD 04\nD 05\n", "96 01 02 ..  Horizontal Scroll: 01 02 03 04 05"},
        {"C 9F\n", "9F           Start Moving"},
        {"C B9\n", "B9           Use Built-in Linear LUT"},
        {"C AD\n", "AD           unknown command 0xAD"},
        {"C B0\n", "B0           unknown command 0xB0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing_of(c.trace), std::string("     1  ") + c.line + "\n") << c.trace;
    }
}

TEST(TraceDecoder, GrayScaleTableTakesSixtyThreeParameters) {
    std::string t = "C B8\n";
    for (int i = 0; i < 64; ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "D %02X\n", i);
        t += buf;
    }
    const std::string listing = listing_of(t);
    // rfind with position 0 can match just at the start, so this tests a prefix; the 63 values
    // needn't be written out.
    EXPECT_EQ(
        listing.rfind("     1  B8 00 01 ..  Gray Scale Lookup Table: 63 entries: 00 01 02 ", 0), 0u)
        << listing;
    // The other end of the entry: 3E must be the last parameter, with the stray byte straight
    // after it as an entry of its own.
    EXPECT_NE(listing.find(" 3D 3E\n    65               stray data: 1 byte: 3F\n"),
              std::string::npos)
        << listing;
}

// Each command's name and parameter count, from the controller's command
// list: one byte short it is listed as cut short, and a byte past its last
// parameter is stray data.
TEST(TraceDecoder, EveryCommandHasItsNameAndParameterCount) {
    // The parameter count drives both halves of the loop below: where the stray byte must appear,
    // and what the cut-short note must say.
    struct Case {
        const char* name;
        uint8_t code;
        int params;
    };
    // Write RAM (5C) is not in the table: it takes pixel data of any length, so neither a
    // cut-short note nor stray data applies to it.
    const Case cases[] = {
        {"Set Column Address", 0x15, 2},
        {"Read RAM", 0x5D, 0},
        {"Set Row Address", 0x75, 2},
        {"Horizontal Scroll", 0x96, 5},
        {"Stop Moving", 0x9E, 0},
        {"Start Moving", 0x9F, 0},
        {"Set Re-map / Colour Depth", 0xA0, 1},
        {"Set Display Start Line", 0xA1, 1},
        {"Set Display Offset", 0xA2, 1},
        {"Display All Off", 0xA4, 0},
        {"Display All On", 0xA5, 0},
        {"Normal Display", 0xA6, 0},
        {"Inverse Display", 0xA7, 0},
        {"Function Selection", 0xAB, 1},
        {"Sleep Mode On (display off)", 0xAE, 0},
        {"Sleep Mode Off (display on)", 0xAF, 0},
        {"Set Phase Length", 0xB1, 1},
        {"Display Enhancement", 0xB2, 3},
        {"Clock Divider / Oscillator Frequency", 0xB3, 1},
        {"Set Segment Low Voltage", 0xB4, 3},
        {"Set GPIO", 0xB5, 1},
        {"Set Second Pre-charge Period", 0xB6, 1},
        {"Gray Scale Lookup Table", 0xB8, 63},
        {"Use Built-in Linear LUT", 0xB9, 0},
        {"Set Pre-charge Voltage", 0xBB, 1},
        {"Set VCOMH Voltage", 0xBE, 1},
        {"Set Contrast Current for A, B, C", 0xC1, 3},
        {"Master Contrast Current Control", 0xC7, 1},
        {"Set MUX Ratio", 0xCA, 1},
        {"Set Command Lock", 0xFD, 1},
    };
    // A command line and the given number of data lines, all 12. The byte added as stray is 34, so
    // it can't be taken for one of the parameters.
    const auto with_params = [](uint8_t code, int params) {
        char line[8];
        std::snprintf(line, sizeof line, "C %02X\n", code);
        std::string t = line;
        for (int i = 0; i < params; ++i) {
            t += "D 12\n";
        }
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char stray[64];
        std::snprintf(stray, sizeof stray, "%6d               stray data: 1 byte: 34\n",
                      c.params + 2);
        // The listing has a summary and decoded parameters besides, so the checks look for the
        // name, the start and the stray entry within it and don't compare the whole.
        const std::string full = decode(with_params(c.code, c.params) + "D 34\n", false).listing;
        EXPECT_NE(full.find(std::string("  ") + c.name), std::string::npos) << full;
        EXPECT_EQ(full.rfind("     1  ", 0), 0u) << full;
        EXPECT_NE(full.find(stray), std::string::npos) << full;
        // A command without parameters is complete as soon as its code is read, so it can't be cut
        // short.
        if (c.params > 0) {
            const std::string short_one = listing_of(with_params(c.code, c.params - 1));
            // Singular or plural goes by the total and not by how many came: "0 of 1 parameter",
            // but "1 of 2 parameters".
            const std::string note = " (cut short: " + std::to_string(c.params - 1) + " of " +
                                     std::to_string(c.params) +
                                     (c.params == 1 ? " parameter)\n" : " parameters)\n");
            // The note must follow the name directly: parameters that are incomplete are shown as
            // bytes but not explained.
            EXPECT_NE(short_one.find(std::string("  ") + c.name + note), std::string::npos)
                << short_one;
        }
    }
}

// The next command ends an unfinished one, and so does the end of the trace, as for the last B4.
// Bytes that did come stay in the code column, and the command after a cut-short one is read as
// usual.
TEST(TraceDecoder, CommandsCutShort) {
    EXPECT_EQ(
        listing_of(trace({"C C1", "D C8", "C AF", "C 15", "C B4", "D A0"})),
        "     1  C1 C8        Set Contrast Current for A, B, C (cut short: 1 of 3 parameters)\n"
        "     3  AF           Sleep Mode Off (display on)\n"
        "     4  15           Set Column Address (cut short: 0 of 2 parameters)\n"
        "     5  B4 A0        Set Segment Low Voltage (cut short: 1 of 3 parameters)\n");
}

// Data is stray before the first command, after a command's last parameter, after a command that
// takes none, and after an unknown command, whose parameter count can't be known. A run of stray
// bytes is one entry at the line of its first byte; it gives the full count but prints eight bytes
// at most, so ten end in "...".
TEST(TraceDecoder, StrayData) {
    EXPECT_EQ(
        listing_of(trace({"D 12", "D 34", "C FD", "D 12", "D 56", "C 5D", "D 01", "C AD", "D 00",
                          "D 01", "D 02", "D 03", "D 04", "D 05", "D 06", "D 07", "D 08", "D 09"})),
        "     1               stray data: 2 bytes: 12 34\n"
        "     3  FD 12        Set Command Lock: unlock\n"
        "     5               stray data: 1 byte: 56\n"
        "     6  5D           Read RAM\n"
        "     7               stray data: 1 byte: 01\n"
        "     8  AD           unknown command 0xAD\n"
        "     9               stray data: 10 bytes: 00 01 02 03 04 05 06 07 ...\n");
}

TEST(TraceDecoder, LineEnds) {
    // No final newline, and one empty line at the very end, are fine.
    EXPECT_EQ(decode("C AF").listing, "     1  AF           Sleep Mode Off (display on)\n"
                                      "1 byte: 1 command, 0 data bytes\n");
    // The empty last line is not a byte: the summary still counts one.
    EXPECT_EQ(decode("C AF\n\n").listing, "     1  AF           Sleep Mode Off (display on)\n"
                                          "1 byte: 1 command, 0 data bytes\n");
    // An empty trace is valid. It has no entries, but the summary is still written, with zero
    // counts.
    EXPECT_EQ(decode("").listing, "0 bytes: 0 commands, 0 data bytes\n");
}

// The trace format is strict: one letter, one space, two hex digits, then blanks and a single
// carriage return at most. Each case breaks it in one place.
TEST(TraceDecoder, MalformedLines) {
    struct Case {
        const char* trace;
        // Lines count from 1; the result holds 0 here when no line was malformed.
        uint64_t line;
        // The line as it was read, without its '\n' but with blanks and carriage returns kept, so
        // a message can show what is wrong with it.
        const char* text;
    };
    const Case cases[] = {
        {"C AF\nD 1\n", 2, "D 1"},         // missing digit
        {"C AF\nD 123\n", 2, "D 123"},     // third digit
        {"C AF\nD 12\nX 12\n", 3, "X 12"}, // wrong letter
        {"e 12\n", 1, "e 12"},             // wrong lower-case letter
        {"C AF\nD 12 x\n", 2, "D 12 x"},   // extra text
        {"D 12\tx\n", 1, "D 12\tx"},       // extra text after a tab
        {"CAF\n", 1, "CAF"},               // no space
        {"C  AF\n", 1, "C  AF"},           // two spaces
        {"C\tAF\n", 1, "C\tAF"},           // a tab between
        {"C A F\n", 1, "C A F"},           // a space between the digits
        {" C AF\n", 1, " C AF"},           // leading space
        {"\tC AF\n", 1, "\tC AF"},         // leading tab
        {"D G0\n", 1, "D G0"},             // not a hex digit
        {"d g0\n", 1, "d g0"},             // not a lower-case hex digit
        {"C AF\r\r\n", 1, "C AF\r\r"},     // two carriage returns
        {"C AF\r \n", 1, "C AF\r "},       // a blank after the carriage return
        {"C A\rF\n", 1, "C A\rF"},         // a carriage return inside
        {"\rC AF\n", 1, "\rC AF"},         // a carriage return first
        {"C AF\n\nC A6\n", 2, ""},         // empty line in the middle
        {"C AF\n \t\nC A6\n", 2, " \t"},   // blank line in the middle
        {"C AF\r\n\r\nC A6\r\n", 2, "\r"}, // empty CRLF line in the middle
        {"C AF\n\n\n", 2, ""},             // two empty lines at the end
        {"C AF\r\n\r\n\r\n", 2, "\r"},     // two empty CRLF lines at the end
        {"C AF\n\n \n", 2, ""},            // an empty and a blank line at the end
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.trace);
        EXPECT_FALSE(d.result.ok()) << c.trace;
        EXPECT_EQ(d.result.malformed_line, c.line) << c.trace;
        EXPECT_EQ(d.result.malformed_text, c.text) << c.trace;
    }
}

// Traces from logic-analyser exports and hand edits: lower-case hex and
// letters, CRLF line ends and blanks after the digits read as the emulator's
// own upper-case lines do.
TEST(TraceDecoder, LowerCaseCrlfAndTrailingBlanksAreAccepted) {
    // Every spelling of a command must give exactly this text, the same as the upper-case line
    // with a plain '\n' gives.
    const std::string sleep_off = "     1  AF           Sleep Mode Off (display on)\n";
    const std::string mux_64 = "     1  CA 3F        Set MUX Ratio: 64 rows\n";
    struct Case {
        std::string trace;
        std::string listing;
    };
    const Case cases[] = {
        {"c AF\n", sleep_off},
        {"C af\n", sleep_off},
        {"c aF\n", sleep_off},
        {"C AF \n", sleep_off},
        {"C AF\t\n", sleep_off},
        {"C AF \t \t\n", sleep_off},
        {"C AF\r\n", sleep_off},
        {"C AF \t\r\n", sleep_off},
        {"C AF\r", sleep_off},                              // the last line without its '\n'
        {"C AF  ", sleep_off},                              // the same with blanks
        {"C AF" + std::string(100, ' ') + "\n", sleep_off}, // blanks past what is kept of a line
        {"C CA\nd 3f\n", mux_64},
        {"C CA\nD 3f\r\n", mux_64},
        {"c ca\r\nd 3F\t\r\n", mux_64},
        // Every lower-case hex letter, in both digits.
        {"C 96\nd ab\nd cd\nD eF\nd 0a\nd f9\n",
         "     1  96 AB CD ..  Horizontal Scroll: AB CD EF 0A F9\n"},
        // One empty line may still end the file, with a CRLF or blanks.
        {"C AF\r\n\r\n", sleep_off},
        {"C AF\n \t\n", sleep_off},
        {"C AF\r\n  \r\n", sleep_off},
        {"C AF\n \t", sleep_off},
    };
    for (const Case& c : cases) {
        // The summary is off so that a whole listing can be compared with the shared lines above.
        const Decoded d = decode(c.trace, true, false);
        EXPECT_TRUE(d.result.ok()) << c.trace;
        EXPECT_EQ(d.listing, c.listing) << c.trace;
    }
    // The counts as well, for a whole CRLF trace with a window.
    const Decoded d = decode("c 15\r\nd 0a\r\nd 0b\r\nc 75\r\nd 05\r\nd 05\r\nc 5c\r\nd f8\r\n"
                             "d 1f\r\nd 07\r\nd e0\r\n\r\n");
    // The twelfth line is empty and not counted, which leaves 3 + 8 = 11 bytes. The bytes f8 1f
    // and 07 e0 make the two pixels; with one of each colour, the order is that of their
    // appearance.
    EXPECT_EQ(d.listing,
              "     1  15 75 5C     window columns 10-11 x rows 5-5, Write RAM: 2 pixels, "
              "2 colours: 0xF81F (magenta) x1, 0x07E0 (green) x1\n"
              "11 bytes: 3 commands, 8 data bytes\n");
}

TEST(TraceDecoder, MalformedLineStopsTheListing) {
    // What came before is listed (the open command as cut short); nothing
    // after, and no summary.
    const Decoded d =
        decode(trace({"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7g", "C AF", "C A6"}));
    EXPECT_EQ(d.listing, "     1  15 00 7F     Set Column Address: columns 0-127\n"
                         "     4  75 00        Set Row Address (cut short: 1 of 2 parameters)\n");
    EXPECT_EQ(d.result.malformed_line, 6u);
    // The caller gives the name to show, and the line and text come from the result. The message
    // has no line feed at its end.
    EXPECT_EQ(sim::malformed_message("t.txt", d.result),
              "oled_trace: t.txt:6: malformed line \"D 7g\"");
}

// Control characters, quotes and backslashes are written as escapes, so the message stays on one
// line and the quotes around the text stay unambiguous.
TEST(TraceDecoder, MalformedMessageEscapesAndCuts) {
    EXPECT_EQ(sim::malformed_message("<stdin>", decode("C AF\r\r\n").result),
              "oled_trace: <stdin>:1: malformed line \"C AF\\r\\r\"");
    EXPECT_EQ(sim::malformed_message("<stdin>", decode("C\tAF\n").result),
              "oled_trace: <stdin>:1: malformed line \"C\\tAF\"");
    // The trace line is D, a space, a quote, a backslash and the byte 01. The quote and the
    // backslash each get a backslash in front, and the byte, which has no short escape, is written
    // as \x01.
    EXPECT_EQ(sim::malformed_message("f", decode("D \"\\\x01\n").result),
              "oled_trace: f:1: malformed line \"D \\\"\\\\\\x01\"");
    // A line of 100 characters is shown by its first 64. The dots stand outside the closing quote,
    // so they can't be mistaken for part of the line.
    const Decoded d = decode(std::string(100, 'x') + "\n");
    EXPECT_EQ(sim::malformed_message("f", d.result),
              "oled_trace: f:1: malformed line \"" + std::string(64, 'x') + "\"...");
}

// Serves a text, then fails the way a device that stops answering does.
class FailingBuffer : public std::streambuf {
  public:
    // The whole text becomes the get area at once, so reads are served from it without a call to
    // underflow until it is used up. The pointers lead into text_ itself, which therefore must not
    // change or move afterwards.
    FailingBuffer(std::string text, int error) : text_(std::move(text)), error_(error) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  protected:
    // Called when the get area is used up, or at the first read if the text is empty. It throws
    // and never returns end of file, so a reader can't mistake the failure for the end of the
    // trace.
    int_type underflow() override { throw std::system_error(error_, std::generic_category()); }

  private:
    std::string text_;
    int error_;
};

// A read error ends the listing much as a malformed line does: the open command is closed and
// listed, and no summary follows, since the counts would be those of a part of the trace.
TEST(TraceDecoder, ReadErrorStopsTheListingAfterTheLastWholeLine) {
    struct Case {
        const char* before; // what the input gave before it failed
        int error;
        const char* listing;
        // Bytes from whole lines alone: "C AF\nD 1" gives 1. In the pixel case the unfinished "D
        // 07" is left out, so the listing has one pixel and no odd byte.
        uint64_t bytes;
    };
    const Case cases[] = {
        {"", EIO, "", 0},
        {"C 15\nD 00\n", EIO,
         "     1  15 00        Set Column Address (cut short: 1 of 2 parameters)\n", 2},
        // A line cut off by the error is not read, not even as a malformed one.
        {"C AF\nD 1", EISDIR, "     1  AF           Sleep Mode Off (display on)\n", 1},
        {"C 5C\nD F8\nD 00\nD 07", EIO, "     1  5C           Write RAM: 1 pixel, 0xF800 (red)\n",
         3},
        // The error comes while looking past an empty line for the end.
        {"C AF\n\n", EIO, "     1  AF           Sleep Mode Off (display on)\n", 1},
    };
    for (const Case& c : cases) {
        FailingBuffer buffer(c.before, c.error);
        std::istream in(&buffer);
        std::ostringstream out;
        const sim::TraceResult result = sim::decode_trace(in, out);
        EXPECT_EQ(out.str(), c.listing) << c.before; // and no summary
        // The error must come through with its own number and category, since the program's
        // message is taken from it.
        EXPECT_EQ(result.read_error, std::error_code(c.error, std::generic_category())) << c.before;
        EXPECT_FALSE(result.ok()) << c.before;
        // A read error is not a malformed line as well. ok() is false for both, so these two
        // fields are what tells them apart.
        EXPECT_EQ(result.malformed_line, 0u) << c.before;
        EXPECT_EQ(result.bytes, c.bytes) << c.before;
    }
}

#ifdef OLED_TRACE_PROGRAM
// Runs oled_trace with ARGUMENTS, its standard input from INPUT_FROM and
// its standard output to OUTPUT_TO when one is given.
test::Run oled_trace(const std::vector<std::string>& arguments, const std::string& input_from = "",
                     const std::string& output_to = "") {
    test::Launch launch;
    launch.command = test::built(OLED_TRACE_PROGRAM, arguments);
    // Left unset when empty, so the launcher's default, /dev/null, stays in force.
    if (!input_from.empty()) {
        launch.input_from = input_from;
    }
    // An empty name means no redirection: the output is then caught in the run's out.
    launch.output_to = output_to;
    return test::run(launch);
}

// The built program: its listing, error lines and exit status, for a good
// and a malformed trace, for files it cannot read and output it cannot write.
TEST(OledTraceProgram, ListsReportsAndExits) {
    const std::string dir = test::scratch_dir();
    const std::string malformed = dir + "/malformed.txt";
    const std::string good = dir + "/good.txt";
    const std::string long_trace = dir + "/long.txt";
    test::put(malformed, "C AF\nD 12\nC a6x\n");
    // The same two bytes as the first two lines of the malformed file, in lower case with CRLF
    // ends, so one expected listing serves both.
    test::put(good, "c af\r\nd 12\r\n");
    std::string lines;
    // 20000 entries of 36 bytes make about 720 kB. A short listing may sit in a buffer until it is
    // flushed at the end; this one makes the write fail while the listing is still being made.
    for (int i = 0; i < 20000; ++i) {
        lines += "C A6\n";
    }
    test::put(long_trace, lines);
    // Kept without the summary, because the malformed trace prints these entries and no counts;
    // the good runs add the summary line themselves.
    const std::string good_listing = "     1  AF           Sleep Mode Off (display on)\n"
                                     "     2               stray data: 1 byte: 12\n";
    const std::string malformed_error =
        "oled_trace: " + malformed + ":3: malformed line \"C a6x\"\n";
    const std::string full_disk = "No space left on device\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string input_from; // standard input, /dev/null when empty
        std::string out_to;
        int status;
        std::string out;
        std::string err;
    };
    // Standard input is read when no file is named and for "-", and errors then call it <stdin>.
    // On Linux a folder and /proc/self/mem can be opened but fail at the first read, while the
    // missing file fails at the open, so both paths are covered. With a malformed trace and a full
    // disk both errors are told, the malformed line first. Output sent to /dev/full is not caught,
    // so out is empty there.
    const Case cases[] = {
        {{good}, "", "", 0, good_listing + "2 bytes: 1 command, 1 data byte\n", ""},
        {{}, good, "", 0, good_listing + "2 bytes: 1 command, 1 data byte\n", ""},
        {{"--raw", "-"}, good, "", 0, good_listing + "2 bytes: 1 command, 1 data byte\n", ""},
        {{malformed}, "", "", 1, good_listing, malformed_error},
        {{dir}, "", "", 1, "", "oled_trace: " + dir + ": Is a directory\n"},
        {{}, dir, "", 1, "", "oled_trace: <stdin>: Is a directory\n"},
        {{"/proc/self/mem"}, "", "", 1, "", "oled_trace: /proc/self/mem: Input/output error\n"},
        {{dir + "/missing.txt"},
         "",
         "",
         1,
         "",
         "oled_trace: " + dir + "/missing.txt: No such file or directory\n"},
        {{good}, "", "/dev/full", 1, "", "oled_trace: cannot write the listing: " + full_disk},
        {{long_trace},
         "",
         "/dev/full",
         1,
         "",
         "oled_trace: cannot write the listing: " + full_disk},
        {{malformed},
         "",
         "/dev/full",
         1,
         "",
         malformed_error + "oled_trace: cannot write the listing: " + full_disk},
        {{"--help"}, "", "/dev/full", 1, "", "oled_trace: cannot write the help: " + full_disk},
    };
    for (const Case& c : cases) {
        // The call as one would type it, used just to name the case when a check fails.
        std::string call = "oled_trace";
        for (const std::string& a : c.arguments) {
            call += " " + a;
        }
        SCOPED_TRACE(call + (c.input_from.empty() ? "" : " <" + c.input_from) +
                     (c.out_to.empty() ? "" : " >" + c.out_to));
        const test::Run run = oled_trace(c.arguments, c.input_from, c.out_to);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A reader that goes (oled_trace FILE | head -1) leaves a listing it
// cannot write: said, status 1, as for a full disk, not a death by
// SIGPIPE (status 141). The listing is far longer than a pipe holds.
TEST(OledTraceProgram, AReaderThatGoesIsAListingItCannotWrite) {
    // Here trace is the path of a file and hides the helper function of the same name.
    const std::string trace = test::scratch_dir() + "/long.txt";
    std::string lines;
    // Each entry is 36 bytes, so the listing comes to 7.2 million bytes and the program is still
    // writing when head has taken its ten and gone.
    for (int i = 0; i < 200000; ++i) {
        lines += "C A6\n";
    }
    test::put(trace, lines);
    // The word after the script becomes $0, so "$@" holds just the words added below: the program
    // and its arguments, with no quoting needed. A pipeline's own status is that of head, so the
    // script exits with PIPESTATUS[0], the program's. That array is a feature of bash, which is
    // why plain sh won't do.
    std::vector<std::string> command = {
        "bash", "-c", "\"$@\" | head -c 10 >/dev/null; exit \"${PIPESTATUS[0]}\"", "bash"};
    for (const std::string& word : test::built(OLED_TRACE_PROGRAM, {"--raw", trace})) {
        command.push_back(word);
    }
    const test::Run run = test::run(test::Launch(command));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "oled_trace: cannot write the listing: Broken pipe\n");
}

// Wrong usage has a status of its own, 2, apart from the 1 of a trace or file that fails.
TEST(OledTraceProgram, BadUsageShowsTheUsage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"a.txt", "b.txt"}}) {
        SCOPED_TRACE(arguments.back());
        const test::Run run = oled_trace(arguments);
        EXPECT_EQ(run.status, 2);
        // The usage goes to standard error here, so a script that collects the listing doesn't get
        // it as data.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: oled_trace"), std::string::npos);
    }
    // Asked for, the same usage is the program's proper output: standard output, status 0 and
    // nothing on standard error.
    const test::Run help = oled_trace({"--help"});
    EXPECT_EQ(help.status, 0);
    // Just the first line is fixed, so the rest of the help can change without breaking this test.
    EXPECT_EQ(help.out.rfind("Usage: oled_trace [--raw] [FILE]\n", 0), 0u);
    EXPECT_EQ(help.err, "");
}
#endif

} // namespace
