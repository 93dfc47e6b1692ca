// SPDX-License-Identifier: MIT
// Pastes into the built gub_isp on a real terminal (tmux pastes between the
// marks of bracketed paste once the program has turned it on): a paste types
// no more than its first line, never presses Enter, is thrown away whole by
// the flushes of the welcome, and leaves nothing for the shell after the
// program.
#include <chrono>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/harness/dialogue.h"

namespace {

using namespace e2e;
using namespace e2e::dialogue;

// About 1 MB of lines that would name files, count and answer prompts if
// they were typed: more than the terminal's input queue holds (about 300 KB
// here), so that the terminal is still sending when the program has seen the
// first of it.
std::string lines_of_text() {
    std::string t;
    for (int i = 0; t.size() < 1'000'000; ++i)
        t += "pasted" + std::to_string(i) + "\n7\nx\n\necho pasted line " + std::to_string(i) + " >leak\n";
    return t;
}

// The program, then a reader of whatever reaches the terminal within a
// second after it (as the shell would read it): its status in `status`,
// that input in `leftover`, both in the program's directory.
class AfterTheProgram {
public:
    program p{{},
              "sh -c " + session::quote(session::quote(kProgram) +
                                        "; echo $? >status; stty -icanon min 0 time 10; exec cat >leftover")};

    // After the create error of the empty name and the key there: status 1,
    // no file made and nothing left for the shell.
    void expect_ended_at_the_create_error() const {
        ASSERT_TRUE(p.s.wait_exit(30s)) << "the program and the reader after it did not end\n"
                                        << p.s.capture().dump();
        EXPECT_EQ(file_bytes(p.file("status")), "1\n");
        std::set<std::string> made = p.names();
        made.erase("status");
        made.erase("leftover");
        EXPECT_EQ(made, std::set<std::string>{});
        EXPECT_EQ(file_bytes(p.file("leftover")), "");
    }
};

view create_error() { return view_of(screens::name_field("").cursor(0, 0, false).print(kCreateError)); }

// Types a letter after a paste at the welcome until the name field shows it:
// the welcome's flush throws away what has come while it runs, and a letter
// typed right after the paste may come that soon.
bool letter_after_the_paste(const program& p) {
    for (int i = 0; i < 10; ++i) {
        p.s.type("b");
        if (p.s.wait_for([](const screen& sc) { return matches(name_screen("b"), sc); }, 1s)) return true;
    }
    return p.shows(name_screen("b"), "the letter typed after the paste alone");
}

// At the welcome its first letter is the key that goes on, and the welcome's
// flush throws away the rest of it, also what arrives after the flush.
TEST(Paste, LargeAtTheWelcomeIsThrownAwayWhole) {
    SKIP_WITHOUT_TMUX();
    AfterTheProgram run;
    const program& p = run.p;
    ASSERT_TRUE(p.shows(welcome(), "the welcome"));
    p.s.paste(lines_of_text());
    ASSERT_TRUE(letter_after_the_paste(p));
    p.s.keys({"BSpace"});
    ASSERT_TRUE(p.shows(name_screen(""), "the name field empty again"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(create_error(), "the create error of the empty name"));
    p.s.keys({"x"});
    run.expect_ended_at_the_create_error();
}

// Where its first letter ends the program, the rest of it is not left for
// the shell.
TEST(Paste, LargeAtTheLastKeyLeavesNothingForTheShell) {
    SKIP_WITHOUT_TMUX();
    AfterTheProgram run;
    const program& p = run.p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(create_error(), "the create error of the empty name"));
    p.s.paste(lines_of_text());
    run.expect_ended_at_the_create_error();
}

// In the name field it types its first line and presses no Enter.
TEST(Paste, AtTheNameFieldTypesItsFirstLineAlone) {
    SKIP_WITHOUT_TMUX();
    program p;
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.shows(name_screen(""), "the empty name field"));
    p.s.paste("notes\n12\nrm -rf x\n");
    ASSERT_TRUE(p.shows(name_screen("notes"), "the first line alone"));
    p.s.type("2");
    ASSERT_TRUE(p.shows(name_screen("notes2"), "typing goes on after the paste"));
    EXPECT_EQ(p.names(), std::set<std::string>{});
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.shows(banner_screen(""), "the banner after a typed Enter"));
    EXPECT_EQ(p.names(), std::set<std::string>{"notes2"});
}

// One line of letters at the welcome: 6 000, more than one read of the
// terminal, which the welcome's flush reaches only by asking the terminal
// backend to drop its input; 1 000 000, more than the flush reads, whose
// rest still arriving afterwards is thrown away as the rest of the paste.
TEST(Paste, LettersAtTheWelcomeDoNotReachTheNameField) {
    SKIP_WITHOUT_TMUX();
    for (std::size_t n : {6'000, 1'000'000}) {
        SCOPED_TRACE(n);
        program p;
        ASSERT_TRUE(p.shows(welcome(), "the welcome"));
        p.s.paste(std::string(n, 'a'));
        ASSERT_TRUE(letter_after_the_paste(p));
    }
}

}  // namespace
