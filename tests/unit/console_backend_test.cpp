// SPDX-License-Identifier: MIT
// What the console hands its backend: the page and the cursor before every
// wait for a key, each change once per console call, the keys into the
// type-ahead queue in order; during long work, what is due.
#include "tests/unit/toolkit_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp866.h"
#include "console/keys.h"
#include "console/test_access.h"
#include "include/my.h"

namespace {

struct stop {};

// Notes every call; hands back one prepared batch per poll.
class recording_backend : public con_backend {
public:
    std::deque<std::vector<std::uint16_t>> batches;
    int changes = 0, presents = 0, polls = 0;
    std::uint8_t last_cell0 = 0;  // character of cell 0 at the last present
    con_cursor last_cursor;

    void present(con_page page, const con_cursor& cursor) override {
        ++presents;
        last_cell0 = page[0];
        last_cursor = cursor;
    }
    void changed(con_page, const con_cursor&) override { ++changes; }
    con_keys poll_keys(int) override {
        ++polls;
        if (batches.empty()) throw stop{};
        auto b = batches.front();
        batches.pop_front();
        return {b};
    }
    [[noreturn]] void exit(int) override { throw stop{}; }
    con_file_ptr open_file(const std::string&) override { return {}; }
    [[noreturn]] void interrupt() override { throw stop{}; }
};

struct installed {
    explicit installed(con_backend& b) {
        con_reset();
        con_set_backend(&b);
    }
    ~installed() { con_set_backend(nullptr); }
};

}  // namespace

TEST(ConsoleBackend, WritesThroughThePagePointerAreToldAtTheNextConsoleCall) {
    recording_backend b;
    installed in(b);
    far_ptr p = con_page_ptr();
    for (int i = 0; i < 100; ++i) p[i] = 'x';
    EXPECT_EQ(b.changes, 0);
    con_update();
    EXPECT_EQ(b.changes, 1);
    con_update();  // nothing new
    EXPECT_EQ(b.changes, 1);
    con_puts("many characters in one call");
    EXPECT_EQ(b.changes, 2);
    put_c(0, 0, 'A', 7);  // the toolkit's writer tells the console itself
    EXPECT_EQ(b.changes, 3);
}

TEST(ConsoleBackend, EveryWaitForAKeyShowsThePageAndTheCursorFirst) {
    recording_backend b;
    b.batches = {{key::for_char('a')}};
    installed in(b);
    put_c(0, 0, 'Q', 7);
    gotoxy(5, 3);
    HideCursor();
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(b.presents, 1);
    EXPECT_EQ(b.last_cell0, 'Q');
    EXPECT_EQ(b.last_cursor.x, 4);
    EXPECT_EQ(b.last_cursor.y, 2);
    EXPECT_FALSE(b.last_cursor.visible);
}

TEST(ConsoleBackend, KeysOfABatchQueueInOrderAndArePolledOnlyWhenTheQueueIsEmpty) {
    recording_backend b;
    b.batches = {{key::for_char('1'), key::for_char('2'), key::for_char('3')}, {key::enter}};
    installed in(b);
    EXPECT_EQ(getch(), '1');
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), '2');
    EXPECT_EQ(getch(), '3');
    EXPECT_EQ(b.polls, 1);
    EXPECT_EQ(con_key_read(), key::enter);
    EXPECT_EQ(b.polls, 2);
}

