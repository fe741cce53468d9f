// The Python module oled128 over the object interface (oled/oled.h) and,
// compiled a second time with OLED128_SIM=1 and linked with the emulated
// board, oled128.sim, which adds what a test or a PC user reads of that
// board. docs/python.md is the reference.
//
// Every panel call runs with the GIL released, one call at a time on a
// panel (on the emulated board, one at a time on the board). Python's own
// SIGINT handler stays: a Ctrl-C during a call is noted by it and raised
// (KeyboardInterrupt) as the call returns, between two panel calls, where
// the panel is in a state the next call can build on.
#include "oled/oled.h"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if OLED128_SIM
#include "board.h"
#include "board_words.h"
#include "png_file.h"

#include <pybind11/numpy.h>
#endif

#ifndef OLED128_SIM
#error "OLED128_SIM is 0 (the board's module) or 1 (the emulated board's)"
#endif

namespace py = pybind11;

// Each build's classes in a namespace of its own: two modules in one
// process must not register the same C++ type with pybind11.
#if OLED128_SIM
#define OLED128_BINDING oled128_sim
#define OLED128_NAME "oled128.sim"
#else
#define OLED128_BINDING oled128_board
#define OLED128_NAME "oled128"
#endif

namespace OLED128_BINDING {

namespace {

constexpr int side = 128; // the panel's width and height
constexpr size_t screen_pixels = size_t{side} * side;

// The module's exception class, oled128.Error (an OSError); made once, at
// import, and kept for the life of the process.
PyObject* error_class = nullptr;

[[noreturn]] void raise_error(const oled::Error& error) {
    PyErr_SetObject(error_class, py::make_tuple(error.code().value(), error.message()).ptr());
    throw py::error_already_set();
}

#if OLED128_SIM
[[noreturn]] void raise_error(const std::string& message) {
    PyErr_SetObject(error_class, py::make_tuple(message).ptr());
    throw py::error_already_set();
}
#endif

std::string shown(py::handle value) {
    return py::repr(value).cast<std::string>();
}

// A Ctrl-C (or another signal with a Python handler) that came during a
// panel call is acted on as the call returns.
void check_signals() {
    if (PyErr_CheckSignals() != 0) {
        throw py::error_already_set();
    }
}

// A whole number (an int or what has __index__, not a bool) as `name`
// takes it; one beyond long long reads as LLONG_MIN or LLONG_MAX, outside
// every range below.
long long whole(py::handle value, const std::string& name) {
    if (PyBool_Check(value.ptr()) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error(name + " takes a whole number, not " + shown(value));
    }
    const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) {
        throw py::error_already_set();
    }
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        return overflow > 0 ? LLONG_MAX : LLONG_MIN;
    }
    return result;
}

long long whole_in(py::handle value, const std::string& name, long long low, long long high,
                   const std::string& use) {
    const long long number = whole(value, name);
    if (number < low || number > high) {
        throw py::value_error(name + "=" + shown(value) + ": " + use);
    }
    return number;
}

bool truth(py::handle value, const std::string& name) {
    if (!PyBool_Check(value.ptr())) {
        throw py::type_error(name + " takes True or False, not " + shown(value));
    }
    return value.ptr() == Py_True;
}

std::string text_of(py::handle value, const std::string& name) {
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error(name + " takes a str, not " + shown(value));
    }
    return value.cast<std::string>();
}

// ---- colours ----

// An RGB888 colour rounded to the nearest RGB565 one, each channel alone.
constexpr uint16_t rgb565_of(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>((((r * 31 + 127) / 255) << 11) | (((g * 63 + 127) / 255) << 5) |
                                 ((b * 31 + 127) / 255));
}
static_assert(rgb565_of(255, 255, 255) == 0xFFFF && rgb565_of(255, 0, 0) == 0xF800 &&
              rgb565_of(4, 2, 4) == 0 && rgb565_of(5, 3, 5) == 0x0821);

std::string colour_names() {
    std::string names;
    for (const rgb565::Named& named : rgb565::names) {
        names += (names.empty() ? "" : ", ") + std::string(named.name);
    }
    return names;
}

