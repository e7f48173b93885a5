#pragma once

#include <QString>

namespace kolven::models {

// The delay of one proxy as proxy lists sort and show it.
struct DelayState {
    qint64 delay = 0; // > 0 measured, 0 untested, -1 timed out, other negatives failed
    bool group = false;

    // Negative: this one first. Measured (fastest first), untested, time-outs, other failures
    // (most negative first); at equal delays a group leads.
    [[nodiscard]] int compareTo(const DelayState& other) const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const DelayState&, const DelayState&) = default;
};

} // namespace kolven::models