// With no backend in front the console shows nothing and has no files; a
// kbhit finds no key at once, and a wait for a key, which nothing could end,
// ends the program with status 1.
TEST(ConsoleBackend, WithNoBackendInFrontAKeyWaitEndsTheProgram) {
    con_reset();
    con_set_backend(nullptr);
    EXPECT_EQ(con_get_backend(), nullptr);
    con_puts("shown nowhere");
    con_show();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kbhit(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << "kbhit waited";
    std::string name;
    EXPECT_TRUE(con_file_name("x.txt", name));
    EXPECT_EQ(name, "x.txt");
    EXPECT_FALSE(con_open_file("x.txt")) << "a file was opened with nothing in front";
    EXPECT_EXIT(getch(), ::testing::ExitedWithCode(1), "");
}

namespace {

// A device whose size and picture change as a test says; notes what it is
// asked to show and how long each poll may wait.
class sized_backend : public recording_backend {
public:
    con_device now;
    con_language lang = con_language::english;
    std::vector<std::vector<std::string>> notices;
    std::vector<int> timeouts;

    con_device device() override { return now; }
    con_language language() override { return lang; }
    void show_lines(const std::vector<std::string>& lines) override { notices.push_back(lines); }
    con_keys poll_keys(int timeout_ms) override {
        timeouts.push_back(timeout_ms);
        return recording_backend::poll_keys(timeout_ms);
    }
};

}  // namespace

TEST(ConsoleBackend, ADeviceTooSmallShowsTheNoticeOncePerSizeAndPictureAndThePageOnceItFits) {
    sized_backend b;
    installed in(b);
    b.now = {40, 10, 0};
    con_show();
    con_show();  // the same device: the notice stands
    ASSERT_EQ(b.notices.size(), 1u);
    EXPECT_EQ(b.notices[0], con_small_notice(40, 10, con_language::english));
    EXPECT_EQ(b.presents, 0);
    b.now = {50, 12, 0};  // another small size: the notice anew, for it
    con_show();
    b.now.epoch = 1;  // the picture lost (a continue after a stop)
    con_show();
    ASSERT_EQ(b.notices.size(), 3u);
    EXPECT_EQ(b.notices[1], con_small_notice(50, 12, con_language::english));
    EXPECT_EQ(b.presents, 0);
    b.now = {80, 25, 2};
    con_show();
    EXPECT_EQ(b.presents, 1);
    b.now = {40, 10, 2};             // small again: the notice once more
    b.lang = con_language::russian;  // in the backend's language
    con_show();
    ASSERT_EQ(b.notices.size(), 4u);
    EXPECT_EQ(b.notices[3], con_small_notice(40, 10, con_language::russian));
}

// The notice in each language, in code page 866 (shown here as UTF-8): as
// many lines as the rows hold, each cut to the width; the Russian lines no
// wider than the English ones.
TEST(ConsoleBackend, TheSmallDeviceNoticeInEachLanguageCutToTheDevice) {
    using lines = std::vector<std::string>;
    auto utf8 = [](const lines& cp866_lines) {
        lines out;
        for (const std::string& l : cp866_lines) {
            std::string u;
            for (unsigned char c : l) {
                char b[4];
                u.append(b, static_cast<std::size_t>(cp866::put_utf8(cp866::to_unicode[c], b)));
            }
            out.push_back(u);
        }
        return out;
    };
    const auto en = con_language::english, ru = con_language::russian;
    struct notice_case {
        con_language lang;
        int cols, rows;
        lines want;
    } cases[] = {
        {en, 79, 25, {"Terminal too small:", "79x25, needs 80x25.", "Please enlarge it."}},
        {ru, 79, 25, {"Терминал мал:", "79x25, нужно 80x25.", "Увеличьте его."}},
        {en, 120, 3, {"Terminal too small:", "120x3, needs 80x25.", "Please enlarge it."}},
        {ru, 120, 3, {"Терминал мал:", "120x3, нужно 80x25.", "Увеличьте его."}},
        {en, 14, 2, {"Terminal too s", "14x2, needs 80"}},
        {ru, 14, 2, {"Терминал мал:", "14x2, нужно 80"}},
        {ru, 13, 3, {"Терминал мал:", "13x3, нужно 8", "Увеличьте его"}},
        {en, 5, 1, {"Termi"}},
        {ru, 5, 1, {"Терми"}},
        {ru, 1, 4, {"Т", "1", "У"}},
        {en, 0, 2, {"", ""}},
        {ru, 40, 0, {}},
        {ru, -1, -1, {}},
    };
    for (const notice_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) +
                     (c.lang == ru ? " Russian" : " English"));
        EXPECT_EQ(utf8(con_small_notice(c.cols, c.rows, c.lang)), c.want);
    }
    for (int cols : {80 - 1, 100, 1000}) {
        lines e = con_small_notice(cols, 25, en), r = con_small_notice(cols, 25, ru);
        ASSERT_EQ(e.size(), r.size());
        for (std::size_t i = 0; i < e.size(); ++i) EXPECT_LE(r[i].size(), e[i].size()) << i;
    }
}

TEST(ConsoleBackend, AKeyWaitWaitsForeverAndAKbhitPollWaitsATenthOfASecond) {
    sized_backend b;
    b.batches = {{}, {key::for_char('a')}, {}};
    installed in(b);
    EXPECT_EQ(getch(), 'a');  // a poll that brought nothing is polled again
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(b.timeouts, (std::vector<int>{-1, -1, 100}));
}

namespace {

struct interrupted {};

// A backend for long work: hands back what was typed meanwhile (or nothing)
// without waiting, says whether it was typed in sight of the page, and whose
// device changes when the test says so.
class busy_backend : public con_backend {
public:
    std::deque<std::vector<std::uint16_t>> batches;
    bool shown = true;  // the next batch was typed with the page in sight
    con_device dev;
    int presents = 0, polls = 0;

