// The seed of a randomised test. PELLIWEND_TEST_SEED=<number> replays a run; without it each run
// draws a fresh seed. Either way the seed is printed and recorded with the test's result.
#pragma once

#include <optional>
#include <string>

// The value of PELLIWEND_TEST_SEED, or a fresh seed when it is unset or empty. A value that is not
// a number fails the test and gives a fresh seed.
unsigned TestSeed();

// A seed written as a decimal number from 0 to 4294967295, or nothing.
std::optional<unsigned> ParseSeed(const std::string& Text);
