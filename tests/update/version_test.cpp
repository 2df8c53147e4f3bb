/*
 * Tests parse_version, which splits a version at each dot into unsigned 32-bit parts, and
 * is_newer_version, which compares two such lists position by position, plus the built-in version
 * constant.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/version.h"

namespace up = qm::update;

TEST(ParseVersion, SplitsAtEveryDotAndReadsEachPart) {
    struct Case {
        std::string text;
        std::vector<uint32_t> parts;
    };
    // A part counts only when it is an optional single '+' then ASCII digits fitting in 32 bits;
    // any other part, including an empty one, reads as 0, so "6-beta" and "2 " each give 0.
    const Case cases[] = {
        {"0.6.6", {0, 6, 6}},
        {"", {0}},
        {"1..2", {1, 0, 2}},
        {".", {0, 0}},
        {"0.6.6-beta", {0, 6, 0}},
        {"v0.7.0", {0, 7, 0}},
        {"+1.0.0", {1, 0, 0}},
        {"++1", {0}},
        {"+", {0}},
        {"-1.2", {0, 2}},
        {" 1.2", {0, 2}},
        {"1.2 ", {1, 0}},
        {"4294967295.4294967296", {4294967295u, 0}},
        {"99999999999999999999", {0}},
        {"007.010", {7, 10}},
        {"1.\xd9\xa3", {1, 0}},  // a digit of another script is not a decimal digit here
    };
    for (const auto& c : cases) EXPECT_EQ(up::parse_version(c.text), c.parts) << '"' << c.text << '"';
}

TEST(IsNewerVersion, ComparesNumbersPositionByPosition) {
    struct Case {
        std::string candidate;
        std::string current;
        bool newer;
    };
    // Missing positions count as zero, so "1.0" equals "1.0.0" and "0.6.6.0.0" is not newer; equal
    // is never newer.
    const Case cases[] = {
        {"0.6.10", "0.6.6", true},
        {"0.6.9", "0.6.10", false},
        {"0.7", "0.6.6", true},
        {"0.6.6.1", "0.6.6", true},
        {"0.6.6", "0.6.6", false},
        {"0.6.6-beta", "0.6.6", false},
        {"v0.7.0", "0.6.6", true},
        {"+1.0.0", "0.6.6", true},
        {"1.0", "1.0.0", false},
        {"1.0.0", "1.0", false},
        {"", "0.6.6", false},
        {"0.6.5", "0.6.6", false},
        {"0.6.6.0.0", "0.6.6", false},
        {"1", "0.99.99", true},
        {"0.6.6", "0.6.6.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(up::is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST(AppVersion, IsTheBuiltInVersion) {
    EXPECT_EQ(up::APP_VERSION, "0.6.6");
    EXPECT_TRUE(up::is_newer_version("0.6.7", up::APP_VERSION));
    EXPECT_FALSE(up::is_newer_version("0.6.6", up::APP_VERSION));
}