    con_device device() override { return dev; }
    void present(con_page, const con_cursor&) override { ++presents; }
    con_keys poll_keys(int timeout_ms) override {
        ++polls;
        EXPECT_EQ(timeout_ms, 0) << "long work must never wait for keys";
        if (batches.empty()) return {};
        auto b = batches.front();
        batches.pop_front();
        return {b, shown};
    }
    con_file_ptr open_file(const std::string&) override { return {}; }
    [[noreturn]] void exit(int) override { throw stop{}; }
    [[noreturn]] void interrupt() override { throw interrupted{}; }
};

}  // namespace

// The test's clock for the showing rhythm: it moves only when told.
std::chrono::steady_clock::time_point g_test_now;
std::chrono::steady_clock::time_point test_now() { return g_test_now; }

struct stepped_clock {
    stepped_clock() {
        g_test_now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        con_set_clock_for_tests(test_now);
    }
    ~stepped_clock() { con_set_clock_for_tests(nullptr); }
    void advance(int ms) { g_test_now += std::chrono::milliseconds(ms); }
};

// A change made during long work is shown at once by the console call that
// made it, or later by the work's next call, once the last showing is 30 ms
// old and not before; con_busy_wait_ms says exactly how long the work may
// wait until then. Checked on a clock the test steps, to the millisecond.
TEST(ConsoleBusy, AChangeNotShownYetIsShownOnceItIsDue) {
    for (int after : {0, 1, 10, 29, 30, 31, 45}) {
        SCOPED_TRACE("a change " + std::to_string(after) + " ms after a showing");
        stepped_clock clock;
        busy_backend b;
        installed in(b);
        con_show();
        int presents = b.presents;
        clock.advance(after);
        put_c(0, 0, 'A', 7);
        if (after >= con_busy_every_ms) {
            EXPECT_EQ(b.presents, presents + 1) << "a change when due is shown by the call that made it";
            EXPECT_EQ(con_busy_wait_ms(), -1) << "nothing waits to be shown";
            continue;
        }
        EXPECT_EQ(b.presents, presents) << "shown before it was due";
        EXPECT_EQ(con_busy_wait_ms(), con_busy_every_ms - after);
        clock.advance(con_busy_every_ms - after - 1);
        con_busy();
        EXPECT_EQ(b.presents, presents) << "shown a millisecond early";
        EXPECT_EQ(con_busy_wait_ms(), 1);
        clock.advance(1);
        EXPECT_EQ(con_busy_wait_ms(), 0);
        con_busy();
        EXPECT_EQ(b.presents, presents + 1) << "not shown when due";
        EXPECT_EQ(con_busy_wait_ms(), -1) << "nothing waits to be shown";
        clock.advance(1000);
        con_busy();
        EXPECT_EQ(b.presents, presents + 1) << "shown again with nothing new";
    }
}

// A device that lost its picture (a resize, a return from a stop) gets the
// page at the work's next call, without the 30 ms.
TEST(ConsoleBusy, AChangedDeviceIsShownAtOnce) {
    busy_backend b;
    installed in(b);
    con_show();
    int presents = b.presents;
    ++b.dev.epoch;
    con_busy();
    EXPECT_EQ(b.presents, presents + 1);
}

// Keys typed during the work wait in the queue for the next prompt; those
// typed blind are thrown away; Ctrl+C or Ctrl+Break among either ends the
// program at once.
TEST(ConsoleBusy, KeysTypedMeanwhileQueueBlindOnesGoBreakKeysEnd) {
    {
        busy_backend b;
        installed in(b);
        b.batches = {{key::down, key::for_char('x')}};
        con_busy();
        b.shown = false;
        b.batches = {{key::up}};
        con_busy();
        ASSERT_EQ(con().keys.size(), 2u);
        EXPECT_EQ(con().keys[0], key::down);
        EXPECT_EQ(con().keys[1], key::for_char('x'));
    }
    struct brk {
        const char* what;
        std::uint16_t k;
        bool shown;
    };
    for (const brk& c : {brk{"Ctrl+C", key::for_char(0x03), true}, brk{"Ctrl+Break", 0x0000, true},
                         brk{"Ctrl+C typed blind", key::for_char(0x03), false}}) {
        SCOPED_TRACE(c.what);
        busy_backend b;
        installed in(b);
        b.shown = c.shown;
        b.batches = {{key::for_char('a'), c.k}};
        EXPECT_THROW(con_busy(), interrupted);
    }
}
