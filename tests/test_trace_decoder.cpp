// Tests for the trace decoder behind oled_trace: known traces against
// listings worked out by hand from the trace and listing formats.
#include "trace_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// A trace from its lines, each ended by '\n'.
std::string trace(std::initializer_list<const char*> lines) {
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
    char buf[8];
    for (const uint16_t c : colours) {
        std::snprintf(buf, sizeof buf, "D %02X\n", c >> 8);
        s += buf;
        std::snprintf(buf, sizeof buf, "D %02X\n", c & 0xFF);
        s += buf;
    }
    return s;
}

struct Decoded {
    std::string listing;
    sim::TraceResult result;
};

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

std::string listing_of(const std::string& text) {
    return decode(text, true, false).listing;
}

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
    EXPECT_TRUE(d.result.ok());
    EXPECT_EQ(d.result.bytes, 28u);
    EXPECT_EQ(d.result.commands, 13u);
    EXPECT_EQ(d.result.data_bytes, 15u);
}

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

TEST(TraceDecoder, WriteRamSummaries) {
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

TEST(TraceDecoder, DecodesParameters) {
    struct Case {
        const char* trace;
        const char* line;
    };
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
    EXPECT_EQ(
        listing.rfind("     1  B8 00 01 ..  Gray Scale Lookup Table: 63 entries: 00 01 02 ", 0), 0u)
        << listing;
    EXPECT_NE(listing.find(" 3D 3E\n    65               stray data: 1 byte: 3F\n"),
              std::string::npos)
        << listing;
}

TEST(TraceDecoder, CommandsCutShort) {
    EXPECT_EQ(
        listing_of(trace({"C C1", "D C8", "C AF", "C 15", "C B4", "D A0"})),
        "     1  C1 C8        Set Contrast Current for A, B, C (cut short: 1 of 3 parameters)\n"
        "     3  AF           Sleep Mode Off (display on)\n"
        "     4  15           Set Column Address (cut short: 0 of 2 parameters)\n"
        "     5  B4 A0        Set Segment Low Voltage (cut short: 1 of 3 parameters)\n");
}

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
    EXPECT_EQ(decode("C AF\n\n").listing, "     1  AF           Sleep Mode Off (display on)\n"
                                          "1 byte: 1 command, 0 data bytes\n");
    EXPECT_EQ(decode("").listing, "0 bytes: 0 commands, 0 data bytes\n");
}

TEST(TraceDecoder, MalformedLines) {
    struct Case {
        const char* trace;
        uint64_t line;
        const char* text;
    };
    const Case cases[] = {
        {"C AF\nC af\n", 2, "C af"},       // lower-case hex
        {"C AF\nD 1\n", 2, "D 1"},         // missing digit
        {"C AF\nD 12\nX 12\n", 3, "X 12"}, // wrong letter
        {"c AF\n", 1, "c AF"},             // lower-case letter
        {"C AF\nD 12 x\n", 2, "D 12 x"},   // extra text
        {"C AF\r\n", 1, "C AF\r"},         // carriage return
        {"CAF\n", 1, "CAF"},               // no space
        {" C AF\n", 1, " C AF"},           // leading space
        {"D G0\n", 1, "D G0"},             // not a hex digit
        {"C AF\n\nC A6\n", 2, ""},         // empty line in the middle
        {"C AF\n\n\n", 2, ""},             // two empty lines at the end
    };
    for (const Case& c : cases) {
        const Decoded d = decode(c.trace);
        EXPECT_FALSE(d.result.ok()) << c.trace;
        EXPECT_EQ(d.result.malformed_line, c.line) << c.trace;
        EXPECT_EQ(d.result.malformed_text, c.text) << c.trace;
    }
}

TEST(TraceDecoder, MalformedLineStopsTheListing) {
    // What came before is listed (the open command as cut short); nothing
    // after, and no summary.
    const Decoded d =
        decode(trace({"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7g", "C AF", "C A6"}));
    EXPECT_EQ(d.listing, "     1  15 00 7F     Set Column Address: columns 0-127\n"
                         "     4  75 00        Set Row Address (cut short: 1 of 2 parameters)\n");
    EXPECT_EQ(d.result.malformed_line, 6u);
    EXPECT_EQ(sim::malformed_message("t.txt", d.result),
              "oled_trace: t.txt:6: malformed line \"D 7g\"");
}

TEST(TraceDecoder, MalformedMessageEscapesAndCuts) {
    EXPECT_EQ(sim::malformed_message("<stdin>", decode("C AF\r\n").result),
              "oled_trace: <stdin>:1: malformed line \"C AF\\r\"");
    EXPECT_EQ(sim::malformed_message("f", decode("D \"\\\x01\n").result),
              "oled_trace: f:1: malformed line \"D \\\"\\\\\\x01\"");
    const Decoded d = decode(std::string(100, 'x') + "\n");
    EXPECT_EQ(sim::malformed_message("f", d.result),
              "oled_trace: f:1: malformed line \"" + std::string(64, 'x') + "\"...");
}

#ifdef OLED_TRACE_BIN
// The built program, once: output, error text and exit status.
TEST(OledTraceProgram, ReportsMalformedLineAndExitStatus) {
    const std::string dir = testing::TempDir();
    const std::string input = dir + "oled_trace_in.txt";
    const std::string out = dir + "oled_trace_out.txt";
    const std::string err = dir + "oled_trace_err.txt";
    std::ofstream(input) << "C AF\nD 12\nC a6\n";
    const auto slurp = [](const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string redirect = " >" + out + " 2>" + err;

    int status = std::system((std::string(OLED_TRACE_BIN) + " " + input + redirect).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp(out), "     1  AF           Sleep Mode Off (display on)\n"
                          "     2               stray data: 1 byte: 12\n");
    EXPECT_EQ(slurp(err), "oled_trace: " + input + ":3: malformed line \"C a6\"\n");

    std::ofstream(input) << "C AF\n";
    status = std::system((std::string(OLED_TRACE_BIN) + " <" + input + redirect).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(out), "     1  AF           Sleep Mode Off (display on)\n"
                          "1 byte: 1 command, 0 data bytes\n");

    status = std::system((std::string(OLED_TRACE_BIN) + " --bogus" + redirect).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(slurp(err).find("Usage: oled_trace"), std::string::npos);
}
#endif

} // namespace
