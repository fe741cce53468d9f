// The text of the emulator's settings, read strictly and the same way on
// every architecture: whole numbers are plain decimal digits (no sign, no
// blanks, no 0x, no exponent) checked against their range without ever
// passing through a type that could wrap, and a time in milliseconds may
// carry a decimal fraction down to the nanosecond.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A whole number in [low, high] written as decimal digits only, or
// nothing.
std::optional<uint64_t> whole_number(const std::string& text, uint64_t low, uint64_t high);

// A time of at most `high_ms` milliseconds, written as digits with
// optionally a point and one to six more digits, in nanoseconds; or
// nothing.
std::optional<uint64_t> milliseconds_ns(const std::string& text, uint64_t high_ms);

// The word of `words` closest to `word` in edits (insert, delete or
// change one letter), when at most `max_edits` away; else empty.
std::string closest_word(const std::string& word, const std::vector<std::string>& words,
                         size_t max_edits = 2);

// The words of `words` fewest edits away from `word`, when at most
// `max_edits`, in their order. Of words as long as `word` the nearest
// count first: those whose changed letters lie closest to the ones typed
// ("pi6" is nearer "pi5" than "pi3"). Empty when none is near.
std::vector<std::string> nearest_words(const std::string& word,
                                       const std::vector<std::string>& words, size_t max_edits);

} // namespace sim
