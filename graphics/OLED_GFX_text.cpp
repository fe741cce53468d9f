// Text in the two fixed fonts, the text settings, and the stored full-screen images.
#include "OLED_GFX.h"

#include "ASCII_Font.h"
#include "OLED_Driver.h"

#include <cstddef>

int32_t Font_Size;
uint8_t Row;
uint8_t Column;

namespace {

// The fonts hold the printable ASCII codes, space to tilde, in code order.
constexpr uint8_t first_code = 32;
constexpr uint8_t last_code = 126;

constexpr bool printable(uint8_t code) {
    return code >= first_code && code <= last_code;
}

constexpr size_t glyph_number(uint8_t code) {
    return static_cast<size_t>(code - first_code);
}

// Cell sizes: the 5 x 8 cell gets one blank column after its five glyph
// columns; the 8 x 16 glyphs are drawn as two halves of eight rows.
constexpr uint8_t columns_5x8 = 5;
constexpr uint8_t cell_5x8 = 6;
constexpr uint8_t columns_8x16 = 8;
constexpr size_t bytes_8x16 = 16;
constexpr uint8_t half_rows = 8;

// A 5 x 8 text that reaches past the right edge goes on at column 1.
constexpr uint8_t text_wrap_column = 1;
// The last 8 x 16 start column whose first character ends on column 127.
constexpr uint8_t last_start_8x16 = 120;

// One glyph column: a window one column wide and eight rows tall, filled
// from the top with the column's bits, ink in the drawing colour, the rest black.
void glyph_column(uint8_t x, uint8_t y, uint8_t bits) {
    Set_Address(x, y);
    Write_text(bits);
}

// The start screen: the mask covers screen rows 0-62 (one row fewer than it
// holds), the picture rows 63-126.
constexpr uint16_t mask_pixels = 63 * 128;
constexpr uint16_t picture_bytes = 64 * 128 * 2;
constexpr uint16_t bitmap_bytes_last = 128 * 128 * 2 - 2; // the bitmap's last pixel

// Ends of the mask's three colour bands, as pixel numbers.
constexpr uint16_t top_band_end = 1536;     // rows 0-11
constexpr uint16_t middle_band_end = 5120;  // rows 12-39
constexpr uint16_t bottom_band_zero = 7168; // where the bottom band's ramp passes 0

// The colour of a lit mask pixel, from its pixel number alone: a green-to-
// yellow ramp repeating every 32 columns, then cyan, then a rising ramp that
// wraps from white to black at row 56.
constexpr uint16_t band_colour(uint16_t n) {
    if (n < top_band_end) {
        return static_cast<uint16_t>(n * 2048u + 0x07E0u);
    }
    if (n < middle_band_end) {
        return 0x07FF;
    }
    return static_cast<uint16_t>(n - bottom_band_zero);
}

bool mask_lit(uint16_t n) {
    return ((interface_1[n / 8u] >> (n % 8u)) & 1u) != 0;
}

void send_drawing_colour() {
    Write_Data(color_byte[0]);
    Write_Data(color_byte[1]);
}

} // namespace

void OLED_GFX() {
    Row = 0;
    Column = 0;
    Font_Size = 0;
}

void Set_FontSize(int32_t size) {
    Font_Size = size;
}

void Set_TextCoordinate(uint8_t x, uint8_t y) {
    Column = x;
    Row = y;
}

void print_String(uint8_t x, uint8_t y, const char* text, int32_t size) {
    Font_Size = size;
    if (Font_Size == 0) {
        Display_String_5x8(x, y, text);
    } else if (Font_Size == 1) {
        Display_String_8x16(x, y, text);
    }
}

void Display_String_5x8(uint8_t x, uint8_t y, const char* text) {
    // The text is walked by pointer, so a text of any length is drawn whole.
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<uint8_t>(*p);
        if (!printable(code)) {
            continue;
        }
        const size_t glyph = glyph_number(code) * columns_5x8;
        for (uint8_t j = 0; j < columns_5x8; j++) {
            glyph_column(static_cast<uint8_t>(x + j), y, ascii_table_5x8[glyph + j]);
        }
        glyph_column(static_cast<uint8_t>(x + columns_5x8), y, 0);
        x = static_cast<uint8_t>(x + cell_5x8);
        if (x >= SSD1351_WIDTH) {
            x = text_wrap_column;
        }
    }
}

void Display_String_8x16(uint8_t x, uint8_t y, const char* text) {
    // Tested once: later characters go on past column 127 as computed.
    if (x > last_start_8x16) {
        x = text_wrap_column;
    }
    const auto lower = static_cast<uint8_t>(y + half_rows);
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<uint8_t>(*p);
        if (!printable(code)) {
            continue;
        }
        const size_t glyph = glyph_number(code) * bytes_8x16;
        for (uint8_t k = 0; k < columns_8x16; k++) {
            glyph_column(static_cast<uint8_t>(x + k), y, ascii_table_8x16[glyph + k]);
        }
        for (uint8_t k = 0; k < columns_8x16; k++) {
            glyph_column(static_cast<uint8_t>(x + k), lower,
                         ascii_table_8x16[glyph + columns_8x16 + k]);
        }
        x = static_cast<uint8_t>(x + columns_8x16);
    }
}

void Display_Interface() {
    RAM_Address();
    Write_Command(ssd1351::WRITE_RAM);
    for (uint16_t n = 0; n < mask_pixels; n++) {
        Set_Color(mask_lit(n) ? band_colour(n) : 0x0000);
        send_drawing_colour();
    }
    // Where the high byte is non-zero the low byte becomes 0xE0: red and the
    // top green bits stay, the low green bits are set and blue is cleared.
    // Row 127 receives nothing and keeps what it showed.
    for (uint16_t k = 0; k < picture_bytes; k = static_cast<uint16_t>(k + 2)) {
        const uint8_t high = interface_2[k];
        color_byte[0] = high;
        color_byte[1] = high != 0 ? 0xE0 : interface_2[k + 1];
        send_drawing_colour();
    }
}

void Display_bmp() {
    RAM_Address();
    Write_Command(ssd1351::WRITE_RAM);
    for (uint16_t k = 0; k <= bitmap_bytes_last; k = static_cast<uint16_t>(k + 2)) {
        color_byte[0] = gImage_bmp2[k];
        color_byte[1] = gImage_bmp2[k + 1];
        send_drawing_colour();
    }
}
