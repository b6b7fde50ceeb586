/*
 * Chooses the seed for a randomised test from the environment or from the random device, and
 * announces it so that a failing run can be repeated.
 */
#include "TestSeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>

namespace {
const char SEED_VARIABLE[] = "PELLIWEND_TEST_SEED";
}

std::optional<unsigned> ParseSeed(const std::string& Text) {
    // Ten digits are enough for 4294967295, and even 9999999999 fits Value, so the loop cannot
    // overflow. 4294967296 passes the loop and is turned down by the range check after it.
    if (Text.empty() || Text.size() > 10) return std::nullopt;
    unsigned long long Value = 0;
    for (const char c : Text) {
        if (c < '0' || c > '9') return std::nullopt;
        Value = Value * 10 + unsigned(c - '0');
    }
    if (Value > std::numeric_limits<unsigned>::max()) return std::nullopt;
    return unsigned(Value);
}

unsigned TestSeed() {
    const char* Given = std::getenv(SEED_VARIABLE);
    std::optional<unsigned> Seed;
    if (Given && *Given) {
        Seed = ParseSeed(Given);
        if (!Seed) ADD_FAILURE() << SEED_VARIABLE << "=" << Given << " is not a seed";
    }
    if (!Seed) Seed = std::random_device{}();
    std::cout << "seed " << *Seed << " (" << SEED_VARIABLE << "=" << *Seed << " replays this run)"
              << std::endl;
    testing::Test::RecordProperty("seed", std::to_string(*Seed));
    return *Seed;
}