// A colour as the drawing calls take it: an RGB565 int, an (r, g, b) of
// 0-255 each, or a name of rgb565::names.
uint16_t colour_of(py::handle value, const std::string& name) {
    if (PyUnicode_Check(value.ptr())) {
        const std::string word = value.cast<std::string>();
        for (const rgb565::Named& named : rgb565::names) {
            if (word == named.name) {
                return named.value;
            }
        }
        throw py::value_error(name + "=" + shown(value) + ": use an RGB565 int, an (r, g, b) " +
                              "tuple or one of " + colour_names());
    }
    if (PyTuple_Check(value.ptr()) || PyList_Check(value.ptr())) {
        const py::sequence channels = py::reinterpret_borrow<py::sequence>(value);
        if (channels.size() != 3) {
            throw py::value_error(name + "=" + shown(value) + ": an (r, g, b) colour has three " +
                                  "channels, each 0 to 255");
        }
        unsigned rgb[3];
        for (size_t i = 0; i < 3; i++) {
            rgb[i] = static_cast<unsigned>(
                whole_in(channels[i], name + " channel", 0, 255, "each channel is 0 to 255"));
        }
        return rgb565_of(rgb[0], rgb[1], rgb[2]);
    }
    if (PyBool_Check(value.ptr()) || PyIndex_Check(value.ptr()) == 0) {
        throw py::type_error(name + " takes an RGB565 int, an (r, g, b) tuple or a colour name, " +
                             "not " + shown(value));
    }
    return static_cast<uint16_t>(
        whole_in(value, name, 0, 0xFFFF, "an RGB565 value is 0 to 65535 (0xFFFF)"));
}

// ---- fonts ----

constexpr const char* font_names[] = {"5x8", "8x16", "8", "12", "16", "20", "24"};

oled::Font font_of(py::handle value) {
    std::string word;
    if (PyUnicode_Check(value.ptr())) {
        word = value.cast<std::string>();
    } else if (!PyBool_Check(value.ptr()) && PyLong_Check(value.ptr())) {
        word = py::str(value).cast<std::string>();
    } else {
        throw py::type_error("font takes a font's name, as \"5x8\" or \"16\", not " + shown(value));
    }
    if (const std::optional<oled::Font> font = oled::font_named(word)) {
        return *font;
    }
    throw py::value_error("font=" + shown(value) + ": use 5x8, 8x16, 8, 12, 16, 20 or 24");
}

// ---- options ----

constexpr const char* keywords =
    "link, spi_hz, gpio, gpio_base, frame, rotate, spi_device, dc, reset, spare, keep";
constexpr long long bcm_first = 0;
constexpr const char* bcm_use = "use a BCM number from 0 to 57";

oled::Options options_of(const py::kwargs& given) {
    oled::Options options = oled::default_options();
    std::optional<bool> frame;
    for (const auto& item : given) {
        const std::string key = py::str(item.first).cast<std::string>();
        const py::handle value = item.second;
        if (key == "link") {
            const std::string word = text_of(value, key);
            if (word != "byte" && word != "burst") {
                throw py::value_error("link=" + shown(value) + ": use 'byte' or 'burst'");
            }
            options.link = word == "byte" ? oled::Link::byte : oled::Link::burst;
        } else if (key == "spi_hz") {
            options.spi_hz = static_cast<uint32_t>(
                whole_in(value, key, 1, oled::spi_hz_max,
                         "use a whole number of Hz from 1 to 20_000_000, the panel's limit"));
        } else if (key == "gpio") {
            const std::string word = text_of(value, key);
            if (word == "sysfs") {
                options.gpio = oled::Gpio::sysfs;
            } else if (word == "chardev") {
                options.gpio = oled::Gpio::chardev;
            } else if (word == "auto") {
                options.gpio = oled::Gpio::automatic;
            } else {
                throw py::value_error("gpio=" + shown(value) +
                                      ": use 'sysfs', 'chardev' or 'auto'");
            }
        } else if (key == "gpio_base") {
            options.gpio_base =
                value.is_none() ? oled::gpio_base_auto
                                : static_cast<int32_t>(
                                      whole_in(value, key, 0, INT32_MAX,
                                               "use None (looked up) or a whole number from 0 to "
                                               "2147483647"));
        } else if (key == "frame") {
            frame = truth(value, key);
        } else if (key == "rotate") {
            const long long degrees = whole(value, key);
            if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) {
                throw py::value_error("rotate=" + shown(value) + ": use 0, 90, 180 or 270");
            }
            options.rotate = static_cast<uint16_t>(degrees);
        } else if (key == "spi_device") {
            const py::object path = py::module_::import("os").attr("fspath")(value);
            options.spi_device = text_of(path, key);
            if (options.spi_device.empty()) {
                throw py::value_error("spi_device='': name the SPI device, as '/dev/spidev0.1'");
            }
        } else if (key == "dc") {
            options.dc =
                static_cast<int32_t>(whole_in(value, key, bcm_first, oled::last_bcm, bcm_use));
        } else if (key == "reset") {
            options.reset =
                static_cast<int32_t>(whole_in(value, key, bcm_first, oled::last_bcm, bcm_use));
        } else if (key == "spare") {
            options.spare =
                value.is_none()
                    ? oled::no_line
                    : static_cast<int32_t>(whole_in(value, key, bcm_first, oled::last_bcm,
                                                    "use None or a BCM number from "
                                                    "0 to 57"));
        } else if (key == "keep") {
            options.keep = truth(value, key);
        } else {
            throw py::type_error("Panel() got an unexpected keyword argument '" + key +
                                 "'; it takes " + keywords);
        }
    }
    // As --rotate does, a rotation turns the frame on: it is the frame's.
    if (options.rotate != 0 && frame == false) {
        throw py::value_error("rotate=" + std::to_string(options.rotate) +
                              " turns the frame's picture: leave frame out, or frame=True");
    }
    options.frame = frame.value_or(options.frame) || options.rotate != 0;
    if (const oled::Result<void> checked = oled::check(options); !checked) {
        throw py::value_error(checked.error().message());
    }
    return options;
}

