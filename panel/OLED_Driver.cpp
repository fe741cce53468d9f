// The panel driver: byte protocol, start-up, windows and fast primitives.
#include "OLED_Driver.h"

#include "OLED_Wiring.h"

#include "DEV_Config.h"
#include "dev_hardware_SPI.h"

#include <cstddef>
#include <optional>

namespace {

constexpr OLED_State fresh_state = {oled_wiring::cs_pin,
                                    oled_wiring::dc_pin,
                                    oled_wiring::rst_pin,
                                    {0, 0},
                                    {0, 0},
                                    nullptr,
                                    OLED_State::Into::nothing,
                                    {0, 0},
                                    0,
                                    0,
                                    127,
                                    0,
                                    127,
                                    0,
                                    0,
                                    0,
                                    false};

OLED_State panel_state = fresh_state;

} // namespace

uint8_t& oled_cs = panel_state.cs;
uint8_t& oled_dc = panel_state.dc;
uint8_t& oled_rst = panel_state.rst;
uint8_t (&color_byte)[2] = panel_state.color_byte;
uint8_t (&color_fill_byte)[2] = panel_state.color_fill_byte;

void Reset_Panel_State() {
    panel_state = fresh_state;
}

namespace {

using namespace ssd1351;

// BCM 26 is made an output at start-up and never driven afterwards.
constexpr uint16_t spare_pin = oled_wiring::spare_pin;

constexpr const char* spi_device = oled_wiring::spi_device;

// The speed the link's default start asks for; the options may ask for
// another after it, at most the 20 MHz of the controller's serial
// interface.
constexpr uint32_t link_default_hz = 2000000;

// One command of the start-up programme and its parameter bytes.
struct InitCommand {
    uint8_t command;
    uint8_t count;
    uint8_t params[3];
};

// Power-on to a blank, configured controller: 21 commands, 26 parameters.
constexpr InitCommand init_programme[] = {
    {COMMAND_LOCK, 1, {0x12}},                    // unlock the command interface
    {COMMAND_LOCK, 1, {0xB1}},                    // make A2, B1, B3, BB, BE, C1 accessible
    {SLEEP_ON, 0, {}},                            // display off
    {DISPLAY_ALL_OFF, 0, {}},                     // all pixels off
    {SET_COLUMN, 2, {0x00, 0x7F}},                // columns 0-127
    {SET_ROW, 2, {0x00, 0x7F}},                   // rows 0-127
    {CLOCK_DIVIDER, 1, {0xF1}},                   // clock divide ratio, oscillator frequency
    {MUX_RATIO, 1, {0x7F}},                       // 128 rows
    {SET_REMAP, 1, {OLED_REMAP_UPRIGHT}},         // 65k colours, COM split, C-B-A, row by row
    {START_LINE, 1, {0x00}},                      // line 0
    {DISPLAY_OFFSET, 1, {0x00}},                  // offset 0
    {FUNCTION_SELECT, 1, {0x01}},                 // internal VDD regulator
    {SEGMENT_LOW_VOLTAGE, 3, {0xA0, 0xB5, 0x55}}, // segment low voltage
    {CONTRAST_ABC, 3, {0xC8, 0x80, 0xC0}},        // colours A, B and C
    {MASTER_CONTRAST, 1, {0x0F}},                 // maximum, no reduction
    {PHASE_LENGTH, 1, {0x32}},                    // phase 1 and phase 2 lengths
    {DISPLAY_ENHANCEMENT, 3, {0xA4, 0x00, 0x00}}, // enhancement on
    {PRECHARGE_VOLTAGE, 1, {0x17}},               // pre-charge voltage
    {SECOND_PRECHARGE, 1, {0x01}},                // second pre-charge period
    {VCOMH, 1, {0x05}},                           // VCOMH level
    {DISPLAY_NORMAL, 0, {}},                      // normal display
};

} // namespace

void OLED_CS(uint8_t x) {
    DEV_Digital_Write(oled_cs, x);
}

void OLED_DC(uint8_t x) {
    DEV_Digital_Write(oled_dc, x);
}

