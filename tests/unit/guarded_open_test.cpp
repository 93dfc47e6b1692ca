// SPDX-License-Identifier: MIT
// Opening the count file on a POSIX system as the kernel guards shared
// directories: the path walked name by name, descriptors by their names.
#include "tests/unit/toolkit_fixture.h"  // first: it keeps POSIX pause() out of the way of my.h

#include "tests/unit/count_fixture.h"

#include <poll.h>
#include <sys/wait.h>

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

// A path through a loop of links, or through more links than the system
// follows (40), is refused at once with ELOOP, as the system refuses it; it
// never keeps the walk going. Each open runs in a child, so that a walk that
// never ends fails the case instead of hanging the tests.
TEST(GuardedOpen, LoopsOfLinksAndTooManyLinksAreRefusedAtOnce) {
    scratch_dir dir;
    auto link = [&](const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), dir.file(at).c_str()), 0) << at;
    };
    link("self", "self");
    link("pong", "ping");
    link("ping", "pong");
    link("d2", "d1");
    link("d1", "d2");
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    link("real", "r1");
    link("r1", "r2");
    std::ofstream(dir.file("c0")) << "precious";
    for (int i = 1; i <= 41; ++i) link("c" + std::to_string(i - 1), "c" + std::to_string(i));
    struct loop_case {
        const char* what;
        const char* name;
        int err;  // 0: opened
    };
    // clang-format off
    const loop_case cases[] = {
        {"a link to itself", "self", ELOOP},
        {"two links to each other", "ping", ELOOP},
        {"a loop of directory links on the way", "d1/new", ELOOP},
        {"a loop met after a directory", "real/../d2/x/y", ELOOP},
        {"a link to itself inside a loop's name", "self/new", ELOOP},
        {"41 links in a chain, one more than the system follows", "c41", ELOOP},
        {"40 links in a chain, as many as the system follows", "c40", 0},
        {"a link to a link to a directory", "r2/new", 0},
    };
    // clang-format on
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.what);
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        const std::string path = dir.file(c.name);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(p[0]);
            int fd = posix_file::system_open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
            int answer = fd >= 0 ? 0 : errno;
            ssize_t w = ::write(p[1], &answer, sizeof answer);
            ::_exit(w == sizeof answer ? 0 : 1);
        }
        ::close(p[1]);
        pollfd pf{p[0], POLLIN, 0};
        int ready = ::poll(&pf, 1, 30000);  // generous: the walk itself takes microseconds
        int answer = -1;
        bool answered = ready == 1 && ::read(p[0], &answer, sizeof answer) == sizeof answer;
        if (!answered) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(p[0]);
        ASSERT_TRUE(answered) << "the walk did not end";
        EXPECT_EQ(answer, c.err) << std::strerror(answer);
    }
    EXPECT_EQ(read_file(dir.file("c0")), "precious");  // opened, never emptied
    EXPECT_EQ(size_of(dir.file("real/new")), 0);
}

}  // namespace
