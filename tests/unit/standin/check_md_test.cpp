// SPDX-License-Identifier: MIT
// Check_MD against a stand-in for the DOS multiplex interrupt, linked in
// place of the console's own (this file makes a test program of its own for
// that reason): the request it makes and how the answer comes back.
#include "include/my.h"  // first: it keeps POSIX pause() out of the way

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/dos/multiplex.h"

namespace {
std::vector<std::uint16_t> g_requests;
std::uint16_t g_answer = 0;
}  // namespace

std::uint16_t dos_multiplex(std::uint16_t ax) {
    g_requests.push_back(ax);
    return g_answer;
}

TEST(CheckMd, AsksForTheWindowsHostAndReturnsAlSigned) {
    struct {
        std::uint16_t ax_back;
        int result;
    } table[] = {
        {0x1600, 0},   {0x1680, -128}, {0x0003, 3},
        {0x167F, 127}, {0x16FF, -1},   {0xAB80, -128},  // AH plays no part
    };
    for (const auto& t : table) {
        SCOPED_TRACE(testing::Message() << std::hex << "AX back " << t.ax_back);
        g_requests.clear();
        g_answer = t.ax_back;
        EXPECT_EQ(Check_MD(), t.result);
        EXPECT_EQ(g_requests, std::vector<std::uint16_t>{0x1600});
    }
}
