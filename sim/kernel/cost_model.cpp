// The cost models: which figure of the table each kind of call is charged.
#include "cost_model.h"

#include "kernel_call.h"

#include <iterator>

namespace sim {

namespace {

struct Named {
    const char* word;
    CostModel model;
};

constexpr Named models[] = {
    {"none", CostModel::none},
    {"pi3", CostModel::pi3},
};

} // namespace

const CallCosts& costs_of(CostModel model) {
    return model == CostModel::pi3 ? pi3_costs : no_costs;
}

uint64_t call_cost_ns(const CallCosts& costs, FileFamily family, Op op) {
    if (op == Op::usleep) {
        return costs.sleep_overshoot_ns;
    }
    // Every file is opened and closed alike; what lies between differs.
    if (family != FileFamily::none && op == Op::open) {
        return costs.file_open_ns;
    }
    if (family != FileFamily::none && op == Op::close) {
        return costs.file_close_ns;
    }
    switch (family) {
    case FileFamily::sysfs_gpio:
        return op == Op::read || op == Op::write ? costs.sysfs_access_ns : 0;
    case FileFamily::gpio_chardev:
        return op == Op::ioctl ? costs.gpio_request_ns : 0;
    case FileFamily::spidev:
        // A transfer, a setting, or a plain read or write: each a request
        // the SPI core carries out for the device.
        return costs.spi_request_ns;
    case FileFamily::i2c_dev: // no figure: the I2C bus is not clocked either
    case FileFamily::none:
        return 0;
    }
    return 0;
}

std::optional<CostModel> cost_model_named(const std::string& word) {
    for (const Named& named : models) {
        if (word == named.word) {
            return named.model;
        }
    }
    return std::nullopt;
}

std::string known_cost_models() {
    std::string out;
    const size_t count = std::size(models);
    for (size_t i = 0; i < count; i++) {
        out += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        out += models[i].word;
    }
    return out;
}

} // namespace sim
