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

    // Another device node of the same terminal (a console or serial line
    // under a second /dev) is the same terminal, known by its device number:
    // a node of its own, not a name that leads to the first. A pseudo-
    // terminal opens only through its own node, so /dev/null stands in.
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(null_fd, &st), 0);
    const std::string node = dir.file("second-node");
    if (::mknod(node.c_str(), S_IFCHR | 0600, st.st_rdev) != 0) {
        ::close(null_fd);
        GTEST_SKIP() << "a second device node needs CAP_MKNOD: " << std::strerror(errno);
    }
    how.terminal[1] = null_fd;
    EXPECT_FALSE(posix_file::open(node, how)) << "a second node of the terminal was opened";
    how.terminal[1] = -1;
    con_file_ptr g = posix_file::open(node, how);
    EXPECT_TRUE(g) << "the node opens where it is not the terminal";
    if (g) g->close();
    ::close(null_fd);
}

}  // namespace
