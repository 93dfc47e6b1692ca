// SPDX-License-Identifier: MIT
// Opening the count file on a POSIX system as the kernel guards shared
// directories: the path walked name by name, descriptors by their names.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include "tests/unit/count_fixture.h"

namespace {

// A descriptor's name (/dev/fd/N, /dev/stdout) takes the count into what
// the descriptor has open, a pipe too, whose link names no path.
TEST(GuardedOpen, OpenDescriptorsByTheirNames) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    con_file_ptr f = posix_file::open("/dev/fd/" + std::to_string(p[1]));
    ASSERT_TRUE(f);
    const con_piece piece{"abc", 3};
    EXPECT_TRUE(f->write(std::span<const con_piece>(&piece, 1), 3));
    EXPECT_TRUE(f->close());
    ::close(p[1]);
    char buf[8] = {};
    EXPECT_EQ(::read(p[0], buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
    ::close(p[0]);
}

// In a sticky directory that everyone may write (/tmp), another user's link
// is not followed and another user's file is not opened, as the kernel's
// fs.protected_symlinks and fs.protected_regular would have it, whether they
// are set or not. The user's and the directory owner's are, and so are links
// and files elsewhere.
TEST(GuardedOpen, SharedDirectoriesAreGuardedAsTheKernelGuardsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give links and files to another user (lchown)";
    constexpr uid_t kOther = 65534;  // nobody
    scratch_dir dir;
    struct folder {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    const folder folders[] = {
        {"shared", 01777, 0},       // /tmp-like
        {"theirs", 01777, kOther},  // the same, owned by the other user
        {"open", 0777, 0},          // everyone may write, but not sticky
        {"sticky", 01755, 0},       // sticky, but only its owner may write
        {"private", 0755, 0},       // an ordinary directory
        {"targets", 0755, 0},       // where the links point
        {"targets/sub", 0755, 0},
    };
    for (const folder& f : folders) {
        const std::string d = dir.file(f.name);
        ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(d.c_str(), f.mode), 0);
        ASSERT_EQ(::chown(d.c_str(), f.owner, 0), 0);
    }
    struct entry {
        const char* at;
        const char* link;  // its target, relative to it; null: an ordinary file
        uid_t owner;
    };
    // clang-format off
    const entry entries[] = {
        {"targets/t1", nullptr, 0}, {"targets/t2", nullptr, 0}, {"targets/t3", nullptr, 0},
        {"targets/t4", nullptr, 0}, {"targets/t5", nullptr, 0}, {"targets/t6", nullptr, 0},
        {"shared/l1", "../targets/t1", kOther},
        {"shared/l2", "../targets/t2", 0},
        {"theirs/l3", "../targets/t3", kOther},
        {"open/l4", "../targets/t4", kOther},
        {"sticky/l5", "../targets/t5", kOther},
        {"private/l6", "../targets/t6", kOther},
        {"shared/f7", nullptr, kOther},
        {"shared/f8", nullptr, 0},
        {"theirs/f9", nullptr, kOther},
        {"private/f10", nullptr, kOther},
        {"shared/d11", "../targets/sub", kOther},
        {"private/l12", "../shared/l1", 0},
    };
    // clang-format on
    for (const entry& e : entries) {
        const std::string at = dir.file(e.at);
        if (e.link) {
            ASSERT_EQ(::symlink(e.link, at.c_str()), 0) << at;
        } else {
            std::ofstream(at) << "precious";
        }
        ASSERT_EQ(::lchown(at.c_str(), e.owner, 0), 0) << at;
    }
    struct guard_case {
        const char* what;
        const char* name;     // opened, under the scratch directory
        const char* watched;  // the file it reaches, emptied only when opened
        bool opened;
    };
    // clang-format off
    const guard_case cases[] = {
        {"another user's link in a shared directory", "shared/l1", "targets/t1", false},
        {"the user's own link there", "shared/l2", "targets/t2", true},
        {"the directory owner's link", "theirs/l3", "targets/t3", true},
        {"another user's link where everyone writes, not sticky", "open/l4", "targets/t4", true},
        {"another user's link where the sticky directory's owner alone writes", "sticky/l5", "targets/t5", true},
        {"another user's link elsewhere", "private/l6", "targets/t6", true},
        {"another user's file in a shared directory", "shared/f7", "shared/f7", false},
        {"the user's own file there", "shared/f8", "shared/f8", true},
        {"the directory owner's file", "theirs/f9", "theirs/f9", true},
        {"another user's file elsewhere", "private/f10", "private/f10", true},
        {"another user's link to a directory, on the way", "shared/d11/new", nullptr, false},
        {"the user's link to another user's link", "private/l12", "targets/t1", false},
        {"through .. back into the shared directory", "private/../shared/l1", "targets/t1", false},
        {"a new name in the shared directory", "shared/new", nullptr, true},
    };
    // clang-format on
    for (const guard_case& c : cases) {
        SCOPED_TRACE(c.what);
        con_file_ptr f = posix_file::open(dir.file(c.name));
        EXPECT_EQ(static_cast<bool>(f), c.opened);
        if (f) {
            EXPECT_TRUE(f->close());
        }
        if (c.watched) {
            EXPECT_EQ(read_file(dir.file(c.watched)), c.opened ? "" : "precious");
        }
    }
    // Nothing was made through the refused link to a directory.
    EXPECT_EQ(size_of(dir.file("targets/sub/new")), -1);
    EXPECT_EQ(size_of(dir.file("shared/new")), 0);
}

}  // namespace