py::dict options_dict(const oled::Options& options) {
    py::dict out;
    out["link"] = options.link == oled::Link::byte ? "byte" : "burst";
    out["spi_hz"] = options.spi_hz;
    out["gpio"] = options.gpio == oled::Gpio::sysfs     ? "sysfs"
                  : options.gpio == oled::Gpio::chardev ? "chardev"
                                                        : "auto";
    out["gpio_base"] = options.gpio_base == oled::gpio_base_auto ? py::object(py::none())
                                                                 : py::int_(options.gpio_base);
    out["frame"] = options.frame;
    out["rotate"] = options.rotate;
    out["spi_device"] = options.spi_device;
    out["dc"] = options.dc;
    out["reset"] = options.reset;
    out["spare"] =
        options.spare == oled::no_line ? py::object(py::none()) : py::int_(options.spare);
    out["keep"] = options.keep;
    return out;
}

// ---- pictures ----

std::vector<uint16_t> from_rgb(const uint8_t* rgb, ptrdiff_t row_step, ptrdiff_t column_step,
                               ptrdiff_t channel_step) {
    std::vector<uint16_t> pixels(screen_pixels);
    for (ptrdiff_t y = 0; y < side; y++) {
        for (ptrdiff_t x = 0; x < side; x++) {
            const uint8_t* at = rgb + y * row_step + x * column_step;
            pixels[static_cast<size_t>(y * side + x)] =
                rgb565_of(at[0], at[channel_step], at[2 * channel_step]);
        }
    }
    return pixels;
}

std::string shape_text(const py::buffer_info& info) {
    std::string text = "(";
    for (size_t i = 0; i < info.shape.size(); i++) {
        text += (i == 0 ? "" : ", ") + std::to_string(info.shape[i]);
    }
    return text + (info.shape.size() == 1 ? ",)" : ")");
}