void OLED_RST(uint8_t x) {
    DEV_Digital_Write(oled_rst, x);
}

void Set_Color(uint16_t color) {
    color_byte[0] = static_cast<uint8_t>(color >> 8);
    color_byte[1] = static_cast<uint8_t>(color);
}

void Set_FillColor(uint16_t color) {
    color_fill_byte[0] = static_cast<uint8_t>(color >> 8);
    color_fill_byte[1] = static_cast<uint8_t>(color);
}

// ---------------------------------------------------------------- frame

namespace {

OLED_State& state = panel_state;
using Into = OLED_State::Into;

// The frame of a byte (chip select low, data/command, the byte, chip
// select high) is the device layer's, on either link.
void wire_command(uint8_t cmd) {
    DEV_SPI_Write_Marked(oled_dc, oled_cs, cmd, 0);
}

void wire_data(uint8_t dat) {
    DEV_SPI_Write_Marked(oled_dc, oled_cs, dat, 1);
}

// The seven bytes that open an address window and start the write into
// it, each through `command` or `data`: straight to the panel, or as any
// byte goes (into the frame while there is one).
template <void (*command)(uint8_t), void (*data)(uint8_t)>
void window_bytes(uint8_t first_column, uint8_t last_column, uint8_t first_row, uint8_t last_row) {
    command(SET_COLUMN);
    data(first_column);
    data(last_column);
    command(SET_ROW);
    data(first_row);
    data(last_row);
    command(WRITE_RAM);
}

constexpr uint8_t address_mask = 0x7F; // the controller keeps 7 bits of an address
constexpr uint8_t last = 127;

constexpr uint8_t next_address(uint8_t address) {
    return address == last ? 0 : static_cast<uint8_t>(address + 1);
}

// A pixel drawn at (column, row) lands in the frame turned as it says.
void store_pixel(OLED_Frame& frame, uint8_t column, uint8_t row, uint16_t value) {
    uint8_t x = column;
    uint8_t y = row;
    if (frame.quarter_turns == 1) {
        x = row;
        y = static_cast<uint8_t>(last - column);
    } else if (frame.quarter_turns == 3) {
        x = static_cast<uint8_t>(last - row);
        y = column;
    }
    uint16_t& pixel = frame.pixels[y][x];
    if (pixel != value) {
        pixel = value;
        frame.changed[y][x / 64] |= uint64_t{1} << (x % 64);
    }
}

// The write position after a pixel, as the controller moves it with
// horizontal increment: along the row to the window's last column, then
// to its first column on the next row, back to its first row after its
// last; every step wraps 127 to 0.
void advance() {
    if (state.column != state.last_column) {
        state.column = next_address(state.column);
        return;
    }
    state.column = state.first_column;
    state.row = state.row == state.last_row ? state.first_row : next_address(state.row);
}

void frame_command(uint8_t cmd) {
    state.high_byte_known = false;
    state.param_count = 0;
    switch (cmd) {
    case SET_COLUMN:
        state.into = Into::columns;
        return;
    case SET_ROW:
        state.into = Into::rows;
        return;
    case WRITE_RAM:
        state.into = Into::pixels;
        state.column = state.first_column;
        state.row = state.first_row;
        return;
    default:
        state.into = Into::panel;
        wire_command(cmd);
        return;
    }
}

void frame_data(uint8_t dat) {
    switch (state.into) {
    case Into::columns:
    case Into::rows:
        state.params[state.param_count++] = static_cast<uint8_t>(dat & address_mask);
        if (state.param_count == 2) {
            (state.into == Into::columns ? state.first_column : state.first_row) = state.params[0];
            (state.into == Into::columns ? state.last_column : state.last_row) = state.params[1];
            state.into = Into::nothing; // a further byte is one no command expects
        }
        return;
    case Into::pixels:
        if (!state.high_byte_known) {
            state.high_byte = dat;
            state.high_byte_known = true;
            return;
        }
        state.high_byte_known = false;
        store_pixel(*state.frame, state.column, state.row,
                    static_cast<uint16_t>(state.high_byte << 8 | dat));
        advance();
        return;
    case Into::panel:
        wire_data(dat);
        return;
    case Into::nothing:
        return;
    }
}

} // namespace

