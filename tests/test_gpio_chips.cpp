// The emulated board's GPIO chips below the device layer, as a Linux
// kernel answers: the GPIO character devices with their uAPI v2 requests
// and errors, the chips' folders in sysfs, one line state whichever
// interface takes the line, and the folders and their listings.
#include "support.h"

#include "board_words.h"

#include <linux/gpio.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sim::Op;
using Lines = std::vector<std::string>;

using test::board_of;

// Pairs a call's result with its errno, so that one comparison checks both and a failure prints
// both. errno counts as 0 on success, so a stale value cannot make two equal successes differ.
struct Answer {
    long result;
    int error; // errno when the result is -1, else 0
    bool operator==(const Answer& o) const { return result == o.result && error == o.error; }
};

void PrintTo(const Answer& a, std::ostream* os) {
    *os << a.result;
    // strerrorname_np gives null for a number without a name, hence the "E?". A refused request
    // prints as "-1 EBUSY".
    if (a.result == -1) {
        *os << " " << (strerrorname_np(a.error) ? strerrorname_np(a.error) : "E?");
    }
}

// errno is read here, right after the call whose result is passed in. Wrap the call directly,
// since another call in between may overwrite errno.
Answer answer(long result) {
    return {result, result == -1 ? errno : 0};
}

gpio_v2_line_request request_of(std::vector<uint32_t> offsets, uint64_t flags) {
    gpio_v2_line_request r{};
    for (size_t i = 0; i < offsets.size(); i++) {
        r.offsets[i] = offsets[i];
    }
    std::strcpy(r.consumer, "tester");
    r.config.flags = flags;
    r.num_lines = static_cast<uint32_t>(offsets.size());
    return r;
}

