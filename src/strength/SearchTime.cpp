// SPDX-License-Identifier: GPL-3.0-or-later
#include "strength/SearchTime.h"

#include <cmath>
#include <cstdio>

namespace zelmarin::strength {

namespace {

struct Unit {
    double seconds;
    const char* one;
    const char* many;
};

// Whole numbers below ten ("about 4 hours"), two significant figures from there on
// ("about 71 days", "about 55,000 years"): the rates themselves are known to about that.
double rounded(double value)
{
    // Below 9.5 the value is rounded to a whole number. From 9.5 on, it would round to 10 or more,
    // which takes two figures.
    if (value < 9.5)
        return std::round(value);
    // The scale is 10^(digits − 2): 71.4 gives scale 1, so 71. 54,321 gives scale 1000, so 54,000.
    const double scale = std::pow(10.0, std::floor(std::log10(value)) - 1);
    return std::round(value / scale) * scale;
}

std::string grouped(double whole)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    std::string text = digits;
    // A comma is inserted every three digits from the right: "55000" gets one at index 2, giving
    // "55,000". The condition at > 0 keeps a comma from coming first.
    for (auto at = static_cast<std::ptrdiff_t>(text.size()) - 3; at > 0; at -= 3)
        text.insert(static_cast<std::size_t>(at), 1, ',');
    return text;
}

std::string about(double value, const char* one, const char* many)
{
    const double shown = rounded(value);
    // The singular is used only when the rounded value is exactly 1.
    return "about " + grouped(shown) + " " + (shown == 1 ? one : many);
}

} // namespace

double searchSeconds(double bits, double guessesPerSecond)
{
    // For 40 bits at 16 million a second: 2^40 / 1.6e7 ≈ 68,700 s, shown as "about 19 hours".
    return std::exp2(bits) / guessesPerSecond;
}

std::string durationText(double seconds)
{
    // Written as !(seconds >= 1) so that a NaN also reads as under a second.
    if (!(seconds >= 1))
        return "under a second";
    constexpr Unit kUnits[] = {
        {1, "second", "seconds"}, {60, "minute", "minutes"}, {3600, "hour", "hours"}, {86400, "day", "days"}};
    if (seconds < kSecondsPerYear) {
        const Unit* unit = &kUnits[0];
        // The largest unit not above the value is chosen: 5000 s picks hours.
        for (const Unit& candidate : kUnits)
            if (seconds >= candidate.seconds)
                unit = &candidate;
        // 59.7 seconds reads better as a minute than as "60 seconds".
        const double next = unit == &kUnits[3] ? kSecondsPerYear : (unit + 1)->seconds;
        // When rounding carries into the next unit, that unit is used: 86,000 s is 23.9 hours,
        // which rounds to 24 hours, and so reads "about 1 day".
        if (rounded(seconds / unit->seconds) * unit->seconds >= next)
            return next == kSecondsPerYear ? "about 1 year" : about(1, (unit + 1)->one, (unit + 1)->many);
        return about(seconds / unit->seconds, unit->one, unit->many);
    }
    // Years are rounded before the million check: 999,600 rounds to 1,000,000 and reads "about 1
    // million years".
    const double years = rounded(seconds / kSecondsPerYear);
    if (years < 1e6)
        return about(years, "year", "years");
    constexpr struct {
        double size;
        const char* name;
    } kLarge[] = {{1e6, "million"}, {1e9, "billion"}, {1e12, "trillion"}};
    for (const auto& large : kLarge)
        if (rounded(years / large.size) < 1000)
            return about(years / large.size, large.name, large.name) + " years";
    // Past 999 trillion only the power of ten is given: 3.2e15 years gives "about 10^15 years".
    return "about 10^" + std::to_string(static_cast<long>(std::floor(std::log10(years)))) + " years";
}

bool isWeak(double bits)
{
    // Weak means under a year at 16 million guesses a second, that is 2^bits below about 5.05e14,
    // or fewer than about 48.8 bits.
    return searchSeconds(bits, kGraphicsCardGuessesPerSecond) < kSecondsPerYear;
}

std::string graphicsCardSentence(double bits)
{
    return "a graphics card finds this in " + durationText(searchSeconds(bits, kGraphicsCardGuessesPerSecond));
}

} // namespace zelmarin::strength