void Write_Command(uint8_t cmd) {
    if (state.frame != nullptr) {
        frame_command(cmd);
        return;
    }
    wire_command(cmd);
}

void Write_Data(uint8_t dat) {
    if (state.frame != nullptr) {
        frame_data(dat);
        return;
    }
    wire_data(dat);
}

void Set_Frame_Target(OLED_Frame* frame) {
    state.frame = frame;
    state.into = Into::nothing;
    state.param_count = 0;
    state.high_byte_known = false;
    state.first_column = 0;
    state.last_column = last;
    state.first_row = 0;
    state.last_row = last;
    state.column = 0;
    state.row = 0;
}

void Flush_Link() {
    DEV_SPI_Flush();
}

// A window is seven bytes in six runs of one marking (command, two data,
// command, two data, command), then two data bytes a pixel in the last.
OLED_Window_Cost Window_Cost() {
    const DEV_Link_Cost link = DEV_SPI_Link_Cost();
    return {6 * uint64_t{link.run_ns} + 7 * uint64_t{link.byte_ns}, 2 * uint64_t{link.byte_ns}};
}

void Send_Frame_Window(const OLED_Frame& frame, uint8_t first_column, uint8_t last_column,
                       uint8_t first_row, uint8_t last_row) {
    window_bytes<wire_command, wire_data>(first_column, last_column, first_row, last_row);
    for (int row = first_row; row <= last_row; row++) {
        for (int column = first_column; column <= last_column; column++) {
            const uint16_t pixel = frame.pixels[row][column];
            wire_data(static_cast<uint8_t>(pixel >> 8));
            wire_data(static_cast<uint8_t>(pixel));
        }
    }
}

void RAM_Address() {
    Write_Command(SET_COLUMN);
    Write_Data(0x00);
    Write_Data(0x7F);
    Write_Command(SET_ROW);
    Write_Data(0x00);
    Write_Data(0x7F);
}

void Clear_Screen() {
    RAM_Address();
    Write_Command(WRITE_RAM);
    for (int i = 0; i < 128; i++) {
        for (int j = 0; j < 128; j++) {
            Write_Data(0x00);
            Write_Data(0x00);
        }
    }
}

int Device_Init() {
    DEV_SPI_Lines(oled_dc, oled_cs);
    DEV_GPIO_Mode(spare_pin, 1);
    DEV_GPIO_Mode(oled_rst, 1);
    DEV_GPIO_Mode(oled_dc, 1);
    DEV_GPIO_Mode(oled_cs, 1);

    OLED_RST(1);
    OLED_DC(1);
    OLED_CS(1);

    DEV_HARDWARE_SPI_begin(spi_device);
    // The link's default start asks for least-significant-bit-first order,
    // but the controller reads each byte most significant bit first.
    DEV_HARDWARE_SPI_SetBitOrder(1);
    const uint32_t bus_hz = DEV_Get_Options().spi_hz;
    if (bus_hz != link_default_hz) {
        DEV_HARDWARE_SPI_setSpeed(bus_hz);
    }

    OLED_CS(0);
    OLED_RST(0);
    DEV_Delay_ms(500);
    OLED_RST(1);
    DEV_Delay_ms(500);

    for (const InitCommand& entry : init_programme) {
        Write_Command(entry.command);
        for (size_t i = 0; i < entry.count; i++) {
            Write_Data(entry.params[i]);
        }
    }

    Clear_Screen();
    Write_Command(SLEEP_OFF);
    return 0;
}

// Windows, fills and fast primitives.

namespace {

// Columns and rows alike: the runs clip both axes against the same edge.
static_assert(SSD1351_WIDTH == SSD1351_HEIGHT, "runs clip both axes alike");
constexpr int32_t screen_edge = SSD1351_WIDTH; // first address past the screen
constexpr int32_t last_address = screen_edge - 1;
constexpr int32_t screen_pixels = int32_t{SSD1351_WIDTH} * SSD1351_HEIGHT;

// Every address goes to the panel as the low byte of its value.
constexpr uint8_t low_byte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The seven bytes that open an address window and start the write into it.
void open_window(uint8_t first_column, uint8_t last_column, uint8_t first_row, uint8_t last_row) {
    window_bytes<Write_Command, Write_Data>(first_column, last_column, first_row, last_row);
}

void send_pixels(int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        Write_Data(color_byte[0]);
        Write_Data(color_byte[1]);
    }
}

