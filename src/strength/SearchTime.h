// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zelmarin::strength {

// Passwords tried a second against a captured message, one guess being one key setup and one
// block to decipher. The window and zelmarin-cli both speak from these; the README shows where
// they come from.
// One processor core: the core benchmark's setkey row (Intel Xeon, 2026-12-13).
inline constexpr double kCoreGuessesPerSecond = 34'000;
// One NVIDIA GeForce RTX 4090: a published hashcat bcrypt figure converted to our key setup,
// 241,800 × 34,057 / 522 ≈ 16 million.
inline constexpr double kGraphicsCardGuessesPerSecond = 16'000'000;

inline constexpr double kSecondsPerYear = 365.25 * 24 * 60 * 60;

// Seconds for a whole search of 2^bits passwords at that rate.
double searchSeconds(double bits, double guessesPerSecond);

// A duration for a sentence: "under a second", "about 3 hours", "about 55,000 years",
// "about 2 million years", "about 10^21 years". Below ten, whole units; above, two figures.
std::string durationText(double seconds);

// A password one graphics card searches through within a year.
bool isWeak(double bits);

// "a graphics card finds this in about 3 hours".
std::string graphicsCardSentence(double bits);

} // namespace zelmarin::strength
