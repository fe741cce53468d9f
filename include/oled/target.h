// A draw target: what receives the panel's bytes, a command byte or a data
// byte (a parameter or half a pixel) at a time. The panel itself is one
// (the bytes go down its link), and so is its frame in memory (the bytes
// that open windows and write pixels are kept there, with the controller's
// own rules). Canvas draws on either.
#pragma once

#include <cstdint>

namespace oled {

class Target {
  public:
    virtual void command(uint8_t byte) = 0;
    virtual void data(uint8_t byte) = 0;

  protected:
    Target() = default;
    Target(const Target&) = default;
    Target& operator=(const Target&) = default;
    ~Target() = default;
};

} // namespace oled