// The part of a run that goes to the panel: its first address and length
// along the run.
struct Span {
    int32_t first;
    int32_t length;
};

// Bounds of a horizontal or vertical run: `across` is its row (or column),
// `start` and `length` lie along it. Sums are taken in 32 bits, so no start
// and length can wrap past the checks.
//  - A row (column) outside 0-127, a start past 127 or a negative length:
//    nothing is sent.
//  - A negative start is cut at the edge, the length shrinking by the part
//    off the screen. A run that then has no pixel left (it ends left of /
//    above address 0) lies wholly off the screen and sends nothing; a run
//    of length 0 given with a negative start is one of these.
//  - A run crossing the far edge is cut to end on address 127, length
//    128 - start. So a start of 127 with any length of 1 or more gives one
//    pixel at 127; a run ending on 127 or before is left whole.
//  - A length of 0 with a start inside the screen still opens its window,
//    last address = first - 1 (0xFF for a start of 0), with no pixel.
// Every address a run sends thus lies in 0-127, save that last one of an
// empty window at address 0.
std::optional<Span> clip_run(int16_t across, int16_t start, int16_t length) {
    if (across < 0 || across > last_address || start > last_address || length < 0) {
        return std::nullopt;
    }
    Span span{start, length};
    if (span.first < 0) {
        span.length += span.first;
        span.first = 0;
        if (span.length <= 0) {
            return std::nullopt;
        }
    }
    if (span.first + span.length > screen_edge) {
        span.length = screen_edge - span.first;
    }
    return span;
}

} // namespace

void Fill_Color(uint16_t color) {
    RAM_Address();
    Write_Command(WRITE_RAM);
    Set_Color(color);
    send_pixels(screen_pixels);
}

void Set_Coordinate(uint16_t x, uint16_t y) {
    if (x > last_address || y > last_address) {
        return;
    }
    open_window(low_byte(x), low_byte(last_address), low_byte(y), low_byte(last_address));
}

// One glyph column: one column wide, eight rows tall. Nothing is checked.
void Set_Address(uint8_t column, uint8_t row) {
    open_window(column, column, row, low_byte(row + 7));
}

// Bit 0 is the top pixel. A clear bit is black, never the old content.
void Write_text(uint8_t dat) {
    for (int bit = 0; bit < 8; bit++) {
        if ((dat & 0x01) != 0) {
            Write_Data(color_byte[0]);
            Write_Data(color_byte[1]);
        } else {
            Write_Data(0x00);
            Write_Data(0x00);
        }
        dat = static_cast<uint8_t>(dat >> 1);
    }
}

void Invert(uint8_t v) {
    Write_Command(v != 0 ? DISPLAY_INVERSE : DISPLAY_NORMAL);
}

// The window is a glyph column's, rows y to y + 7, even where those pass
// row 127; only its top pixel is written.
void Draw_Pixel(int16_t x, int16_t y) {
    if (x < 0 || x > last_address || y < 0 || y > last_address) {
        return;
    }
    Set_Address(low_byte(x), low_byte(y));
    send_pixels(1);
}

void Draw_FastHLine(int16_t x, int16_t y, int16_t w) {
    const std::optional<Span> run = clip_run(y, x, w);
    if (!run) {
        return;
    }
    open_window(low_byte(run->first), low_byte(run->first + run->length - 1), low_byte(y),
                low_byte(y));
    send_pixels(run->length);
}

void Draw_FastVLine(int16_t x, int16_t y, int16_t h) {
    const std::optional<Span> run = clip_run(x, y, h);
    if (!run) {
        return;
    }
    open_window(low_byte(x), low_byte(x), low_byte(run->first),
                low_byte(run->first + run->length - 1));
    send_pixels(run->length);
}
