/*
 * Orders delay results for sorting: first by class, then by smaller delay, then with group set
 * before unset.
 */
#include "models/delay_state.h"

#include "models/record_text.h"

namespace kolven::models {

namespace {

int delayClass(qint64 delay)
{
    if (delay > 0)
        return 0;
    if (delay == 0)
        return 1;
    if (delay == -1)
        return 2;
    return 3;
}

} // namespace

int DelayState::compareTo(const DelayState& other) const
{
    // For example, 80, 200, 0, -1, -7, -5 is in ascending order; comparing the bare numbers would
    // put the negatives first.
    const int a = delayClass(delay);
    const int b = delayClass(other.delay);
    if (a != b)
        return a < b ? -1 : 1;
    if (delay != other.delay)
        return delay < other.delay ? -1 : 1;
    if (group != other.group)
        return group ? -1 : 1;
    return 0;
}

QString DelayState::toString() const { return text::Record("DelayState").add("delay", delay).add("group", group).str(); }

} // namespace kolven::models