// A full-screen picture as show() takes it: a PIL image of 128 x 128 (of
// any mode, converted to RGB), or an array of 128 x 128 x 3 uint8 (RGB) or
// 128 x 128 uint16 (RGB565), any strides.
std::vector<uint16_t> picture_of(const py::handle image) {
    if (py::hasattr(image, "convert") && py::hasattr(image, "tobytes") &&
        py::hasattr(image, "size") && py::hasattr(image, "mode")) {
        const auto size = image.attr("size").cast<std::pair<long long, long long>>();
        if (size.first != side || size.second != side) {
            throw py::value_error("a picture of " + std::to_string(size.first) + " x " +
                                  std::to_string(size.second) +
                                  " pixels: the panel shows 128 x 128 (resize it first, as "
                                  "image.resize((128, 128)))");
        }
        py::object rgb = py::reinterpret_borrow<py::object>(image);
        if (image.attr("mode").cast<std::string>() != "RGB") {
            rgb = image.attr("convert")("RGB");
        }
        const std::string bytes = rgb.attr("tobytes")().cast<py::bytes>();
        if (bytes.size() != screen_pixels * 3) {
            throw py::value_error("the picture's RGB bytes are " + std::to_string(bytes.size()) +
                                  " bytes, not 128 x 128 x 3");
        }
        return from_rgb(reinterpret_cast<const uint8_t*>(bytes.data()), ptrdiff_t{side} * 3, 3, 1);
    }
    if (PyObject_CheckBuffer(image.ptr()) == 0) {
        throw py::type_error("show() takes a PIL image or a numpy array of 128 x 128 x 3 uint8 or "
                             "128 x 128 uint16, not " +
                             shown(py::type::handle_of(image)));
    }
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(image).request();
    std::string format = info.format;
    char order = '=';
    if (!format.empty() && std::strchr("@=<>!", format[0]) != nullptr) {
        order = format[0];
        format.erase(0, 1);
    }
    const bool unsigned_byte = info.itemsize == 1 && (format == "B" || format == "c");
    const bool unsigned_short = info.itemsize == 2 && format == "H";
    const bool shape_rgb =
        info.ndim == 3 && info.shape[0] == side && info.shape[1] == side && info.shape[2] == 3;
    const bool shape_565 = info.ndim == 2 && info.shape[0] == side && info.shape[1] == side;
    if (unsigned_byte && shape_rgb) {
        return from_rgb(static_cast<const uint8_t*>(info.ptr), info.strides[0], info.strides[1],
                        info.strides[2]);
    }
    if (unsigned_short && shape_565) {
        const bool swap =
            (order == '>' || order == '!') != (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__);
        std::vector<uint16_t> pixels(screen_pixels);
        const auto* base = static_cast<const uint8_t*>(info.ptr);
        for (ptrdiff_t y = 0; y < side; y++) {
            for (ptrdiff_t x = 0; x < side; x++) {
                uint16_t value;
                std::memcpy(&value, base + y * info.strides[0] + x * info.strides[1], 2);
                pixels[static_cast<size_t>(y * side + x)] =
                    swap ? static_cast<uint16_t>((value >> 8) | (value << 8)) : value;
            }
        }
        return pixels;
    }
    throw py::value_error("an array of shape " + shape_text(info) + " and format '" + info.format +
                          "': show() takes 128 x 128 x 3 uint8 (RGB) or 128 x 128 uint16 (RGB565)");
}

// ---- the panel ----

// Opening, and on the emulated board every call: one at a time.
std::mutex open_lock;
#if OLED128_SIM
std::mutex& board_lock = open_lock; // the one board that every panel and every look share
int open_panels = 0;                // under board_lock
#endif

class PanelObject {
  public:
    // Made under the open lock, which counts the board's open panels too.
    PanelObject(oled::Panel panel, const oled::Options& options)
        : panel_(std::move(panel)), options_(options) {
#if OLED128_SIM
        open_panels++;
#endif
    }
    ~PanelObject() {
        try {
            close();
        } catch (...) { // a lock that could not be taken: nothing more to end
        }
    }
    PanelObject(const PanelObject&) = delete;
    PanelObject& operator=(const PanelObject&) = delete;

    const oled::Options& options() const {
        return options_;
    }
    bool closed() const {
        return !panel_.has_value();
    }

    // Runs `work` on the panel with the GIL released; ValueError when the
    // panel is closed. Signals that came meanwhile are acted on after it.
    template <typename Work> void run(Work&& work) {
        bool ran = false;
        {
            const py::gil_scoped_release release;
            const std::lock_guard<std::mutex> guard(lock());
            if (panel_) {
                work(*panel_);
                ran = true;
            }
        }
        if (!ran) {
            throw py::value_error("the panel is closed");
        }
        check_signals();
    }

    // A drawing call: on the panel at once without a frame, into the frame
    // (for show()) with one.
    template <typename Draw> void draw(Draw&& draw) {
        run([&](oled::Panel& panel) {
            draw(panel.canvas());
            if (!panel.frame_on()) {
                panel.flush();
            }
        });
    }

    // Ends the link, once; the panel is closed after.
    void close() {
        const py::gil_scoped_release release;
        const std::lock_guard<std::mutex> guard(lock());
        if (panel_) {
            panel_.reset();
#if OLED128_SIM
            open_panels--;
#endif
        }
    }

  private:
    std::mutex& lock() {
#if OLED128_SIM
        return board_lock;
#else
        return own_lock_;
#endif
    }

    std::optional<oled::Panel> panel_;
    oled::Options options_;
#if !OLED128_SIM
    std::mutex own_lock_;
#endif
};

