// SPDX-License-Identifier: MIT
// The count file on a POSIX system: the program's own terminal is never one.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include "tests/unit/count_fixture.h"

namespace {

// The program's own terminal is no count file, under whichever name: the
// count would be written over the picture. Another terminal is a device like
// any other.
TEST(PosixFile, TheProgramsOwnTerminalIsRefused) {
    support::pty own, other;
    ASSERT_GE(own.slave, 0);
    ASSERT_GE(other.slave, 0);
    scratch_dir dir;
    const std::string own_name = ptsname(own.master), other_name = ptsname(other.master);
    const std::string link = dir.file("tty-link");
    ASSERT_EQ(::symlink(own_name.c_str(), link.c_str()), 0);
    posix_file::options how;
    how.terminal[0] = own.slave;
    for (const std::string& name : {own_name, link, "/dev/fd/" + std::to_string(own.slave)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(posix_file::open(name, how));
    }
    EXPECT_EQ(own.written(20), "");
    con_file_ptr f = posix_file::open(other_name, how);
    ASSERT_TRUE(f);
    const con_piece piece{"abc", 3};
    EXPECT_TRUE(f->write(std::span<const con_piece>(&piece, 1), 3));
    EXPECT_TRUE(f->close());
    EXPECT_EQ(other.written(), "abc");
}

}  // namespace
