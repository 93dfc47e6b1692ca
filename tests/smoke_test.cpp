/*
 * Runs gub_isp once on scripted keys, prints the screens for reading by eye and checks only the
 * exit status.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/keys.h"
#include "console/test_backend.h"
#include "gub_isp.h"

TEST(Smoke, WholeRunPrintsScreens) {
    std::string name = "smoke.txt";
    test_backend b;
    // Down moves the repeat menu from ДА to НЕТ, so the last Enter ends the run.
    b.key('x').type(name.c_str()).enter().type("5").enter().key('k').key(key::down).enter();
    auto r = con_test_run(b, gub_isp);
    for (auto& s : b.waits) {
        for (int y = 0; y < 25; ++y) std::printf("%s\n", s.row(y).c_str());
        std::printf("----\n");
    }
    auto s = con_snap();
    for (int y = 0; y < 25; ++y) std::printf("%s\n", s.row(y).c_str());
    EXPECT_EQ(r.status, 0);
}
