// SPDX-License-Identifier: MIT
// The program in other locales and on other terminals: code page 866 and
// KOI8-R locales shown through luit (which stands between the UTF-8 tmux and
// a program speaking that charset, both ways), the C locale on a terminal
// that decodes UTF-8 and on one that does not, and terminals that cannot
// move the cursor.
//
// The locales are built with localedef into a private folder (LOCPATH), so
// nothing on the machine changes. luit is Debian's package of that name
// (GUB_LUIT names another binary); the older luit of x11-utils knows no code
// page 866, and the case skips there.
#include <sys/stat.h>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness/dialogue.h"
#include "tests/e2e/harness/luit.h"
#include "tests/e2e/harness/page.h"
#include "tests/e2e/harness/tmux.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8.h"

namespace {

using namespace e2e;
using namespace e2e::dialogue;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Locales of our own, built once per test program.
class private_locales {
public:
    static private_locales& get() {
        static private_locales l;
        return l;
    }
    const std::string& dir() const { return dir_.path(); }
    // The locale ru_RU in that charmap; "" when built, else why not.
    std::string make(const std::string& name, const std::string& charmap) {
        auto it = made_.find(name);
        if (it != made_.end()) return it->second;
        std::string why;
        if (in_path("localedef").empty()) why = "localedef is not installed";
        else if (!exists("/usr/share/i18n/locales/ru_RU")) why = "no locale source ru_RU (Debian: locales)";
        else {
            run({"localedef", "-c", "-i", "ru_RU", "-f", charmap, dir() + "/" + name});
            if (!exists(dir() + "/" + name + "/LC_CTYPE")) why = "localedef could not build " + name;
        }
        made_[name] = why;
        return why;
    }

private:
    support::temp_dir dir_{"gub-locales"};
    std::map<std::string, std::string> made_;
};

// Options for the program in a locale of ours, shown through luit.
options through_luit(const std::string& locale, const std::string& encoding) {
    options o;
    o.lang = locale;
    o.env = {"LOCPATH=" + private_locales::get().dir()};
    o.wrapper = luit_wrapper(encoding);
    return o;
}

struct luit_case {
    const char* locale;
    const char* charmap;
    const char* encoding;
    const char* name_on_disk;  // "Дом" in the charset
    bool luit2;                // only luit 2 knows the charset
};

void PrintTo(const luit_case& c, std::ostream* os) { *os << c.locale; }

std::string case_name(const ::testing::TestParamInfo<luit_case>& info) {
    std::string n = info.param.encoding;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace

// Every screen of a run, cell by cell as in UTF-8, a Cyrillic name typed
// there, and the file's name in that charset.
class ThroughLuit : public ::testing::TestWithParam<luit_case> {};

TEST_P(ThroughLuit, ScreensKeysAndFileName) {
    SKIP_WITHOUT_TMUX();
    const luit_case& c = GetParam();
    if (luit_program().empty()) GTEST_SKIP() << "luit is not installed (Debian: luit)";
    std::string why = private_locales::get().make(c.locale, c.charmap);
    if (!why.empty()) GTEST_SKIP() << why;

    if (c.luit2 && luit_major(luit_program()) < 2)
        GTEST_SKIP() << luit_program() << " (the older luit of x11-utils) cannot convert " << c.encoding
                     << "; Debian's luit package can (GUB_LUIT=path picks a luit)";

    program p(through_luit(c.locale, c.encoding));
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("Дом", "3", 6, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(p.names(), std::set<std::string>{c.name_on_disk});
    EXPECT_EQ(compare_with_count(p.file(c.name_on_disk), 3), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, ThroughLuit,
                         ::testing::Values(luit_case{"ru_RU.CP866", "IBM866", "CP866", "\x84\xAE\xAC", true},
                                           luit_case{"ru_RU.KOI8-R", "KOI8-R", "KOI8-R", "\xE4\xCF\xCD",
                                                     false}),
                         case_name);

// Sets with Cyrillic letters but no frames or shades: the letters are the
// set's own, frames come from the line-drawing set, shades from ASCII; a
// typed name is spelled in the set.
class OwnLettersThroughLuit : public ::testing::TestWithParam<luit_case> {};

TEST_P(OwnLettersThroughLuit, FramesFromLineDrawing) {
    SKIP_WITHOUT_TMUX();
    const luit_case& c = GetParam();
    if (luit_program().empty()) GTEST_SKIP() << "luit is not installed (Debian: luit)";
    if (c.luit2 && luit_major(luit_program()) < 2)
        GTEST_SKIP() << luit_program() << " (the older luit of x11-utils) may not convert " << c.encoding
                     << "; Debian's luit package can (GUB_LUIT=path picks a luit)";
    std::string why = private_locales::get().make(c.locale, c.charmap);
    if (!why.empty()) GTEST_SKIP() << why;

    program p(through_luit(c.locale, c.encoding));
    screen sc;
    ASSERT_TRUE(p.s.wait_for([](const screen& x) { return x.contains("Добро пожаловать"); }, kDeadline, &sc))
        << sc.dump();
    sc = p.s.settle();
    EXPECT_EQ(sc.text(26, 49, 7), "┌── Добро пожаловать ──┐") << sc.dump();
    EXPECT_EQ(sc.text(26, 49, 12), "└──────────────────────┘") << sc.dump();
    EXPECT_EQ(sc.at(0, 0).ch, ":");  // the desktop's light shade
    EXPECT_EQ(cga_attr(sc.at(0, 0)), 0x71);
    p.s.keys({"x"});
    ASSERT_TRUE(p.s.wait_for_text("Введите имя файла")) << p.s.capture().dump();
    p.s.type("Дом");
    ASSERT_TRUE(p.s.wait_for_text("Дом")) << p.s.capture().dump();
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.s.wait_for_text("Программа пишет в файл числа от 1")) << p.s.capture().dump();
    EXPECT_EQ(p.names(), std::set<std::string>{c.name_on_disk});
}

INSTANTIATE_TEST_SUITE_P(
    Locales, OwnLettersThroughLuit,
    ::testing::Values(luit_case{"ru_RU.CP1251", "CP1251", "CP1251", "\xC4\xEE\xEC", true},
                      luit_case{"ru_RU.ISO-8859-5", "ISO-8859-5", "ISO8859-5", "\xB4\xDE\xDC", false}),
    case_name);

// The notice of a terminal too small, in the usage text's language and the
// locale's charset: Russian in KOI8-R through luit, English in the C locale
// even where the terminal decodes UTF-8.
TEST(SmallTerminal, TheNoticeInTheLocalesLanguage) {
    SKIP_WITHOUT_TMUX();
    struct notice_case {
        const char* name;
        options o;
        const char* lines[3];
    };
    std::vector<notice_case> cases;
    if (!luit_program().empty() && private_locales::get().make("ru_RU.KOI8-R", "KOI8-R").empty())
        cases.push_back({"KOI8-R",
                         through_luit("ru_RU.KOI8-R", "KOI8-R"),
                         {"Терминал мал:", "60x20, нужно 80x25.", "Увеличьте его."}});
    options c;
    c.before_exec = "unset LC_ALL LANG";
    cases.push_back({"C", c, {"Terminal too small:", "60x20, needs 80x25.", "Please enlarge it."}});
    for (notice_case& nc : cases) {
        SCOPED_TRACE(nc.name);
        nc.o.cols = 60;
        nc.o.rows = 20;
        program p(nc.o);
        screen sc;
        EXPECT_TRUE(p.s.wait_for(
            [&](const screen& x) {
                for (int y = 0; y < 3; ++y)
                    if (x.text(y) != nc.lines[y] + std::string(60 - support::utf8_length(nc.lines[y]), ' '))
                        return false;
                return !x.cursor_visible;
            },
            kDeadline, &sc))
            << sc.dump();
    }
}

// LANG and LC_ALL unset, on a terminal that decodes UTF-8: the program asks
// it, and speaks UTF-8.
TEST(CLocale, Utf8TerminalShowsCyrillic) {
    SKIP_WITHOUT_TMUX();
    options o;
    o.before_exec = "unset LC_ALL LANG";
    program p(o);
    ASSERT_TRUE(p.past_welcome());
    ASSERT_TRUE(p.run("Дом", "3", 6, 1));
    ASSERT_TRUE(p.ended_with(0));
    expect_terminal_restored(p.s, farewell());
    EXPECT_EQ(p.names(), std::set<std::string>{"Дом"});
}

// The C locale on a terminal without UTF-8 (luit for ISO 8859-1): Russian in
// Latin letters, shades and lines from ASCII and the line-drawing set.
TEST(CLocale, TerminalWithoutUtf8GetsAsciiStandIns) {
    SKIP_WITHOUT_TMUX();
    if (luit_program().empty()) GTEST_SKIP() << "luit is not installed (Debian: luit)";
    options o;
    o.lang = "C";
    o.wrapper = luit_wrapper("ISO8859-1");
    program p(o);
    screen sc;
    ASSERT_TRUE(p.s.wait_for([](const screen& x) { return x.contains("Gub's Count"); }, kDeadline, &sc))
        << sc.dump();
    sc = p.s.settle();
    EXPECT_EQ(sc.text(26, 49, 7), "┌── Dobro pozalovat' ──┐") << sc.dump();
    EXPECT_EQ(sc.text(27, 42, 9), "     Versia 1.3 ") << sc.dump();
    EXPECT_EQ(sc.at(0, 0).ch, ":");    // the desktop's light shade
    EXPECT_EQ(sc.at(26, 12).ch, "└");  // from the line-drawing set
    p.s.keys({"x"});
    ASSERT_TRUE(p.s.wait_for_text("Vvedite ima fajla")) << p.s.capture().dump();
    p.s.type("plain");
    p.s.keys({"Enter"});
    ASSERT_TRUE(p.s.wait_for_text("Programma piset v fajl")) << p.s.capture().dump();
    p.s.type("2");
    p.s.keys({"Enter"});
    p.s.keys({"x"});
    ASSERT_TRUE(p.s.wait_for_text("Poscitat' ese raz?")) << p.s.capture().dump();
}

// A terminal that cannot move its cursor, or not with the ANSI sequences the
// program sends (vt52): a message naming what is missing, status 1, nothing
// drawn.
TEST(NoCursorAddressing, IsRefusedWithAMessage) {
    SKIP_WITHOUT_TMUX();
    support::temp_dir info{"gub-terminfo"};
    std::vector<std::string> terms = {"dumb"};
#ifdef GUB_HAVE_TERMINFO
    const bool entries = !in_path("tic").empty();
#else
    const bool entries = false;  // the program was built without terminfo
#endif
    if (entries) {  // an entry of our own without cup
        std::string src = info.file("nocup.src");
        FILE* f = std::fopen(src.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "gub-nocup|a terminal that cannot move its cursor,\n"
            "\tam, cols#80, lines#25, bel=^G, cr=\\r, clear=\\E[H\\E[2J,\n",
            f);
        std::fclose(f);
        run({"tic", "-o", info.path(), src});
        EXPECT_TRUE(exists(info.path() + "/g/gub-nocup") || exists(info.path() + "/67/gub-nocup"))
            << "tic could not compile the entry";
        terms.push_back("gub-nocup");
        if (run({"infocmp", "vt52"}).status == 0) terms.push_back("vt52");
    }
    for (const std::string& term : terms) {
        SCOPED_TRACE(term);
        options o;
        o.term = term;
        o.env = {"TERMINFO=" + info.path()};
        program p(o);
        ASSERT_TRUE(p.s.wait_exit()) << p.s.capture().dump();
        EXPECT_EQ(p.s.status(), 1);
        screen sc = p.s.settle();
        std::string all;
        for (int y = 0; y < sc.rows; ++y) all += sc.text(y) + "\n";
        EXPECT_NE(all.find("TERM=" + term), std::string::npos) << all;
        EXPECT_NE(all.find("cursor"), std::string::npos) << all;
        for (const cell& c : sc.cells) {
            EXPECT_TRUE(c.fg == -1 && c.bg == -1) << "colours were drawn\n" << all;
            if (c.fg != -1 || c.bg != -1) break;
        }
        EXPECT_EQ(all.find("░"), std::string::npos) << all;
        EXPECT_EQ(p.names(), std::set<std::string>{});
    }
}
