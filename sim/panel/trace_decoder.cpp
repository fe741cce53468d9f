// Decoder for the panel's byte trace; the formats are described in
// trace_decoder.h.
#include "trace_decoder.h"

#include "oled/colours.h"
#include "ssd1351_commands.h"
#include "window_decoder.h"

#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <vector>

namespace sim {

namespace {

constexpr uint8_t max_address = 127;

// The command with this code when it has a name; a code without one is
// listed as an unknown command.
const ssd1351::Command* find_named(uint8_t code) {
    const ssd1351::Command* command = ssd1351::find(code);
    return command != nullptr && !command->name.empty() ? command : nullptr;
}

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex2(std::string& s, uint8_t b) {
    s += hex_digits[b >> 4];
    s += hex_digits[b & 0xF];
}

std::string hex2(uint8_t b) {
    std::string s;
    append_hex2(s, b);
    return s;
}

std::string hex_byte(uint8_t b) {
    return "0x" + hex2(b);
}

// "0xF800 (red)", or just "0x1234" for a colour without a name.
std::string colour_text(uint16_t c) {
    std::string s = "0x" + hex2(static_cast<uint8_t>(c >> 8)) + hex2(static_cast<uint8_t>(c));
    for (const auto& named : rgb565::names) {
        if (named.value == c) {
            s += " (";
            s += named.name;
            s += ')';
        }
    }
    return s;
}

std::string counted(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// Bytes as "A0 B5 55".
std::string hex_list(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (const uint8_t b : bytes) {
        if (!s.empty()) {
            s += ' ';
        }
        append_hex2(s, b);
    }
    return s;
}

// "columns 0-127", with notes for addresses past the last column or row and
// for a first address past the last (what the controller does then is its own
// business: the window may be empty or wrap around).
std::string address_range(const char* what, uint8_t first, uint8_t last) {
    std::string s = std::string(what) + ' ' + std::to_string(first) + '-' + std::to_string(last);
    std::string notes;
    if (first > max_address || last > max_address) {
        notes = "past 127";
    }
    if (first > last) {
        notes += notes.empty() ? "" : "; ";
        notes += "empty or wrapping";
    }
    if (!notes.empty()) {
        s += " (" + notes + ')';
    }
    return s;
}

std::string remap_text(uint8_t v) {
    std::string s;
    for (const ssd1351::RemapBit& bit : ssd1351::remap_bits) {
        const std::string_view name = (v & bit.mask) != 0 ? bit.set : bit.clear;
        if (!name.empty()) {
            s += s.empty() ? "" : ", ";
            s += name;
        }
    }
    s += ", ";
    s += ssd1351::colour_depths[v >> ssd1351::remap_depth_shift];
    return s;
}

std::string function_text(uint8_t v) {
    std::string s = (v & 0x01) ? "internal VDD regulator" : "external VDD";
    switch (v >> 6) {
    case 0:
        s += ", 8-bit interface";
        break;
    case 1:
        s += ", 16-bit interface";
        break;
    case 2:
        s += ", interface bits 10 (reserved)";
        break;
    default:
        s += ", 18-bit interface";
        break;
    }
    return s;
}

// The codes of the restricted commands, "A2 B1 B3 BB BE C1".
std::string restricted_codes() {
    std::string s;
    for (const ssd1351::Command& command : ssd1351::commands) {
        if (command.restricted) {
            s += s.empty() ? "" : " ";
            append_hex2(s, command.code);
        }
    }
    return s;
}

std::string lock_text(uint8_t v) {
    switch (v) {
    case ssd1351::unlock:
        return "unlock";
    case ssd1351::lock:
        return "lock";
    case ssd1351::close_restricted:
        return "make " + restricted_codes() + " inaccessible";
    case ssd1351::open_restricted:
        return "make " + restricted_codes() + " accessible";
    default:
        return hex_byte(v) + " (not a lock code)";
    }
}

std::string line_text(uint8_t v) {
    return std::to_string(v) + (v > max_address ? " (past 127)" : "");
}

// What follows "Name: " for a command with all its parameters; empty for a
// command without any.
std::string describe(uint8_t code, const std::vector<uint8_t>& p) {
    if (p.empty()) {
        return {};
    }
    switch (code) {
    case ssd1351::set_column:
        return address_range("columns", p[0], p[1]);
    case ssd1351::set_row:
        return address_range("rows", p[0], p[1]);
    case ssd1351::set_remap:
        return remap_text(p[0]);
    case ssd1351::set_start_line:
    case ssd1351::set_display_offset:
        return line_text(p[0]);
    case ssd1351::function_selection:
        return function_text(p[0]);
    case ssd1351::set_phase_length: // nibbles as sent; the controller turns them into clock counts
        return "phase 1: " + std::to_string(p[0] & 0xF) + ", phase 2: " + std::to_string(p[0] >> 4);
    case ssd1351::clock_divider:
        return "divide ratio " + std::to_string(p[0] & 0xF) + ", frequency " +
               std::to_string(p[0] >> 4);
    case ssd1351::gray_scale_table:
        return counted(p.size(), "entry", "entries") + ": " + hex_list(p);
    case ssd1351::set_contrast_abc:
        return "A " + hex_byte(p[0]) + ", B " + hex_byte(p[1]) + ", C " + hex_byte(p[2]);
    case ssd1351::master_contrast: {
        std::string s = std::to_string(p[0] & 0xF) + " of 15";
        if (p[0] >> 4) {
            s += " (upper nibble " + std::to_string(p[0] >> 4) + ')';
        }
        return s;
    }
    case ssd1351::set_mux_ratio:
        return std::to_string(p[0] + 1) + " rows" + (p[0] > max_address ? " (more than 128)" : "");
    case ssd1351::set_command_lock:
        return lock_text(p[0]);
    default:
        return p.size() == 1 ? hex_byte(p[0]) : hex_list(p);
    }
}

// The hex column: the command and up to three parameters, or, past that, the
// command, two parameters and "..".
std::string hex_field(uint8_t code, const std::vector<uint8_t>& p) {
    std::string s = hex2(code);
    const bool cut = p.size() > 3;
    const std::size_t shown = cut ? 2 : p.size();
    for (std::size_t i = 0; i < shown; ++i) {
        s += ' ';
        append_hex2(s, p[i]);
    }
    if (cut) {
        s += " ..";
    }
    return s;
}

// Counts the pixels of one Write RAM by colour.
class PixelTally {
  public:
    void add(uint16_t colour) {
        if (counts_[colour]++ == 0) {
            seen_.push_back(colour);
        }
        ++pixels_;
    }

    // The summary, e.g. "20 pixels, 3 colours: 0xF800 (red) x12, ...", with
    // the byte short of a pixel at the write's end, if any; then starts a
    // new tally.
    std::string take_summary(std::optional<uint8_t> odd_byte) {
        std::string s;
        if (pixels_ == 0) {
            s = odd_byte ? "no pixels" : "no data";
        } else if (pixels_ == 1) {
            s = "1 pixel, " + colour_text(seen_[0]);
        } else if (seen_.size() == 1) {
            s = std::to_string(pixels_) + " pixels, all " + colour_text(seen_[0]);
        } else {
            s = std::to_string(pixels_) + " pixels, " + std::to_string(seen_.size()) + " colours: ";
            // The most frequent few; seen_ is in order of first appearance,
            // which settles ties.
            std::vector<std::size_t> order(seen_.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            const std::size_t shown = std::min<std::size_t>(shown_colours, order.size());
            std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                              order.end(), [this](std::size_t a, std::size_t b) {
                                  const uint64_t ca = counts_[seen_[a]];
                                  const uint64_t cb = counts_[seen_[b]];
                                  return ca != cb ? ca > cb : a < b;
                              });
            uint64_t listed = 0;
            for (std::size_t i = 0; i < shown; ++i) {
                const uint16_t c = seen_[order[i]];
                s += (i ? ", " : "") + colour_text(c) + " x" + std::to_string(counts_[c]);
                listed += counts_[c];
            }
            if (listed < pixels_) {
                s += ", others x" + std::to_string(pixels_ - listed);
            }
        }
        if (odd_byte) {
            s += ", +1 odd byte (" + hex2(*odd_byte) + ')';
        }
        for (const uint16_t c : seen_) {
            counts_[c] = 0;
        }
        seen_.clear();
        pixels_ = 0;
        return s;
    }

  private:
    static constexpr std::size_t shown_colours = 3;
    std::vector<uint64_t> counts_ = std::vector<uint64_t>(1u << 16);
    std::vector<uint16_t> seen_; // colours of this tally, in order of first appearance
    uint64_t pixels_ = 0;
};

// Writes the listing, an entry for each piece the window decoder finds: a
// window opened and written as one entry unless merging is off, a run of
// stray data as one entry that the next piece ends. The trace's line N
// holds the stream's byte N - 1.
class Listing final : public WindowDecoder::Reader {
  public:
    Listing(std::ostream& out, bool merge) : out_(out), merge_(merge) {}

    void command(uint64_t at, const ssd1351::Command& command,
                 const std::vector<uint8_t>& params) override {
        close_stray();
        std::string text(command.name);
        const bool complete = params.size() == command.params;
        const std::string body = complete ? describe(command.code, params) : std::string();
        if (!body.empty()) {
            text += ": " + body;
        }
        if (!complete) {
            text += " (cut short: " + std::to_string(params.size()) + " of " +
                    counted(command.params, "parameter", "parameters") + ')';
        }
        print(at, hex_field(command.code, params), text);
    }

    void unknown_command(uint64_t at, uint8_t code) override {
        close_stray();
        print(at, hex2(code), "unknown command " + hex_byte(code));
    }

    void stray_data(uint64_t at, uint8_t byte) override {
        if (stray_count_ == 0) {
            stray_at_ = at;
            stray_head_.clear();
        }
        if (stray_head_.size() < stray_shown) {
            stray_head_.push_back(byte);
        }
        ++stray_count_;
    }

    void write_begins(const RamWrite& write) override {
        close_stray();
        if (write.opened && !merge_) {
            const PanelWindow& w = *write.window;
            command(write.at, *ssd1351::find(ssd1351::set_column), {w.first_column, w.last_column});
            command(write.at + 3, *ssd1351::find(ssd1351::set_row), {w.first_row, w.last_row});
        }
    }

    void pixel(const RamWrite& /*write*/, uint16_t value) override { tally_.add(value); }

    void write_ends(const RamWrite& write) override {
        const std::string text = std::string(ssd1351::find(ssd1351::write_ram)->name) + ": " +
                                 tally_.take_summary(write.odd_byte);
        if (write.opened && merge_) {
            const PanelWindow& w = *write.window;
            print(write.at, "15 75 5C",
                  "window " + describe(ssd1351::set_column, {w.first_column, w.last_column}) +
                      " x " + describe(ssd1351::set_row, {w.first_row, w.last_row}) + ", " + text);
        } else {
            print(write.write_at, hex2(ssd1351::write_ram), text);
        }
    }

    // The end of the stream, after the decoder's.
    void finish() { close_stray(); }

  private:
    static constexpr std::size_t stray_shown = 8;

    void close_stray() {
        if (stray_count_ == 0) {
            return;
        }
        print(stray_at_, "",
              "stray data: " + counted(stray_count_, "byte", "bytes") + ": " +
                  hex_list(stray_head_) + (stray_count_ > stray_head_.size() ? " ..." : ""));
        stray_count_ = 0;
    }

    void print(uint64_t at, std::string_view hex, std::string_view text) {
        static constexpr std::size_t number_width = 6;
        static constexpr std::size_t hex_width = 13;
        static constexpr char spaces[] = "                ";
        static_assert(sizeof spaces - 1 >= std::max(number_width, hex_width));
        const std::string number = std::to_string(at + 1);
        if (number.size() < number_width) {
            out_.write(spaces, static_cast<std::streamsize>(number_width - number.size()));
        }
        out_ << number << "  " << hex;
        if (hex.size() < hex_width) {
            out_.write(spaces, static_cast<std::streamsize>(hex_width - hex.size()));
        }
        out_ << text << '\n';
    }

    std::ostream& out_;
    bool merge_;
    PixelTally tally_;
    uint64_t stray_count_ = 0;
    uint64_t stray_at_ = 0;
    std::vector<uint8_t> stray_head_;
};

// The listing and the decoder that feeds it, finished together.
class TraceListing {
  public:
    TraceListing(std::ostream& out, bool merge) : listing_(out, merge) {}

    void take(uint8_t value, bool data) { decoder_.take(value, data); }
    void finish() {
        decoder_.finish();
        listing_.finish();
    }

  private:
    Listing listing_;
    WindowDecoder decoder_{listing_, find_named};
};

constexpr std::size_t kept_line_length = 64;

// One line of input without its '\n': the first kept_line_length characters,
// its full length, and the length of what it says, without the blanks after
// its last other character and without a '\r' that closes it.
struct Line {
    std::string text;
    std::size_t length = 0;
    std::size_t content = 0;
};

constexpr bool is_blank(char ch) {
    return ch == ' ' || ch == '\t';
}

using traits = std::streambuf::traits_type;

// Reads one line straight from the buffer (the trace can be long; going
// through the buffer keeps it fast). False at the end of input.
bool read_line(std::streambuf& in, Line& line) {
    line.text.clear();
    line.length = 0;
    line.content = 0;
    std::size_t content_before_last = 0; // `content` before the last character that counted
    char last = '\0';
    bool newline = false;
    for (;;) {
        const traits::int_type c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            break;
        }
        const char ch = traits::to_char_type(c);
        if (ch == '\n') {
            newline = true;
            break;
        }
        if (line.length < kept_line_length) {
            line.text += ch;
        }
        ++line.length;
        if (!is_blank(ch)) {
            content_before_last = line.content;
            line.content = line.length;
        }
        last = ch;
    }
    if (last == '\r') {
        line.content = content_before_last; // a CRLF line end
    }
    return newline || line.length > 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

TraceResult decode_trace(std::istream& in, std::ostream& out, const TraceOptions& options) {
    TraceResult result;
    TraceListing decoder(out, options.merge_windows);
    std::streambuf* buffer = in.rdbuf();
    Line line;
    uint64_t number = 0;
    for (;;) {
        bool more = false;
        bool at_end = false;
        try {
            more = buffer != nullptr && read_line(*buffer, line);
            // An empty line is fine as the very last thing in the file.
            at_end =
                more && line.content == 0 && traits::eq_int_type(buffer->sgetc(), traits::eof());
        } catch (const std::system_error& e) {
            result.read_error = e.code();
            decoder.finish();
            return result;
        }
        if (!more || at_end) {
            break;
        }
        ++number;
        const std::string& t = line.text;
        const char kind = line.content == 4 ? t[0] : '\0';
        const bool command = kind == 'C' || kind == 'c';
        const int high = line.content == 4 ? hex_value(t[2]) : -1;
        const int low = line.content == 4 ? hex_value(t[3]) : -1;
        if ((command || kind == 'D' || kind == 'd') && t[1] == ' ' && high >= 0 && low >= 0) {
            const auto value = static_cast<uint8_t>(high << 4 | low);
            ++result.bytes;
            if (command) {
                ++result.commands;
            } else {
                ++result.data_bytes;
            }
            decoder.take(value, !command);
            continue;
        }
        result.malformed_line = number;
        result.malformed_text = t;
        result.malformed_cut = line.length > t.size();
        decoder.finish();
        return result;
    }
    decoder.finish();
    if (options.summary) {
        out << counted(result.bytes, "byte", "bytes") << ": "
            << counted(result.commands, "command", "commands") << ", "
            << counted(result.data_bytes, "data byte", "data bytes") << '\n';
    }
    return result;
}

std::string malformed_message(std::string_view file, const TraceResult& result) {
    std::string s = "oled_trace: ";
    s += file;
    s += ':' + std::to_string(result.malformed_line) + ": malformed line \"";
    for (const char ch : result.malformed_text) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            if (u < 0x20 || u > 0x7E) {
                s += "\\x";
                append_hex2(s, u);
            } else {
                s += ch;
            }
        }
    }
    s += '"';
    if (result.malformed_cut) {
        s += "...";
    }
    return s;
}

} // namespace sim