std::unique_ptr<PanelObject> open_panel(const py::args& args, const py::kwargs& kwargs) {
    if (!args.empty()) {
        throw py::type_error("Panel() takes keywords only (" + std::string(keywords) + ")");
    }
    const oled::Options options = options_of(kwargs);
    std::optional<oled::Result<oled::Panel>> opened;
    std::unique_ptr<PanelObject> panel;
    {
        const py::gil_scoped_release release;
        const std::lock_guard<std::mutex> guard(open_lock);
        opened.emplace(oled::Panel::open(options));
        if (*opened) {
            panel = std::make_unique<PanelObject>(std::move(**opened), options);
        }
    }
    if (!panel) {
        raise_error(opened->error());
    }
    check_signals(); // the panel goes again, ending its link
    return panel;
}

int16_t coordinate(long long value) {
    if (value < INT16_MIN || value > INT16_MAX) {
        throw py::value_error("coordinate " + std::to_string(value) +
                              ": use -32768 to 32767 (what lies off the screen is cut)");
    }
    return static_cast<int16_t>(value);
}

// The part of a rectangle on the screen's side of 0: what the canvas's
// fill takes.
struct Span {
    uint16_t start;
    uint16_t length;
};
std::optional<Span> on_screen(long long start, long long length) {
    if (length <= 0 || start + length <= 0 || start >= side) {
        return std::nullopt;
    }
    if (start < 0) {
        length += start;
        start = 0;
    }
    return Span{static_cast<uint16_t>(start), static_cast<uint16_t>(std::min(length, 0xFFFFLL))};
}

#if OLED128_SIM
// ---- the emulated board ----

size_t board_panel(long long index) {
    const size_t panels = sim::board().panels();
    if (index < 0 || static_cast<size_t>(index) >= panels) {
        throw py::value_error("panel=" + std::to_string(index) + ": the board carries " +
                              std::to_string(panels) + (panels == 1 ? " panel" : " panels") +
                              " (reset_board(panels=2) for two)");
    }
    return static_cast<size_t>(index);
}

// The board's panel that a Panel's SPI device reaches.
size_t panel_of(const PanelObject& self) {
    for (size_t i = 0; i < sim::board().panels(); i++) {
        if (self.options().spi_device == sim::panel_wirings[i].spidev) {
            return i;
        }
    }
    throw py::value_error(self.options().spi_device + " reaches none of the board's panels");
}

// Runs `look` on the board, as no panel call runs.
template <typename Look> void on_board(Look&& look) {
    const py::gil_scoped_release release;
    const std::lock_guard<std::mutex> guard(board_lock);
    look(sim::board());
}

py::array_t<uint8_t> pixels_of(size_t index) {
    std::vector<uint8_t> picture;
    on_board([&](sim::Board& board) { picture = board.panel(index).picture(); });
    py::array_t<uint8_t> out({side, side, 3});
    std::memcpy(out.mutable_data(), picture.data(), picture.size());
    return out;
}

void save_png(const std::string& path, size_t index, long long scale) {
    if (scale < 1 || scale > 16) {
        throw py::value_error("scale=" + std::to_string(scale) + ": use 1 to 16");
    }
    std::string error;
    on_board([&](sim::Board& board) {
        error =
            sim::write_png(path, side, side, board.panel(index).picture(), static_cast<int>(scale));
    });
    if (!error.empty()) {
        raise_error(error);
    }
}

const char* op_name(sim::Op op) {
    switch (op) {
    case sim::Op::open:
        return "open";
    case sim::Op::read:
        return "read";
    case sim::Op::write:
        return "write";
    case sim::Op::close:
        return "close";
    case sim::Op::ioctl:
        return "ioctl";
    case sim::Op::usleep:
        return "usleep";
    case sim::Op::getdents64:
        return "getdents64";
    }
    return "?";
}
#endif

} // namespace