// Opens chip N, asks for the lines and closes the chip again; the request
// keeps its own descriptor. The answer, and the request as the kernel
// filled it.
Answer request(sim::Board& b, gpio_v2_line_request& r, int chip = 0) {
    const int fd = b.open(("/dev/gpiochip" + std::to_string(chip)).c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    // Turned into an Answer before the close, which could otherwise change errno.
    const Answer a = answer(b.ioctl(fd, GPIO_V2_GET_LINE_IOCTL, &r));
    b.close(fd);
    return a;
}

// On success the result is the number of bytes written, not zero: 2 for "24", 3 for "536". It is
// taken before the close, so that errno is still that of the write.
Answer export_line(sim::Board& b, const std::string& number) {
    const int fd = b.open("/sys/class/gpio/export", O_WRONLY);
    const Answer a = answer(b.write(fd, number.data(), number.size()));
    b.close(fd);
    return a;
}

constexpr uint64_t input = GPIO_V2_LINE_FLAG_INPUT;
constexpr uint64_t output = GPIO_V2_LINE_FLAG_OUTPUT;

// ---------------------------------------------------------------- chips

using GpioChips = test::BoardTest;

TEST_F(GpioChips, EachBoardListsItsChipsInTheKernelsOrder) {
    struct Chip {
        std::string label;
        uint32_t lines;
    };
    struct Case {
        const char* words;
        std::vector<Chip> chips;
    };
    const std::vector<Case> cases = {
        {"pi3", {{"pinctrl-bcm2835", 54}, {"raspberrypi-exp-gpio", 8}}},
        {"pi4", {{"pinctrl-bcm2711", 58}, {"raspberrypi-exp-gpio", 8}}},
        {"no-sysfs", {{"pinctrl-bcm2711", 58}, {"raspberrypi-exp-gpio", 8}}},
        {"pi5",
         {{"gpio-brcmstb@107d508500", 32},
          {"gpio-brcmstb@107d508520", 4},
          {"gpio-brcmstb@107d517c00", 17},
          {"gpio-brcmstb@107d517c20", 6},
          {"pinctrl-rp1", 54}}},
        {"debian-pi2", {{"pinctrl-bcm2835", 54}}},
        // Listed after the expander in sysfs, but registered before it.
        {"debian-pi3-64", {{"pinctrl-bcm2835", 54}, {"raspberrypi-exp-gpio", 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        sim::Board& b = use(board_of(c.words));
        // Goes one index past the last chip: that extra device must be missing, so a board with
        // too many chips fails as well as one with too few.
        for (size_t i = 0; i <= c.chips.size(); i++) {
            const std::string path = "/dev/gpiochip" + std::to_string(i);
            const int fd = b.open(path.c_str(), O_RDONLY);
            if (i == c.chips.size()) {
                EXPECT_EQ(fd, -1) << path;
                EXPECT_EQ(errno, ENOENT);
                continue;
            }
            ASSERT_EQ(fd, 3) << path;
            gpiochip_info info;
            // Filled with a byte that is not zero, so the call has to write the name and the label
            // with their own NUL and set the line count. Zeroed memory would hide a missing
            // terminator.
            std::memset(&info, 0x5A, sizeof info);
            EXPECT_EQ(b.ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info), 0);
            EXPECT_STREQ(info.name, ("gpiochip" + std::to_string(i)).c_str());
            EXPECT_STREQ(info.label, c.chips[i].label.c_str());
            EXPECT_EQ(info.lines, c.chips[i].lines);
            b.close(fd);
        }
    }
    // A board without GPIO has no character device at all.
    sim::Board& none = use(board_of("no-gpio"));
    EXPECT_EQ(none.open("/dev/gpiochip0", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(GpioChips, DevicesExistUnderTheirExactNamesOnly) {
    // These are near misses of a real name: an extra zero, no number, a sign, a trailing slash,
    // capitals, and numbers past the board's last chip. A lookup that merely parsed the number
    // would accept "00" or "+1".
    for (const char* path :
         {"/dev/gpiochip00", "/dev/gpiochip", "/dev/gpiochip-1", "/dev/gpiochip+1",
          "/dev/gpiochip2", "/dev/gpiochip0/", "/dev/gpiochip10", "/dev/GPIOCHIP0"}) {
        EXPECT_EQ(board().open(path, O_RDWR), -1) << path;
        EXPECT_EQ(errno, ENOENT) << path;
    }
}

// One case for each answer a line request can get.
TEST_F(GpioChips, LineRequestsAreCheckedAsTheKernelChecksThem) {
    struct Case {
        const char* name;
        std::function<void(sim::Board&)> before;
        std::function<void(gpio_v2_line_request&)> change;
        Answer answer;
        // A line that the refused request named and that was free beforehand. It is exported
        // afterwards, which works only if the refusal has left it untaken.
        std::optional<uint32_t> still_free = std::nullopt; // refused: this line was not taken
    };
    const auto nothing = [](sim::Board&) {};
    // Makes a change that replaces the common flags. f is captured by value because the returned
    // function runs after this call has ended.
    const auto flags = [](uint64_t f) {
        return [f](gpio_v2_line_request& r) { r.config.flags = f; };
    };
    const std::vector<Case> cases = {
        {"one output line", nothing, [](gpio_v2_line_request&) {}, {0, 0}},
        {"every line of the chip but GPIO 8, the SPI controller's",
         nothing,
         [](gpio_v2_line_request& r) {
             // Rebuilds the list from empty: 54 lines without GPIO 8 make 53, which stays below
             // the limit of 64 lines to a request.
             r.num_lines = 0;
             for (uint32_t line = 0; line < 54; line++) {
                 if (line != 8) {
                     r.offsets[r.num_lines++] = line;
                 }
             }
         },
         {0, 0}},
        {"as-is: neither input nor output", nothing, flags(0), {0, 0}},
        {"input with edges and a pull",
         nothing,
         flags(input | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_BIAS_PULL_UP),
         {0, 0}},
        {"open-drain output, active low",
         nothing,
         flags(output | GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_ACTIVE_LOW),
         {0, 0}},
        {"no line", nothing, [](gpio_v2_line_request& r) { r.num_lines = 0; }, {-1, EINVAL}},
        {"more than 64 lines",
         nothing,
         [](gpio_v2_line_request& r) { r.num_lines = 65; },
         {-1, EINVAL}},
        {"padding not zero",
         nothing,
         [](gpio_v2_line_request& r) { r.padding[2] = 1; },
         {-1, EINVAL}},
        {"configuration padding not zero",
         nothing,
         [](gpio_v2_line_request& r) { r.config.padding[0] = 1; },
         {-1, EINVAL}},
        {"more than 10 attributes",
         nothing,
         [](gpio_v2_line_request& r) { r.config.num_attrs = 11; },
         {-1, EINVAL}},
        {"an attribute of no kind",
         nothing,
         [](gpio_v2_line_request& r) {
             r.config.num_attrs = 1;
             r.config.attrs[0].attr.id = 9;
             r.config.attrs[0].mask = 1;
         },
         {-1, EINVAL}},
        {"input and output", nothing, flags(input | output), {-1, EINVAL}},
        {"USED asked for", nothing, flags(output | GPIO_V2_LINE_FLAG_USED), {-1, EINVAL}},
        {"an unknown flag", nothing, flags(output | (uint64_t{1} << 20)), {-1, EINVAL}},
        {"edges on an output",
         nothing,
         flags(output | GPIO_V2_LINE_FLAG_EDGE_FALLING),
         {-1, EINVAL}},
        {"open drain on an input",
         nothing,
         flags(input | GPIO_V2_LINE_FLAG_OPEN_DRAIN),
         {-1, EINVAL}},
        {"open drain and open source",
         nothing,
         flags(output | GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE),
         {-1, EINVAL}},
        {"two pulls",
         nothing,
         flags(input | GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN),
         {-1, EINVAL}},
        {"a pull without a direction",
         nothing,
         flags(GPIO_V2_LINE_FLAG_BIAS_PULL_UP),
         {-1, EINVAL}},
        {"two event clocks",
         nothing,
         flags(input | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME |
               GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE),
         {-1, EINVAL}},
        {"bad flags for one line by attribute",
         nothing,
         [](gpio_v2_line_request& r) {
             r.offsets[1] = 25;
             r.num_lines = 2;
             r.config.num_attrs = 1;
             r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
             r.config.attrs[0].attr.flags = input | output;
             r.config.attrs[0].mask = 2;
         },
         {-1, EINVAL}},
        {"no such line", nothing, [](gpio_v2_line_request& r) { r.offsets[0] = 54; }, {-1, EINVAL}},
        {"the SPI controller's chip select",
         nothing,
         [](gpio_v2_line_request& r) { r.offsets[0] = 8; },
         {-1, EBUSY}},
        {"a line exported in sysfs",
         [](sim::Board& b) { ASSERT_EQ(export_line(b, "24").result, 2); },
         [](gpio_v2_line_request&) {},
         {-1, EBUSY}},
        {"a line another request holds",
         [](sim::Board& b) {
             // The struct going out of scope does not release the line: the hold lies in the
             // board's descriptor, which stays open, and not in this variable.
             gpio_v2_line_request other = request_of({24}, input);
             ASSERT_EQ(request(b, other).result, 0);
         },
         [](gpio_v2_line_request&) {},
         {-1, EBUSY}},
        {"one line twice",
         nothing,
         [](gpio_v2_line_request& r) {
             // The second entry meets a line that the same request already claims, so the answer
             // is EBUSY and not EINVAL. The export afterwards shows that the first entry's claim
             // was undone.
             r.offsets[1] = 24;
             r.num_lines = 2;
         },
         {-1, EBUSY},
         24},
        {"a held line after a free one: nothing is taken",
         [](sim::Board& b) { ASSERT_EQ(export_line(b, "25").result, 2); },
         [](gpio_v2_line_request& r) {
             r.offsets[1] = 25;
             r.num_lines = 2;
         },
         {-1, EBUSY},
         24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Board& b = use(board_of("pi3"));
        c.before(b);
        gpio_v2_line_request r = request_of({24}, output);
        c.change(r);
        EXPECT_EQ(request(b, r), c.answer);
        if (c.answer.result == 0) {
            // request() has closed the chip by now, so an open r.fd shows that the hold on the
            // line does not depend on the chip's descriptor.
            EXPECT_TRUE(b.fd_open(r.fd));
            EXPECT_EQ(b.close(r.fd), 0);
        }
        if (c.still_free) {
            EXPECT_EQ(export_line(b, std::to_string(*c.still_free)).result, 2);
        }
    }
}

// Line information: who holds a line, and how it is configured.
TEST_F(GpioChips, LineInformationNamesTheHolder) {
    struct Case {
        const char* name;
        std::function<void(sim::Board&)> before;
        uint32_t offset;
        std::string line_name;
        std::string consumer;
        // In the cases below USED marks a line that someone holds, while the direction is reported
        // for a free line too.
        uint64_t flags;
    };
    const auto nothing = [](sim::Board&) {};
    const std::vector<Case> cases = {
        {"a free line", nothing, 24, "GPIO24", "", input},
        {"the SPI controller's chip select", nothing, 8, "GPIO8", "spi0 CS0",
         GPIO_V2_LINE_FLAG_USED | output | GPIO_V2_LINE_FLAG_ACTIVE_LOW},
        {"exported in sysfs, made an output",
         [](sim::Board& b) {
             // Exporting creates the line's direction file, and writing "out" there makes it an
             // output. The character device must then report a state that was set through sysfs.
             export_line(b, "24");
             const int fd = b.open("/sys/class/gpio/gpio24/direction", O_WRONLY);
             b.write(fd, "out", 3);
             b.close(fd);
         },
         24, "GPIO24", "sysfs", GPIO_V2_LINE_FLAG_USED | output},
        {"requested with a pull",
         [](sim::Board& b) {
             // The request's descriptor has to stay open: closing it would give the line back, and
             // the information would name no consumer.
             gpio_v2_line_request r = request_of({25}, input | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
             request(b, r);
         },
         25, "GPIO25", "tester", GPIO_V2_LINE_FLAG_USED | input | GPIO_V2_LINE_FLAG_BIAS_PULL_UP},
        {"released again",
         [](sim::Board& b) {
             gpio_v2_line_request r = request_of({25}, output);
             request(b, r);
             // Closing drops the consumer and the USED flag but leaves the direction, so the
             // expected flags are output alone.
             b.close(r.fd);
         },
         25, "GPIO25", "", output},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Board& b = use(board_of("pi3"));
        c.before(b);
        const int chip = b.open("/dev/gpiochip0", O_RDONLY);
        // Zeroed because a request whose padding is not zero is refused, as the end of this test
        // shows.
        gpio_v2_line_info info{};
        info.offset = c.offset;
        ASSERT_EQ(b.ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
        EXPECT_EQ(info.offset, c.offset);
        EXPECT_STREQ(info.name, c.line_name.c_str());
        EXPECT_STREQ(info.consumer, c.consumer.c_str());
        EXPECT_EQ(info.flags, c.flags);
        b.close(chip);
    }
    sim::Board& b = use(board_of("pi3"));
    const int chip = b.open("/dev/gpiochip0", O_RDONLY);
    gpio_v2_line_info info{};
    // The chip has 54 lines, numbered 0 to 53, so 54 is the first offset past them.
    info.offset = 54;
    EXPECT_EQ(answer(b.ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info)), (Answer{-1, EINVAL}));
    // Back to a valid offset, so that the padding byte set next is the one cause of the refusal.
    info.offset = 24;
    info.padding[1] = 7;
    EXPECT_EQ(answer(b.ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info)), (Answer{-1, EINVAL}));
}

// The requests on a held line: its configuration and values.
TEST_F(GpioChips, HeldLinesAreConfiguredSetAndRead) {
    // This board leaves GPIO 8 free. On pi3 the SPI controller holds it, and the request below
    // would be refused with EBUSY.
    sim::Board& b = use(board_of("free-cs"));
    gpio_v2_line_request r = request_of({24, 25, 8}, output);
    // BCM 25 starts high, by an output values attribute; BCM 8 is active low.
    r.config.num_attrs = 2;
    r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    // Values and mask both count by position in the request, so bit 1 is BCM 25. BCM 24 is outside
    // the mask and starts low.
    r.config.attrs[0].attr.values = 0b010;
    r.config.attrs[0].mask = 0b010;
    r.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    // An attribute's flags replace the common ones for the lines in its mask, so output has to be
    // repeated here. Mask 0b100 picks the third offset, BCM 8.
    r.config.attrs[1].attr.flags = output | GPIO_V2_LINE_FLAG_ACTIVE_LOW;
    r.config.attrs[1].mask = 0b100;
    ASSERT_EQ(request(b, r).result, 0);
    const int line = r.fd;
    EXPECT_EQ(b.output_level(24), false);
    EXPECT_EQ(b.output_level(25), true);
    EXPECT_EQ(b.output_level(8), true);  // inactive, active low: high
    EXPECT_TRUE(b.panel().reset_line()); // the panel sees BCM 25 whatever drives it

    struct Step {
        const char* name;
        unsigned long code;
        uint64_t bits;
        uint64_t mask;
        Answer answer;
        uint64_t bits_after; // GET_VALUES: what comes back
    };
    // Values are logical, not electrical. Setting 0b101 makes 24 high and 8 active, which is low
    // on the pin; 25 is still high from the start, so reading with mask 0b111 gives 0b111. Bit 3
    // belongs to no line and is ignored, while an empty mask is an error.
    const std::vector<Step> steps = {
        {"set 24 high, 8 active", GPIO_V2_LINE_SET_VALUES_IOCTL, 0b101, 0b101, {0, 0}, 0},
        {"read all three", GPIO_V2_LINE_GET_VALUES_IOCTL, 0, 0b111, {0, 0}, 0b111},
        {"read 25 alone", GPIO_V2_LINE_GET_VALUES_IOCTL, 0, 0b010, {0, 0}, 0b010},
        {"mask beyond the lines is let be", GPIO_V2_LINE_SET_VALUES_IOCTL, 0, 0b1000, {0, 0}, 0},
        {"no mask to set", GPIO_V2_LINE_SET_VALUES_IOCTL, 0, 0, {-1, EINVAL}, 0},
        {"no mask to read", GPIO_V2_LINE_GET_VALUES_IOCTL, 0, 0, {-1, EINVAL}, 0},
        {"set 25 low", GPIO_V2_LINE_SET_VALUES_IOCTL, 0, 0b010, {0, 0}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Made anew for each step, because a read writes its answer into bits.
        gpio_v2_line_values values{s.bits, s.mask};
        EXPECT_EQ(answer(b.ioctl(line, s.code, &values)), s.answer);
        if (s.code == GPIO_V2_LINE_GET_VALUES_IOCTL && s.answer.result == 0) {
            EXPECT_EQ(values.bits, s.bits_after);
        }
    }
    EXPECT_EQ(b.output_level(24), true);
    EXPECT_EQ(b.output_level(25), false);
    EXPECT_EQ(b.output_level(8), false); // active: low
    EXPECT_FALSE(b.panel().reset_line());

    // All three made inputs: setting any of them is refused, nothing changes.
    gpio_v2_line_config config{};
    config.flags = input;
    EXPECT_EQ(b.ioctl(line, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config), 0);
    EXPECT_EQ(b.output_level(24), std::nullopt);
    gpio_v2_line_values values{0b001, 0b001};
    EXPECT_EQ(answer(b.ioctl(line, GPIO_V2_LINE_SET_VALUES_IOCTL, &values)), (Answer{-1, EPERM}));
    // Two bad configurations in turn: contradictory flags, then valid flags with padding that is
    // not zero. Neither may take effect in part, so the last check wants 24 still undriven.
    config.flags = input | output;
    EXPECT_EQ(answer(b.ioctl(line, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config)), (Answer{-1, EINVAL}));
    config.flags = output;
    config.padding[4] = 1;
    EXPECT_EQ(answer(b.ioctl(line, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config)), (Answer{-1, EINVAL}));
    EXPECT_EQ(b.output_level(24), std::nullopt);

    // Requests the line descriptor does not know, and a closed one.
    gpiochip_info info{};
    // A chip's descriptor understands this request, a line's does not: the two kinds of descriptor
    // take separate sets of requests.
    EXPECT_EQ(answer(b.ioctl(line, GPIO_GET_CHIPINFO_IOCTL, &info)), (Answer{-1, ENOTTY}));
    EXPECT_EQ(b.close(line), 0);
    EXPECT_EQ(answer(b.ioctl(line, GPIO_V2_LINE_GET_VALUES_IOCTL, &values)), (Answer{-1, EBADF}));
    // Released, the lines are free for sysfs.
    EXPECT_EQ(export_line(b, "24").result, 2);
}

TEST_F(GpioChips, UnknownRequestsOnAChipAreRefused) {
    const int chip = board().open("/dev/gpiochip0", O_RDWR);
    uint8_t buffer[1024] = {};
    // The codes include two line requests of the older uAPI version 1, one that belongs on a line
    // descriptor and one for SPI. ENOTTY follows from the code alone, so the zeroed buffer needs
    // no particular content.
    for (const unsigned long code : {static_cast<unsigned long>(GPIO_GET_LINEHANDLE_IOCTL),
                                     static_cast<unsigned long>(GPIO_GET_LINEINFO_IOCTL),
                                     static_cast<unsigned long>(GPIO_V2_LINE_SET_VALUES_IOCTL),
                                     static_cast<unsigned long>(SPI_IOC_WR_MODE), 0x1234ul}) {
        EXPECT_EQ(answer(board().ioctl(chip, code, buffer)), (Answer{-1, ENOTTY})) << code;
    }
    // Neither read nor written.
    EXPECT_EQ(board().write(chip, "1", 1), -1);
    EXPECT_EQ(board().close(chip), 0);
}

// A line taken one way is busy the other way, as in the kernel, and free
// again once let go.
TEST_F(GpioChips, SysfsAndTheCharacterDeviceShareTheLines) {
    sim::Board& b = use(board_of("pi4"));
    gpio_v2_line_request r = request_of({24}, output);
    ASSERT_EQ(request(b, r).result, 0);
    EXPECT_EQ(export_line(b, "536"), (Answer{-1, EBUSY}));
    EXPECT_EQ(b.close(r.fd), 0);
    EXPECT_EQ(export_line(b, "536"), (Answer{3, 0}));
    gpio_v2_line_request again = request_of({24}, output);
    // Refused, so this request holds nothing, and the same struct can be sent again once the line
    // is unexported.
    EXPECT_EQ(request(b, again), (Answer{-1, EBUSY}));
    const int fd = b.open("/sys/class/gpio/unexport", O_WRONLY);
    EXPECT_EQ(b.write(fd, "536", 3), 3);
    b.close(fd);
    EXPECT_EQ(request(b, again), (Answer{0, 0}));
}

// The call log names each request and shows what it carried.
TEST_F(GpioChips, CallLogNamesTheRequests) {
    sim::Board& b = use(board_of("pi3"));
    // The chip stays open as 3 beside the line's descriptor 4, unlike in request(), so the
    // information request can still be made on it while the line is held.
    const int chip = b.open("/dev/gpiochip0", O_RDWR);
    gpio_v2_line_request r = request_of({24}, output);
    b.ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &r);
    gpio_v2_line_values values{1, 1};
    b.ioctl(r.fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
    b.ioctl(r.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
    gpio_v2_line_config config{};
    // The information request that follows reports these flags together with USED, not the output
    // flag of the first request.
    config.flags = input | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
    b.ioctl(r.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
    gpio_v2_line_info info{};
    info.offset = 24;
    b.ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info);
    b.close(r.fd);
    EXPECT_EQ(test::texts(b.log()),
              (Lines{
                  "open(\"/dev/gpiochip0\", O_RDWR) = 3",
                  std::string("ioctl(3 </dev/gpiochip0>, GPIO_V2_GET_LINE_IOCTL, {offsets=[24] ") +
                      "consumer=\"tester\" flags=OUTPUT fd=4}) = 0",
                  std::string(
                      "ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_SET_VALUES_IOCTL, {bits=0x1 ") +
                      "mask=0x1}) = 0",
                  std::string(
                      "ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_GET_VALUES_IOCTL, {mask=0x1 ") +
                      "bits=0x1}) = 0",
                  std::string("ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_SET_CONFIG_IOCTL, ") +
                      "{flags=INPUT|BIAS_PULL_DOWN}) = 0",
                  std::string("ioctl(3 </dev/gpiochip0>, GPIO_V2_GET_LINEINFO_IOCTL, {offset=24 ") +
                      "name=\"GPIO24\" consumer=\"tester\" flags=USED|INPUT|BIAS_PULL_DOWN}) = 0",
                  "close(4 <anon_inode:gpio-line>) = 0",
              }));
}

// ---------------------------------------------------------------- sysfs chips

TEST_F(GpioChips, SysfsHasAFolderForEachChip) {
    struct Case {
        const char* words;
        std::vector<std::vector<std::string>> chips; // folder, base, label, ngpio
    };
    // On pi4 and pi5 a base is the base before it plus that chip's line count: on pi5, 512 + 32 =
    // 544, + 4 = 548, + 17 = 565, + 6 = 571. On pi3 there is a gap: the first chip ends at 53 and
    // the expander starts at 504.
    const std::vector<Case> cases = {
        {"pi3",
         {{"gpiochip0", "0", "pinctrl-bcm2835", "54"},
          {"gpiochip504", "504", "raspberrypi-exp-gpio", "8"}}},
        {"pi4",
         {{"gpiochip512", "512", "pinctrl-bcm2711", "58"},
          {"gpiochip570", "570", "raspberrypi-exp-gpio", "8"}}},
        {"pi5",
         {{"gpiochip512", "512", "gpio-brcmstb@107d508500", "32"},
          {"gpiochip544", "544", "gpio-brcmstb@107d508520", "4"},
          {"gpiochip548", "548", "gpio-brcmstb@107d517c00", "17"},
          {"gpiochip565", "565", "gpio-brcmstb@107d517c20", "6"},
          {"gpiochip571", "571", "pinctrl-rp1", "54"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        sim::Board& b = use(board_of(c.words));
        for (const auto& chip : c.chips) {
            // In the order of the columns after the folder's name, so files[i] is checked against
            // chip[i + 1].
            const char* files[] = {"base", "label", "ngpio"};
            for (size_t i = 0; i < 3; i++) {
                const std::string path = "/sys/class/gpio/" + chip[0] + "/" + files[i];
                const int fd = b.open(path.c_str(), O_RDONLY);
                ASSERT_EQ(fd, 3) << path;
                char text[64] = {};
                // The file holds one byte more than the text, its newline: "54" reads as 3 bytes.
                // Asking for at most 63 leaves the last zero of the array in place to end the
                // string.
                EXPECT_EQ(b.read(fd, text, sizeof text - 1),
                          static_cast<long>(chip[i + 1].size() + 1));
                EXPECT_EQ(std::string(text), chip[i + 1] + "\n") << path;
                EXPECT_EQ(b.read(fd, text, sizeof text), 0) << path; // at its end
                b.close(fd);
                EXPECT_EQ(b.open(path.c_str(), O_WRONLY), -1) << path;
                EXPECT_EQ(errno, EACCES);
                EXPECT_EQ(b.open(path.c_str(), O_RDWR), -1) << path;
                EXPECT_EQ(errno, EACCES);
            }
        }
    }
    sim::Board& b = use(board_of("pi3"));
    // A sysfs folder is named after the chip's base and not its index, so gpiochip1 is missing
    // here although /dev/gpiochip1 exists; that chip's folder is gpiochip504.
    for (const char* path : {"/sys/class/gpio/gpiochip1/base", "/sys/class/gpio/gpiochip0/value",
                             "/sys/class/gpio/gpiochip00/base",
                             "/sys/class/gpio/gpiochip0/"
                             "label/"}) {
        EXPECT_EQ(b.open(path, O_RDONLY), -1) << path;
        EXPECT_EQ(errno, ENOENT) << path;
    }
}

// Each chip numbers its lines from its base, the other chips' lines too.
TEST_F(GpioChips, SysfsNumbersEveryChipsLinesFromItsBase) {
    struct Case {
        const char* words;
        const char* number;
        Answer answer;
    };
    // Many of the numbers sit at the edges of the chips. On pi3, 53 is the last header line, 54
    // belongs to no chip and 511 is the expander's last. On pi4, 569 = 512 + 57 ends the first
    // chip and 570 starts the next. On pi5, 579 = 571 + 8 is the chip select that the SPI
    // controller holds, 570 = 565 + 5 the last decoy line, and 625 = 571 + 54 one past the end.
    const std::vector<Case> cases = {
        {"pi3", "53", {2, 0}},        {"pi3", "54", {-1, EINVAL}},  {"pi3", "504", {3, 0}},
        {"pi3", "511", {3, 0}},       {"pi3", "512", {-1, EINVAL}}, {"pi4", "569", {3, 0}},
        {"pi4", "570", {3, 0}},       {"pi4", "24", {-1, EINVAL}},  {"pi5", "595", {3, 0}},
        {"pi5", "579", {-1, EBUSY}},  {"pi5", "536", {3, 0}},       {"pi5", "570", {3, 0}},
        {"pi5", "625", {-1, EINVAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + " " + c.number);
        sim::Board& b = use(board_of(c.words));
        EXPECT_EQ(export_line(b, c.number), c.answer);
        const std::string folder = std::string("/sys/class/gpio/gpio") + c.number + "/value";
        const int fd = b.open(folder.c_str(), O_RDONLY);
        // The value file must be there exactly when the export worked: a refusal, EBUSY included,
        // leaves no folder behind.
        EXPECT_EQ(fd >= 0, c.answer.result > 0);
        if (fd >= 0) {
            b.close(fd);
        }
    }
    // On a Pi 5, 536 is line 24 of a decoy, 595 the header's BCM 24.
    sim::Board& b = use(board_of("pi5"));
    // exported() takes the header's BCM number, so a decoy's line with the same offset must not
    // count as BCM 24.
    export_line(b, "536");
    EXPECT_FALSE(b.exported(24));
    export_line(b, "595");
    EXPECT_TRUE(b.exported(24));
}

// ---------------------------------------------------------------- folders

// A folder's names, through getdents64 with a buffer of `size` bytes.
std::vector<std::string> listed(sim::Board& b, const char* path, size_t size = 4096) {
    const int fd = b.open(path, O_RDONLY | O_DIRECTORY);
    EXPECT_GE(fd, 0) << path;
    std::vector<std::string> names;
    std::vector<unsigned char> records(size);
    for (;;) {
        const long length = b.getdents64(fd, records.data(), records.size());
        EXPECT_GE(length, 0) << path;
        // 0 marks the end of the folder. A negative result has to leave the loop as well, because
        // a failed EXPECT_GE does not stop the function and the call would be repeated.
        if (length <= 0) {
            break;
        }
        // One call may return several records back to back. In struct linux_dirent64, d_ino and
        // d_off fill bytes 0 to 15, d_reclen is at 16, d_type at 18, and the name starts at 19.
        // d_reclen counts the padding too, so adding it leads to the next record.
        for (long at = 0; at < length;) {
            uint16_t reclen = 0;
            std::memcpy(&reclen, &records[static_cast<size_t>(at) + 16], 2);
            names.emplace_back(
                reinterpret_cast<const char*>(&records[static_cast<size_t>(at) + 19]));
            at += reclen;
        }
    }
    b.close(fd);
    return names;
}

// A tree the kernel never makes, as a stand-in tree or a tampered one can
// be: a chip's base a folder or a FIFO that no one writes, a NUL inside
// its base, a chip folder of a long name. They answer as Linux answers:
// a folder opens for reading and its read fails (EISDIR); a FIFO opened
// with O_NONBLOCK reads nothing (no writer), and without it the open
// waits for a writer that never comes, a wait the board ends as a signal
// would (EINTR) so that a test sees it instead of hanging.
TEST_F(GpioChips, ABrokenTreeAnswersAsLinuxAnswers) {
    sim::BoardConfig config;
    // The explicit length 4 keeps the NUL; built from the literal alone, the string would end
    // after "512".
    config.gpio_chips = {{"pinctrl-bcm2835", 0, 54, std::string("512\0", 4)},
                         {"decoy", 504, 8},
                         {"fifo", 600, 8},
                         {"long", 700, 8, "", "", {}, {}, "gpiochip" + std::string(34, '7')}};
    config.gpio_chips[1].base_shape = sim::AttributeShape::folder;
    config.gpio_chips[2].label_shape = sim::AttributeShape::fifo;
    sim::Board& b = use(config);
    char text[64] = {};
    const std::string chip0 = "/sys/class/gpio/gpiochip0/base";
    int fd = b.open(chip0.c_str(), O_RDONLY);
    EXPECT_EQ(answer(b.read(fd, text, sizeof text)), (Answer{5, 0}));
    // Compared with a length, since a comparison of C strings would stop at the NUL. The five
    // bytes are the three digits, the NUL and the newline.
    EXPECT_EQ(std::string(text, 5), std::string("512\0\n", 5));
    b.close(fd);

    const std::string folder = "/sys/class/gpio/gpiochip504/base";
    fd = b.open(folder.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(answer(b.read(fd, text, sizeof text)), (Answer{-1, EISDIR}));
    b.close(fd);
    // The folder that cannot be read can still be listed, and holds nothing but its two dot
    // entries.
    EXPECT_EQ(listed(b, folder.c_str()), (Lines{".", ".."}));

    const std::string fifo = "/sys/class/gpio/gpiochip600/label";
    EXPECT_EQ(answer(b.open(fifo.c_str(), O_RDONLY)), (Answer{-1, EINTR}));
    fd = b.open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(answer(b.read(fd, text, sizeof text)), (Answer{0, 0}));
    b.close(fd);

    // 42 characters: its label's path is 64, the longest the board names.
    const std::string long_name = "gpiochip" + std::string(34, '7');
    // The 64 characters are 16 for "/sys/class/gpio/", 42 for the folder and 6 for "/label". The
    // path of ngpio below has the same length.
    const std::string label = "/sys/class/gpio/" + long_name + "/label";
    ASSERT_EQ(label.size(), 64u);
    fd = b.open(label.c_str(), O_RDONLY);
    EXPECT_EQ(answer(b.read(fd, text, sizeof text)), (Answer{5, 0}));
    b.close(fd);
    const std::string ngpio = "/sys/class/gpio/" + long_name + "/ngpio";
    EXPECT_GE(b.open(ngpio.c_str(), O_RDONLY), 0);
    EXPECT_EQ(listed(b, "/sys/class/gpio"), (Lines{".", "..", "export", "gpiochip0", "gpiochip504",
                                                   "gpiochip600", long_name, "unexport"}));
    // The log shows the flag.
    Lines opens;
    // The log holds the calls of the whole test, so the two opens of the FIFO are picked out by
    // how their lines start.
    for (const std::string& line : test::texts(b.log())) {
        if (line.rfind("open(\"" + fifo, 0) == 0) {
            opens.push_back(line);
        }
    }
    EXPECT_EQ(opens, (Lines{"open(\"" + fifo + "\", O_RDONLY) = -1 EINTR",
                            "open(\"" + fifo + "\", O_RDONLY|O_NONBLOCK) = 3"}));
}

TEST_F(GpioChips, FoldersListWhatTheBoardHas) {
    struct Case {
        const char* words;
        const char* folder;
        Lines names;
    };
    const std::vector<Case> cases = {
        {"pi3", "/sys/class/gpio", {".", "..", "export", "gpiochip0", "gpiochip504", "unexport"}},
        {"pi3", "/sys/class/gpio/", {".", "..", "export", "gpiochip0", "gpiochip504", "unexport"}},
        {"pi5",
         "/sys/class/gpio",
         {".", "..", "export", "gpiochip512", "gpiochip544", "gpiochip548", "gpiochip565",
          "gpiochip571", "unexport"}},
        {"pi4", "/sys/class/gpio/gpiochip512", {".", "..", "base", "label", "ngpio"}},
        {"pi3", "/dev", {".", "..", "gpiochip0", "gpiochip1", "spidev0.0", "i2c-1"}},
        {"pi5",
         "/dev",
         {".", "..", "gpiochip0", "gpiochip1", "gpiochip2", "gpiochip3", "gpiochip4", "spidev0.0",
          "i2c-1"}},
        {"no-sysfs,no-spidev", "/dev", {".", "..", "gpiochip0", "gpiochip1", "i2c-1"}},
        {"no-gpio", "/dev", {".", "..", "spidev0.0", "i2c-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + " " + c.folder);
        sim::Board& b = use(board_of(c.words));
        EXPECT_EQ(listed(b, c.folder), c.names);
        // The records here are 24 or 32 bytes long, so a buffer of 32 has room for exactly one.
        // The listing has to resume at the right entry from call to call, without a loss or a
        // repeat.
        EXPECT_EQ(listed(b, c.folder, 32), c.names) << "a record a call";
    }
    // Exported lines are listed as they come, and have folders of their own.
    sim::Board& b = use(board_of("pi3"));
    // Exported out of number order, so that gpio25 listed before gpio24 shows the order of export
    // and not a sorted one.
    export_line(b, "25");
    export_line(b, "24");
    EXPECT_EQ(listed(b, "/sys/class/gpio"), (Lines{".", "..", "export", "gpiochip0", "gpiochip504",
                                                   "gpio25", "gpio24", "unexport"}));
    EXPECT_EQ(listed(b, "/sys/class/gpio/gpio24"), (Lines{".", "..", "direction", "value"}));
}

// The records as the kernel lays out struct linux_dirent64.
TEST_F(GpioChips, ListingRecordsAreLaidOutAsTheKernelsOwn) {
    const int fd = board().open("/sys/class/gpio", O_RDONLY | O_DIRECTORY);
    alignas(dirent64) unsigned char records[512];
    const long length = board().getdents64(fd, records, sizeof records);
    // "." and ".." take 24 bytes each and the other four names 32 each, so 48 + 128 = 176. The
    // longest, "gpiochip504", needs 19 + 11 + 1 = 31 bytes before rounding up to a multiple of 8.
    ASSERT_EQ(length, 176);
    struct Record {
        uint16_t reclen;
        uint8_t type;
        const char* name;
    };
    const std::vector<Record> expected = {
        {24, DT_DIR, "."},         {24, DT_DIR, ".."},          {32, DT_REG, "export"},
        {32, DT_LNK, "gpiochip0"}, {32, DT_LNK, "gpiochip504"}, {32, DT_REG, "unexport"},
    };
    size_t at = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(expected[i].name);
        dirent64 entry;
        // Copies the fixed fields alone. A record of 24 or 32 bytes is far shorter than the struct
        // with its full name array, so the name is read from the buffer itself below.
        std::memcpy(&entry, &records[at], offsetof(dirent64, d_name));
        EXPECT_EQ(entry.d_reclen, expected[i].reclen);
        EXPECT_EQ(entry.d_type, expected[i].type);
        // d_off is checked as a count of entries: the record at index i carries i + 1, the
        // position to go on from.
        EXPECT_EQ(entry.d_off, static_cast<int64_t>(i + 1));
        EXPECT_STREQ(reinterpret_cast<const char*>(&records[at + offsetof(dirent64, d_name)]),
                     expected[i].name);
        at += entry.d_reclen;
    }
    // Asked twice, since the end has to stay the end: a second call must not start the listing
    // over.
    EXPECT_EQ(board().getdents64(fd, records, sizeof records), 0);
    EXPECT_EQ(board().getdents64(fd, records, sizeof records), 0);
    board().close(fd);
}

// One case for each error a folder call can give.
TEST_F(GpioChips, FolderCallsFailAsTheKernelsDo) {
    struct Case {
        const char* name;
        const char* words;
        // May leave its descriptors open, because the next case begins on a board of its own.
        std::function<long(sim::Board&)> call;
        Answer answer;
    };
    // The cases hold this buffer by reference, so it has to be declared before them and outlive
    // the loop that calls them.
    unsigned char records[512];
    const std::vector<Case> cases = {
        {"ENOENT: no sysfs GPIO tree",
         "no-sysfs",
         [](sim::Board& b) { return b.open("/sys/class/gpio", O_RDONLY | O_DIRECTORY); },
         {-1, ENOENT}},
        {"ENOENT: no such folder",
         "pi3",
         [](sim::Board& b) { return b.open("/sys/class/gpio/gpio24", O_RDONLY | O_DIRECTORY); },
         {-1, ENOENT}},
        {"ENOTDIR: a file opened as a folder",
         "pi3",
         [](sim::Board& b) { return b.open("/dev/spidev0.0", O_RDONLY | O_DIRECTORY); },
         {-1, ENOTDIR}},
        {"ENOTDIR: a file listed",
         "pi3",
         [&records](sim::Board& b) {
             // The open succeeds, since O_DIRECTORY is not given, so it is the listing call that
             // has to refuse a plain file.
             const int fd = b.open("/sys/class/gpio/gpiochip0/label", O_RDONLY);
             return b.getdents64(fd, records, sizeof records);
         },
         {-1, ENOTDIR}},
        {"EISDIR: a folder opened for writing",
         "pi3",
         [](sim::Board& b) { return b.open("/sys/class/gpio", O_WRONLY); },
         {-1, EISDIR}},
        {"EISDIR: a folder opened read-write",
         "pi3",
         [](sim::Board& b) { return b.open("/dev", O_RDWR | O_DIRECTORY); },
         {-1, EISDIR}},
        {"EISDIR: a folder read",
         "pi3",
         [&records](sim::Board& b) {
             // Opening a folder for reading is allowed; the error comes with the read.
             const int fd = b.open("/dev", O_RDONLY);
             return b.read(fd, records, sizeof records);
         },
         {-1, EISDIR}},
        {"EBADF: a descriptor not open",
         "pi3",
         [&records](sim::Board& b) { return b.getdents64(9, records, sizeof records); },
         {-1, EBADF}},
        {"EINVAL: not even one record fits",
         "pi3",
         [&records](sim::Board& b) {
             const int fd = b.open("/dev", O_RDONLY | O_DIRECTORY);
             // The first record, ".", needs 24 bytes, so 23 is one short.
             return b.getdents64(fd, records, 23);
         },
         {-1, EINVAL}},
        {"a folder opened without O_DIRECTORY is listed",
         "pi3",
         [&records](sim::Board& b) {
             const int fd = b.open("/sys/class/gpio/", O_RDONLY);
             return b.getdents64(fd, records, sizeof records);
         },
         {176, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Board& b = use(board_of(c.words));
        EXPECT_EQ(answer(c.call(b)), c.answer);
    }
    // The log names the call and what it listed.
    sim::Board& b = use(board_of("pi3"));
    // A new board starts with an empty log, so no call of the cases above shows up. listed() reads
    // until it gets 0, which is why the log has a second getdents64 that returns nothing.
    EXPECT_EQ(listed(b, "/dev").size(), 6u);
    EXPECT_EQ(test::texts(b.log()),
              (Lines{
                  "open(\"/dev\", O_RDONLY|O_DIRECTORY) = 3",
                  "getdents64(3 </dev>, 4096) -> [\".\", \"..\", \"gpiochip0\", \"gpiochip1\", "
                  "\"spidev0.0\", \"i2c-1\"] = 176",
                  "getdents64(3 </dev>, 4096) -> [] = 0",
                  "close(3 </dev>) = 0",
              }));
}

} // namespace
