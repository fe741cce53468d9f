// Decoding by stb_image (Debian's libstb, the implementation compiled into
// the library), after a look at the file's own headers: which of the four
// kinds it is, its size, and whether the file holds all that its headers
// announce. stb_image decodes a BMP, a GIF or a JPEG that is cut short
// without a word, filling what is missing with black; and it tries every
// decoder it has on a file its first choice refuses, so that a damaged
// JPEG can come out as a TGA of any size. So the size is checked against
// the limit before anything is decoded, and stb_image's own reading of it
// must agree with the headers'.
#include "picture.h"

#include "oled/colours.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

namespace picture {

// ------------------------------------------------------------- colours

uint16_t rgb565_of(Rgb8 colour) {
    // round(v * n / 255): no value falls half-way for n = 31 or 63.
    const auto scale = [](unsigned v, unsigned n) { return (v * n + 127) / 255; };
    return static_cast<uint16_t>(scale(colour.r, 31) << 11 | scale(colour.g, 63) << 5 |
                                 scale(colour.b, 31));
}

Rgb8 rgb8_of(uint16_t colour) {
    const unsigned r = colour >> 11;
    const unsigned g = (colour >> 5) & 0x3F;
    const unsigned b = colour & 0x1F;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

std::optional<Rgb8> colour_named(std::string_view word) {
    if (word.size() == 7 && word[0] == '#') {
        std::array<uint8_t, 3> channels{};
        for (size_t i = 0; i < 3; i++) {
            const int high = hex_digit(word[1 + 2 * i]);
            const int low = hex_digit(word[2 + 2 * i]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            channels[i] = static_cast<uint8_t>(high * 16 + low);
        }
        return Rgb8{channels[0], channels[1], channels[2]};
    }
    std::string lower(word);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const rgb565::Named& named : rgb565::names) {
        if (lower == named.name) {
            return rgb8_of(named.value);
        }
    }
    return std::nullopt;
}

std::string colour_names() {
    std::string out;
    const size_t count = std::size(rgb565::names);
    for (size_t i = 0; i < count; i++) {
        out += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
        out += rgb565::names[i].name;
    }
    return out;
}

// ------------------------------------------------------------ decoding

namespace {

enum class Kind : uint8_t { png, jpeg, bmp, gif };

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::png:
        return "PNG";
    case Kind::jpeg:
        return "JPEG";
    case Kind::bmp:
        return "BMP";
    case Kind::gif:
        return "GIF";
    }
    return "";
}

// What the headers say: the picture's size, and whether the file ends
// before what they announce (`cut` says where).
struct Headers {
    Kind kind = Kind::png;
    uint64_t width = 0;
    uint64_t height = 0;
    std::string cut;     // empty: whole
    std::string damaged; // empty: the headers hold together
};

class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    bool has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }
    uint8_t at(size_t i) const { return data_[i]; }
    uint32_t be16(size_t i) const { return uint32_t{data_[i]} << 8 | data_[i + 1]; }
    uint32_t be32(size_t i) const { return be16(i) << 16 | be16(i + 2); }
    uint32_t le16(size_t i) const { return uint32_t{data_[i + 1]} << 8 | data_[i]; }
    uint32_t le32(size_t i) const { return le16(i + 2) << 16 | le16(i); }
    bool starts(const char* text) const {
        const size_t n = std::strlen(text);
        return size_ >= n && std::memcmp(data_, text, n) == 0;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

// The chunks, to IEND: the first is IHDR, with the size.
Headers png_headers(const Bytes& b) {
    Headers h;
    h.kind = Kind::png;
    size_t at = 8;
    bool first = true;
    while (true) {
        if (!b.has(at, 8)) {
            h.cut = "it ends before its IEND chunk";
            return h;
        }
        const uint64_t length = b.be32(at);
        const bool ihdr = b.be32(at + 4) == 0x49484452; // "IHDR"
        const bool iend = b.be32(at + 4) == 0x49454E44; // "IEND"
        if (first) {
            if (!ihdr || length < 8) {
                h.damaged = "its first chunk is not the header";
                return h;
            }
            if (b.has(at + 8, 8)) {
                h.width = b.be32(at + 8);
                h.height = b.be32(at + 12);
            }
            first = false;
        }
        if (!b.has(at + 8, length + 4)) {
            h.cut = "it ends before its IEND chunk";
            return h;
        }
        if (iend) {
            return h;
        }
        at += static_cast<size_t>(8 + length + 4);
    }
}

// The file header and the bitmap header; the pixel rows, where they are
// plain (uncompressed or bit fields: stb_image takes no other), must all
// be there.
Headers bmp_headers(const Bytes& b) {
    Headers h;
    h.kind = Kind::bmp;
    if (!b.has(0, 18)) {
        h.cut = "it ends inside its headers";
        return h;
    }
    const uint32_t offset = b.le32(10);
    const uint32_t header = b.le32(14);
    uint32_t bits = 0;
    uint32_t compression = 0;
    if (header == 12) {
        if (!b.has(14, 12)) {
            h.cut = "it ends inside its headers";
            return h;
        }
        h.width = b.le16(18);
        h.height = b.le16(20);
        bits = b.le16(24);
    } else if (header >= 40) {
        if (!b.has(14, 40)) {
            h.cut = "it ends inside its headers";
            return h;
        }
        const auto width = static_cast<int32_t>(b.le32(18));
        const auto height = static_cast<int32_t>(b.le32(22));
        h.width = width < 0 ? 0 : static_cast<uint64_t>(width);
        h.height = static_cast<uint64_t>(std::abs(int64_t{height})); // negative: top row first
        bits = b.le16(28);
        compression = b.le32(30);
    } else {
        h.damaged =
            "its bitmap header is of a size no BMP has (" + std::to_string(header) + " bytes)";
        return h;
    }
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    // (Sizes beyond any limit are refused after this, by the size alone.)
    constexpr uint64_t far = uint64_t{1} << 28;
    if (plain && bits > 0 && bits <= 32 && h.width > 0 && h.width < far && h.height < far) {
        const uint64_t stride = (h.width * bits + 31) / 32 * 4;
        const uint64_t end = uint64_t{offset} + stride * h.height;
        if (end > b.size()) {
            h.cut = "it holds " + std::to_string(b.size()) + " bytes of the " +
                    std::to_string(end) + " its headers announce";
        }
    }
    return h;
}

// The data sub-blocks from `at` to their terminator: where the next block
// begins, or 0 when the file ends first.
size_t past_sub_blocks(const Bytes& b, size_t at) {
    while (b.has(at, 1)) {
        const size_t length = b.at(at);
        if (length == 0) {
            return at + 1;
        }
        at += 1 + length;
    }
    return 0;
}

// The screen descriptor (the size stb_image gives, the first frame drawn
// on it), the palette, extensions and the first frame's image data.
Headers gif_headers(const Bytes& b) {
    Headers h;
    h.kind = Kind::gif;
    if (!b.has(0, 13)) {
        h.cut = "it ends inside its header";
        return h;
    }
    h.width = b.le16(6);
    h.height = b.le16(8);
    const auto palette = [](uint8_t flags) {
        return (flags & 0x80) != 0 ? size_t{3} << ((flags & 7) + 1) : 0;
    };
    size_t at = 13 + palette(b.at(10));
    while (true) {
        if (!b.has(at, 1)) {
            h.cut = "it ends before its first frame is whole";
            return h;
        }
        const uint8_t block = b.at(at);
        if (block == 0x21) { // an extension: its label, then sub-blocks
            at = b.has(at, 2) ? past_sub_blocks(b, at + 2) : 0;
        } else if (block == 0x2C) { // the first frame: its descriptor, then its data
            at = b.has(at, 11) ? past_sub_blocks(b, at + 11 + palette(b.at(at + 9))) : 0;
            if (at == 0) {
                h.cut = "it ends before its first frame is whole";
            }
            return h;
        } else if (block == 0x3B) {
            h.damaged = "it ends with no frame";
            return h;
        } else {
            h.damaged = "a block of no kind GIF has before its first frame";
            return h;
        }
        if (at == 0) {
            h.cut = "it ends before its first frame is whole";
            return h;
        }
    }
}

// The markers and their segments, the size from the frame header, the
// entropy-coded data of each scan passed over (in it a 0xFF is followed by
// 0 or a restart marker), to the end marker.
Headers jpeg_headers(const Bytes& b) {
    Headers h;
    h.kind = Kind::jpeg;
    size_t at = 2;
    while (true) {
        if (!b.has(at, 2)) {
            h.cut = "it ends before its end marker";
            return h;
        }
        if (b.at(at) != 0xFF) {
            h.damaged = "a marker is missing where a segment should begin";
            return h;
        }
        const uint8_t marker = b.at(at + 1);
        at += 2;
        if (marker == 0xFF) {
            at--; // a fill byte
            continue;
        }
        if (marker == 0xD9) {
            if (h.width == 0) {
                h.damaged = "it ends before its frame header";
            }
            return h;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue; // markers without a segment
        }
        if (!b.has(at, 2)) {
            h.cut = "it ends before its end marker";
            return h;
        }
        const size_t length = b.be16(at);
        if (length < 2) {
            h.damaged = "a segment shorter than its own length";
            return h;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && h.width == 0 && b.has(at, 7)) {
            h.height = b.be16(at + 3);
            h.width = b.be16(at + 5);
        }
        if (!b.has(at, length)) {
            h.cut = "it ends before its end marker";
            return h;
        }
        at += length;
        if (marker == 0xDA) { // the scan's data, to the next marker
            while (b.has(at, 2) && !(b.at(at) == 0xFF && b.at(at + 1) != 0 &&
                                     !(b.at(at + 1) >= 0xD0 && b.at(at + 1) <= 0xD7))) {
                at++;
            }
        }
    }
}

// The kind by the file's first bytes, and what its headers say.
std::optional<Headers> headers_of(const Bytes& b) {
    if (b.starts("\x89PNG\r\n\x1a\n")) {
        return png_headers(b);
    }
    if (b.starts("\xFF\xD8\xFF")) {
        return jpeg_headers(b);
    }
    if (b.starts("BM")) {
        return bmp_headers(b);
    }
    if (b.starts("GIF87a") || b.starts("GIF89a")) {
        return gif_headers(b);
    }
    return std::nullopt;
}

oled::Error refused(const std::string& sentence) {
    return {std::make_error_code(std::errc::invalid_argument), sentence};
}

// stb_image's reason, in its own words.
std::string stb_reason() {
    const char* reason = stbi_failure_reason();
    return std::string("(stb_image: ") + (reason != nullptr ? reason : "no reason given") + ")";
}

struct StbFree {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

} // namespace

oled::Result<Picture> decode(const uint8_t* bytes, size_t size, size_t max_pixels) {
    if (size == 0) {
        return refused("empty: no picture in it");
    }
    const Bytes b(bytes, size);
    const std::optional<Headers> h = headers_of(b);
    if (!h) {
        return refused("not a PNG, JPEG, BMP or GIF picture");
    }
    const std::string kind = kind_name(h->kind);
    if (!h->damaged.empty()) {
        return refused("a damaged " + kind + " picture: " + h->damaged);
    }
    if (!h->cut.empty()) {
        return refused("a " + kind + " picture cut short: " + h->cut);
    }
    const std::string size_text = std::to_string(h->width) + " x " + std::to_string(h->height);
    if (h->width == 0 || h->height == 0) {
        return refused("a " + kind + " picture of " + size_text + " pixels: no pixels");
    }
    if (h->width > max_pixels || h->height > max_pixels || h->width * h->height > max_pixels) {
        return refused("a " + kind + " picture of " + size_text + " pixels, more than the " +
                       std::to_string(max_pixels) + " a picture may have");
    }
    // stb_image takes an int for the size: a file beyond 2 GiB is refused
    // above already (no picture of 64 megapixels takes that much).
    if (size > static_cast<size_t>(INT32_MAX)) {
        return refused("a " + kind + " file of more than 2 GiB");
    }
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0) {
        return refused("a damaged " + kind + " picture " + stb_reason());
    }
    // Its look at a BMP keeps the sign of the height (negative: the top
    // row first).
    height = h->kind == Kind::bmp ? std::abs(height) : height;
    if (static_cast<uint64_t>(width) != h->width || static_cast<uint64_t>(height) != h->height) {
        return refused("a damaged " + kind + " picture: its headers say " + size_text +
                       " pixels, stb_image reads " + std::to_string(width) + " x " +
                       std::to_string(height));
    }
    const std::unique_ptr<unsigned char, StbFree> pixels(
        stbi_load_from_memory(bytes, length, &width, &height, &channels, 4));
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        if (reason != nullptr && std::strcmp(reason, "outofmem") == 0) {
            return refused("a " + kind + " picture of " + size_text +
                           " pixels, too large for the memory there is " + stb_reason());
        }
        return refused("a damaged " + kind + " picture " + stb_reason());
    }
    if (static_cast<uint64_t>(width) != h->width || static_cast<uint64_t>(height) != h->height) {
        return refused("a damaged " + kind + " picture: stb_image decoded it as " +
                       std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    Picture picture;
    picture.width = width;
    picture.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    picture.rgba.assign(pixels.get(), pixels.get() + count);
    return picture;
}

// ------------------------------------------------------------- placing

std::optional<Fit> fit_named(std::string_view word) {
    if (word == "contain") {
        return Fit::contain;
    }
    if (word == "cover") {
        return Fit::cover;
    }
    if (word == "stretch") {
        return Fit::stretch;
    }
    return std::nullopt;
}

Placement place(int width, int height, Fit fit) {
    Placement p;
    p.sw = width;
    p.sh = height;
    p.dw = side;
    p.dh = side;
    if (fit == Fit::contain) {
        // The longer side fills the screen; the other, rounded, is at
        // least a pixel.
        const int64_t w = width;
        const int64_t h = height;
        if (w >= h) {
            p.dh = static_cast<int>(std::max<int64_t>(1, (2 * h * side + w) / (2 * w)));
        } else {
            p.dw = static_cast<int>(std::max<int64_t>(1, (2 * w * side + h) / (2 * h)));
        }
        p.dx = (side - p.dw) / 2;
        p.dy = (side - p.dh) / 2;
    } else if (fit == Fit::cover) {
        // The screen is square: the middle square of the picture.
        const int shown = std::min(width, height);
        p.sx = (width - shown) / 2.0;
        p.sy = (height - shown) / 2.0;
        p.sw = shown;
        p.sh = shown;
    }
    return p;
}

// ------------------------------------------------------------- scaling

namespace {

double decode_srgb(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encode_srgb(double light) {
    const double l = std::clamp(light, 0.0, 1.0);
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

const std::array<double, 256>& linear_table() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (size_t v = 0; v < t.size(); v++) {
            t[v] = decode_srgb(static_cast<double>(v) / 255.0);
        }
        return t;
    }();
    return table;
}

// One axis of the averaging: for each destination pixel the source pixels
// it covers, from `first`, and the share of the destination pixel each
// covers (summing to 1).
struct Axis {
    std::vector<int> first;
    std::vector<size_t> start; // into weight; one more than pixels
    std::vector<double> weight;
};

Axis axis(double s0, double length, int source, int pixels) {
    Axis out;
    out.start.push_back(0);
    for (int i = 0; i < pixels; i++) {
        double a = std::clamp(s0 + length * i / pixels, 0.0, static_cast<double>(source));
        double b = std::clamp(s0 + length * (i + 1) / pixels, 0.0, static_cast<double>(source));
        int k0 = std::min(static_cast<int>(std::floor(a)), source - 1);
        if (b <= a) { // nothing covered (a rounding at the far edge): the nearest pixel
            out.first.push_back(k0);
            out.weight.push_back(1.0);
            out.start.push_back(out.weight.size());
            continue;
        }
        const int k1 = std::min(static_cast<int>(std::ceil(b)) - 1, source - 1);
        const double covered = b - a;
        out.first.push_back(k0);
        for (int k = k0; k <= k1; k++) {
            const double share = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
            out.weight.push_back(std::max(share, 0.0) / covered);
        }
        out.start.push_back(out.weight.size());
    }
    return out;
}

} // namespace

double linear_of(uint8_t value) {
    return linear_table()[value];
}

uint8_t srgb8_of(double light) {
    return static_cast<uint8_t>(std::lround(encode_srgb(light) * 255));
}

Linear resample(const Picture& picture, double sx, double sy, double sw, double sh, int dw, int dh,
                Rgb8 background) {
    Linear out;
    out.width = dw;
    out.height = dh;
    if (dw <= 0 || dh <= 0 || picture.width <= 0 || picture.height <= 0) {
        return out;
    }
    const std::array<double, 256>& lin = linear_table();
    const std::array<double, 3> under = {lin[background.r], lin[background.g], lin[background.b]};
    const Axis across = axis(sx, sw, picture.width, dw);
    const Axis down = axis(sy, sh, picture.height, dh);

    // Across first, for each source row the destination rows take.
    const int row0 = down.first.front();
    const size_t last_taps = down.start.back() - down.start[down.start.size() - 2];
    const int row1 = down.first.back() + static_cast<int>(last_taps) - 1;
    const size_t rows = static_cast<size_t>(row1 - row0) + 1;
    const auto width = static_cast<size_t>(picture.width);
    const auto columns = static_cast<size_t>(dw);
    std::vector<float> across_rows(rows * columns * 3);
    std::vector<double> light(width * 3);
    for (size_t r = 0; r < rows; r++) {
        const uint8_t* pixel = picture.rgba.data() + (static_cast<size_t>(row0) + r) * width * 4;
        for (size_t x = 0; x < width; x++, pixel += 4) {
            const double alpha = pixel[3] / 255.0;
            for (size_t c = 0; c < 3; c++) {
                light[x * 3 + c] = alpha * lin[pixel[c]] + (1 - alpha) * under[c];
            }
        }
        for (size_t i = 0; i < columns; i++) {
            std::array<double, 3> sum{};
            const auto first = static_cast<size_t>(across.first[i]);
            for (size_t t = across.start[i]; t < across.start[i + 1]; t++) {
                const size_t x = first + (t - across.start[i]);
                for (size_t c = 0; c < 3; c++) {
                    sum[c] += across.weight[t] * light[x * 3 + c];
                }
            }
            for (size_t c = 0; c < 3; c++) {
                across_rows[(r * columns + i) * 3 + c] = static_cast<float>(sum[c]);
            }
        }
    }
    // Then down.
    out.rgb.resize(columns * static_cast<size_t>(dh) * 3);
    for (size_t j = 0; j < static_cast<size_t>(dh); j++) {
        const auto first = static_cast<size_t>(down.first[j] - row0);
        for (size_t i = 0; i < columns; i++) {
            std::array<double, 3> sum{};
            for (size_t t = down.start[j]; t < down.start[j + 1]; t++) {
                const size_t r = first + (t - down.start[j]);
                for (size_t c = 0; c < 3; c++) {
                    sum[c] += down.weight[t] * across_rows[(r * columns + i) * 3 + c];
                }
            }
            for (size_t c = 0; c < 3; c++) {
                out.rgb[(j * columns + i) * 3 + c] = static_cast<float>(sum[c]);
            }
        }
    }
    return out;
}

namespace {

// The light of each level of a channel of `levels` (32 or 64).
std::vector<double> level_light(int levels) {
    std::vector<double> out(static_cast<size_t>(levels));
    for (int k = 0; k < levels; k++) {
        out[static_cast<size_t>(k)] = decode_srgb(static_cast<double>(k) / (levels - 1));
    }
    return out;
}

// The level whose light is nearest `light`.
int nearest_level(double light, const std::vector<double>& levels) {
    const int top = static_cast<int>(levels.size()) - 1;
    const int below = std::clamp(static_cast<int>(std::floor(encode_srgb(light) * top)), 0, top);
    const int above = std::min(below + 1, top);
    return std::abs(light - levels[static_cast<size_t>(above)]) <
                   std::abs(light - levels[static_cast<size_t>(below)])
               ? above
               : below;
}

} // namespace

std::vector<uint16_t> quantise(const Linear& light, bool dither) {
    const auto w = static_cast<size_t>(light.width);
    const auto h = static_cast<size_t>(light.height);
    std::vector<uint16_t> out(w * h);
    constexpr std::array<int, 3> levels = {32, 64, 32};
    constexpr std::array<int, 3> shift = {11, 5, 0};
    if (!dither) {
        for (size_t p = 0; p < w * h; p++) {
            unsigned value = 0;
            for (size_t c = 0; c < 3; c++) {
                const auto level = static_cast<unsigned>(
                    std::lround(encode_srgb(light.rgb[p * 3 + c]) * (levels[c] - 1)));
                value |= level << shift[c];
            }
            out[p] = static_cast<uint16_t>(value);
        }
        return out;
    }
    const std::array<std::vector<double>, 3> tables = {level_light(32), level_light(64),
                                                       level_light(32)};
    std::vector<double> work(light.rgb.begin(), light.rgb.end());
    const auto spread = [&](size_t x, size_t y, size_t c, double error) {
        if (x < w && y < h) {
            work[(y * w + x) * 3 + c] += error;
        }
    };
    for (size_t y = 0; y < h; y++) {
        for (size_t x = 0; x < w; x++) {
            unsigned value = 0;
            for (size_t c = 0; c < 3; c++) {
                const double want = std::clamp(work[(y * w + x) * 3 + c], 0.0, 1.0);
                const int level = nearest_level(want, tables[c]);
                value |= static_cast<unsigned>(level) << shift[c];
                const double error = want - tables[c][static_cast<size_t>(level)];
                spread(x + 1, y, c, error * 7 / 16);
                spread(x - 1, y + 1, c, error * 3 / 16); // x - 1 wraps past w at x = 0
                spread(x, y + 1, c, error * 5 / 16);
                spread(x + 1, y + 1, c, error * 1 / 16);
            }
            out[y * w + x] = static_cast<uint16_t>(value);
        }
    }
    return out;
}

std::vector<uint16_t> render(const Picture& picture, Fit fit, Rgb8 background, bool dither) {
    std::vector<uint16_t> screen(size_t{side} * side, rgb565_of(background));
    const Placement p = place(picture.width, picture.height, fit);
    const Linear light = resample(picture, p.sx, p.sy, p.sw, p.sh, p.dw, p.dh, background);
    const std::vector<uint16_t> box = quantise(light, dither);
    for (int y = 0; y < p.dh; y++) {
        std::copy_n(box.begin() + static_cast<std::ptrdiff_t>(y) * p.dw, p.dw,
                    screen.begin() + static_cast<std::ptrdiff_t>(p.dy + y) * side + p.dx);
    }
    return screen;
}

} // namespace picture