void define(py::module_& m) {
    m.attr("WIDTH") = side;
    m.attr("HEIGHT") = side;
    py::dict colours;
    for (const rgb565::Named& named : rgb565::names) {
        colours[named.name] = named.value;
    }
    m.attr("COLOURS") = colours;
    py::tuple fonts(std::size(font_names));
    for (size_t i = 0; i < std::size(font_names); i++) {
        fonts[i] = font_names[i];
    }
    m.attr("FONTS") = fonts;

    // oled128.Error: an OSError whose str() is the message alone.
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = OLED128_NAME;
    py::exec(R"(
class Error(OSError):
    """A panel that could not be opened, or a file that could not be written:
    .errno is the system's error number, str() the message, which names the
    path or line ("/dev/spidev9.9: No such file or directory")."""

    def __str__(self):
        return self.strerror if self.strerror is not None else OSError.__str__(self)
)",
             scope);
    const py::object error_type = scope["Error"];
    error_class = error_type.inc_ref().ptr();
    m.attr("Error") = error_type;

    m.def(
        "rgb565",
        [](py::handle r, py::handle g, py::handle b) {
            return colour_of(py::make_tuple(r, g, b), "colour");
        },
        py::arg("r"), py::arg("g"), py::arg("b"),
        "The RGB565 value nearest to an RGB colour of 0-255 a channel.");
    m.def(
        "cell",
        [](py::handle font) {
            const oled::Cell cell = oled::cell_of(font_of(font));
            return py::make_tuple(cell.width, cell.height);
        },
        py::arg("font"), "A character's cell in the font: (advance, line height) in pixels.");

    py::class_<PanelObject> panel_class(
        m, "Panel", R"(One 128 x 128 panel, opened with keyword options (docs/python.md):
link="byte"|"burst", spi_hz, gpio="sysfs"|"chardev"|"auto", gpio_base=None|N,
frame, rotate, spi_device, dc, reset, spare=None|N, keep.)");
    panel_class.attr("__module__") = OLED128_NAME;
    panel_class.def(py::init(&open_panel))
        .def_property_readonly("closed", &PanelObject::closed)
        .def_property_readonly("options",
                               [](const PanelObject& self) { return options_dict(self.options()); })
        .def("close", &PanelObject::close, "Ends the link (once); the panel is closed after.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](PanelObject& self, const py::args&) {
                 self.close();
                 return false;
             })
        .def("__repr__",
             [](const PanelObject& self) {
                 const oled::Options& o = self.options();
                 return std::string("<" OLED128_NAME ".Panel ") + o.spi_device +
                        (o.link == oled::Link::byte ? " link=byte" : " link=burst") +
                        " spi_hz=" + std::to_string(o.spi_hz) + (o.frame ? " frame" : "") +
                        (self.closed() ? " closed>" : ">");
             })
        .def(
            "pixel",
            [](PanelObject& self, long long x, long long y, py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                self.draw(
                    [&](oled::Canvas& canvas) { canvas.pixel(coordinate(x), coordinate(y), c); });
            },
            py::arg("x"), py::arg("y"), py::arg("colour"))
        .def(
            "line",
            [](PanelObject& self, long long x0, long long y0, long long x1, long long y1,
               py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const int16_t a = coordinate(x0), b = coordinate(y0), d = coordinate(x1),
                              e = coordinate(y1);
                self.draw([&](oled::Canvas& canvas) { canvas.line(a, b, d, e, c); });
            },
            py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("colour"))
        .def(
            "rect",
            [](PanelObject& self, long long x, long long y, long long w, long long h,
               py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const int16_t a = coordinate(x), b = coordinate(y), d = coordinate(w),
                              e = coordinate(h);
                self.draw([&](oled::Canvas& canvas) { canvas.rect(a, b, d, e, c); });
            },
            py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"), py::arg("colour"))
        .def(
            "fill_rect",
            [](PanelObject& self, long long x, long long y, long long w, long long h,
               py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const std::optional<Span> across = on_screen(x, w);
                const std::optional<Span> down = on_screen(y, h);
                self.draw([&](oled::Canvas& canvas) {
                    if (across && down) {
                        canvas.fill_rect(across->start, down->start, across->length, down->length,
                                         c);
                    }
                });
            },
            py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"), py::arg("colour"))
        .def(
            "triangle",
            [](PanelObject& self, long long x0, long long y0, long long x1, long long y1,
               long long x2, long long y2, py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const int16_t p[] = {coordinate(x0), coordinate(y0), coordinate(x1),
                                     coordinate(y1), coordinate(x2), coordinate(y2)};
                self.draw([&](oled::Canvas& canvas) {
                    canvas.triangle(p[0], p[1], p[2], p[3], p[4], p[5], c);
                });
            },
            py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("x2"),
            py::arg("y2"), py::arg("colour"))
        .def(
            "circle",
            [](PanelObject& self, long long x, long long y, long long r, py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const int16_t a = coordinate(x), b = coordinate(y), d = coordinate(r);
                self.draw([&](oled::Canvas& canvas) { canvas.circle(a, b, d, c); });
            },
            py::arg("x"), py::arg("y"), py::arg("r"), py::arg("colour"))
        .def(
            "fill_circle",
            [](PanelObject& self, long long x, long long y, long long r, py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const int16_t a = coordinate(x), b = coordinate(y), d = coordinate(r);
                self.draw([&](oled::Canvas& canvas) { canvas.fill_circle(a, b, d, c); });
            },
            py::arg("x"), py::arg("y"), py::arg("r"), py::arg("colour"))
        .def(
            "round_rect",
            [](PanelObject& self, long long x, long long y, long long w, long long h, long long r,
               py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                const int16_t a = coordinate(x), b = coordinate(y), d = coordinate(w),
                              e = coordinate(h), f = coordinate(r);
                self.draw([&](oled::Canvas& canvas) { canvas.round_rect(a, b, d, e, f, c); });
            },
            py::arg("x"), py::arg("y"), py::arg("w"), py::arg("h"), py::arg("r"), py::arg("colour"))
        .def(
            "text",
            [](PanelObject& self, long long x, long long y, const py::str& text, py::handle font,
               py::handle colour, py::handle background) {
                const oled::Font f = font_of(font);
                const uint16_t c = colour_of(colour, "colour");
                const std::optional<uint16_t> behind =
                    background.is_none()
                        ? oled::transparent
                        : std::optional<uint16_t>(colour_of(background, "background"));
                const auto words = text.cast<std::string>();
                const int16_t a = coordinate(x), b = coordinate(y);
                int16_t below = 0;
                self.draw(
                    [&](oled::Canvas& canvas) { below = canvas.write(a, b, words, f, c, behind); });
                return below;
            },
            py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font") = "5x8",
            py::arg("colour") = "white", py::arg("background") = 0,
            "Text from (x, y), its first cell's top-left corner: lines at each line feed and "
            "wrapped at the right edge; background None draws only the lit pixels. The row "
            "below the last line.")
        .def(
            "fill",
            [](PanelObject& self, py::handle colour) {
                const uint16_t c = colour_of(colour, "colour");
                self.draw([&](oled::Canvas& canvas) { canvas.fill(c); });
            },
            py::arg("colour"))
        .def("clear",
             [](PanelObject& self) { self.draw([](oled::Canvas& canvas) { canvas.clear(); }); })
        .def(
            "brightness",
            [](PanelObject& self, py::handle level) {
                const auto value = static_cast<uint8_t>(
                    whole_in(level, "level", 0, 15, "use 0 (dimmest) to 15 (the start-up's)"));
                self.run([&](oled::Panel& p) { (void)p.set_brightness(value); });
            },
            py::arg("level"))
        .def(
            "off",
            [](PanelObject& self) { self.run([](oled::Panel& p) { p.set_display(false); }); },
            "The display off (the controller's sleep: dark, the picture kept).")
        .def(
            "on", [](PanelObject& self) { self.run([](oled::Panel& p) { p.set_display(true); }); },
            "The display on again.")
        .def(
            "show",
            [](PanelObject& self, py::handle image) {
                std::optional<std::vector<uint16_t>> picture;
                if (!image.is_none()) {
                    picture = picture_of(image);
                }
                int windows = -1;
                self.run([&](oled::Panel& p) {
                    if (picture) {
                        p.canvas().image(0, 0, side, side, picture->data());
                    }
                    windows = p.show();
                    if (!p.frame_on()) {
                        p.flush();
                    }
                });
                return windows;
            },
            py::arg("image") = py::none(),
            "In frame mode sends what changed, in the cheapest windows, and gives how many "
            "windows it sent; -1 without a frame. With an image (a 128 x 128 PIL image of any "
            "mode, or a numpy array of 128 x 128 x 3 uint8 or 128 x 128 uint16 RGB565) draws "
            "it over the whole screen first.");

#if OLED128_SIM
    panel_class
        .def(
            "pixels",
            [](PanelObject& self) {
                if (self.closed()) {
                    throw py::value_error("the panel is closed");
                }
                return pixels_of(panel_of(self));
            },
            "What the glass shows, as a 128 x 128 x 3 uint8 numpy array (row, column, RGB).")
        .def(
            "save_png",
            [](PanelObject& self, const py::handle path, long long scale) {
                if (self.closed()) {
                    throw py::value_error("the panel is closed");
                }
                const py::object name = py::module_::import("os").attr("fspath")(path);
                save_png(text_of(name, "path"), panel_of(self), scale);
            },
            py::arg("path"), py::arg("scale") = 1,
            "Writes what the glass shows as a PNG file, each pixel scale x scale.");

    m.def(
        "reset_board",
        [](const std::string& words, long long panels, const std::string& cost) {
            std::string error;
            std::optional<sim::BoardConfig> config = sim::board_from_words(words, error);
            if (!config) {
                throw py::value_error("words=" + shown(py::str(words)) + ": " + error);
            }
            if (panels < 1 || static_cast<size_t>(panels) > sim::max_panels) {
                throw py::value_error("panels=" + std::to_string(panels) + ": use 1 or 2");
            }
            config->panels = static_cast<size_t>(panels);
            const std::optional<sim::CostModel> model = sim::cost_model_named(cost);
            if (!model) {
                throw py::value_error("cost=" + shown(py::str(cost)) + ": use " +
                                      sim::known_cost_models());
            }
            config->cost = *model;
            int still_open = 0;
            on_board([&](sim::Board&) {
                still_open = open_panels;
                if (still_open == 0) {
                    sim::reset_board(*config);
                }
            });
            if (still_open != 0) {
                throw py::value_error(std::to_string(still_open) +
                                      " panel(s) still open on the board: close them first");
            }
        },
        py::arg("words") = "stock", py::arg("panels") = 1, py::arg("cost") = "none",
        "A fresh emulated board: the board words of OLED_SIM_BOARD (\"stock\", \"pi5\", "
        "\"pi4,no-spidev\", ...), one or two panels, and the cost model (\"none\", \"pi3\").");
    m.def(
        "now_ns",
        [] {
            uint64_t now = 0;
            on_board([&](sim::Board& board) { now = board.now_ns(); });
            return now;
        },
        "The board's virtual clock, in nanoseconds.");
    m.def(
        "accepted_count",
        [](long long panel) {
            const size_t index = board_panel(panel);
            uint64_t count = 0;
            on_board([&](sim::Board& board) { count = board.panel(index).accepted_count(); });
            return count;
        },
        py::arg("panel") = 0, "The bytes the board's panel accepted since power-on.");
    m.def(
        "display_on",
        [](long long panel) {
            const size_t index = board_panel(panel);
            bool on = false;
            on_board([&](sim::Board& board) { on = board.panel(index).display_on(); });
            return on;
        },
        py::arg("panel") = 0, "Whether the board's panel has its display on.");
    m.def(
        "pixels", [](long long panel) { return pixels_of(board_panel(panel)); },
        py::arg("panel") = 0, "What the board's panel's glass shows, 128 x 128 x 3 uint8.");
    m.def(
        "memory",
        [](long long panel) {
            const size_t index = board_panel(panel);
            py::array_t<uint16_t> out({side, side});
            uint16_t* cells = out.mutable_data();
            on_board([&](sim::Board& board) {
                for (int row = 0; row < side; row++) {
                    for (int column = 0; column < side; column++) {
                        cells[row * side + column] = board.panel(index).memory(column, row);
                    }
                }
            });
            return out;
        },
        py::arg("panel") = 0,
        "The board's panel's display memory, 128 x 128 uint16 RGB565 [row, column], as its "
        "controller holds it whether the display is on or off.");
    m.def(
        "save_png",
        [](const py::handle path, long long panel, long long scale) {
            const py::object name = py::module_::import("os").attr("fspath")(path);
            save_png(text_of(name, "path"), board_panel(panel), scale);
        },
        py::arg("path"), py::arg("panel") = 0, py::arg("scale") = 1);
    m.def(
        "keep_log",
        [](bool on) {
            on_board([&](sim::Board& board) {
                board.keep_log(on);
                board.clear_log();
            });
        },
        py::arg("on") = true, "Records every kernel call from now on (calls() gives them).");
    m.def(
        "calls",
        [] {
            std::vector<sim::Call> log;
            on_board([&](sim::Board& board) { log = board.log(); });
            py::list out;
            for (const sim::Call& call : log) {
                out.append(
                    py::make_tuple(op_name(call.op), call.path, call.fd, call.result, call.error));
            }
            return out;
        },
        "The kernel calls recorded since keep_log(): (op, path, fd, result, errno) each.");
#endif
}

} // namespace OLED128_BINDING

PYBIND11_MODULE(OLED128_MODULE, m) {
    m.doc() = OLED128_SIM ? "oled128 on the emulated board, with what a test reads of it"
                          : "The 128 x 128 RGB OLED panel on spidev and GPIO";
    OLED128_BINDING::define(m);
}
