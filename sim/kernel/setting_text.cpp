// Strict reading of setting values.
#include "setting_text.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only, at least one, and at most `high`: checked digit by digit
// so that no value can wrap, whatever the width of long on the target.
std::optional<uint64_t> digits_up_to(const std::string& text, uint64_t high) {
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // A digit above a one-digit bound would wrap high - digit round.
        if (digit > high || value > (high - digit) / 10) {
            return std::nullopt;
        }
        // The test above keeps the new value at or below high. With high 255 and 25 read so far, a
        // 5 passes, since (255 - 5) / 10 is 25; a 6 gives 24 and the text is refused.
        value = value * 10 + digit;
    }
    return value;
}

// After pass i, row[j] holds the fewest edits that turn the first i letters of a into the first j
// letters of b.
size_t edits_between(const std::string& a, const std::string& b) {
    // One row of the edit-distance table at a time.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); i++) {
        // Keeps the previous row's entry for j - 1, which row[j - 1] has already lost to the new
        // row.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<uint64_t> whole_number(const std::string& text, uint64_t low, uint64_t high) {
    const std::optional<uint64_t> value = digits_up_to(text, high);
    if (!value || *value < low) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint64_t> milliseconds_ns(const std::string& text, uint64_t high_ms) {
    constexpr size_t max_fraction_digits = 6; // nanoseconds
    const size_t point = text.find('.');
    // Without a point, substr takes the whole text. Digits must stand before a point, so ".5" is
    // refused.
    const std::optional<uint64_t> ms = digits_up_to(text.substr(0, point), high_ms);
    if (!ms) {
        return std::nullopt;
    }
    uint64_t fraction_ns = 0;
    if (point != std::string::npos) {
        const std::string fraction = text.substr(point + 1);
        if (fraction.empty() || fraction.size() > max_fraction_digits) {
            return std::nullopt;
        }
        // Padding on the right gives each digit its place: "1.5" becomes 500000 ns after the
        // point, 1500000 in all. Unpadded, the 5 would count as 5 ns.
        const std::string padded =
            fraction + std::string(max_fraction_digits - fraction.size(), '0');
        const std::optional<uint64_t> ns = digits_up_to(padded, 999999);
        // At the upper bound only a zero fraction still fits: with high_ms 10, "10.000" passes and
        // "10.000001" does not.
        if (!ns || (*ms == high_ms && *ns != 0)) {
            return std::nullopt;
        }
        fraction_ns = *ns;
    }
    return *ms * 1000000 + fraction_ns;
}

std::string closest_word(const std::string& word, const std::vector<std::string>& words,
                         size_t max_edits) {
    std::string best;
    // One above the limit, so the strict comparison below also enforces max_edits. Of equally
    // close words the first stays.
    size_t best_edits = max_edits + 1;
    for (const std::string& candidate : words) {
        const size_t edits = edits_between(word, candidate);
        if (edits < best_edits) {
            best = candidate;
            best_edits = edits;
        }
    }
    return best;
}

std::vector<std::string> nearest_words(const std::string& word,
                                       const std::vector<std::string>& words, size_t max_edits) {
    // How far apart the letters of two words of one length are, in all.
    const auto letter_distance = [&word](const std::string& other) {
        // Indexes other by the length of word, so it may be called only for words of that same
        // length.
        int sum = 0;
        for (size_t i = 0; i < word.size(); i++) {
            sum += std::abs(static_cast<unsigned char>(word[i]) -
                            static_cast<unsigned char>(other[i]));
        }
        return sum;
    };
    std::vector<std::string> nearest;
    size_t least = max_edits + 1;
    for (const std::string& candidate : words) {
        const size_t edits = edits_between(word, candidate);
        if (edits < least) {
            least = edits;
            nearest.clear();
        }
        // least starts at max_edits + 1, so a word exactly that far away equals it; the second
        // test keeps such words out.
        if (edits == least && edits <= max_edits) {
            nearest.push_back(candidate);
        }
    }
    // A single word of another length turns the letter comparison off for the whole list. An empty
    // list counts as same length, so the size test below must guard nearest[0].
    const bool same_length =
        std::all_of(nearest.begin(), nearest.end(),
                    [&word](const std::string& n) { return n.size() == word.size(); });
    if (nearest.size() > 1 && same_length) {
        int closest = letter_distance(nearest[0]);
        for (const std::string& n : nearest) {
            closest = std::min(closest, letter_distance(n));
        }
        nearest.erase(
            std::remove_if(nearest.begin(), nearest.end(),
                           [&](const std::string& n) { return letter_distance(n) != closest; }),
            nearest.end());
    }
    return nearest;
}

} // namespace sim
