// SPDX-License-Identifier: MIT
// The terminal's character set: output glyphs, typed bytes and file names
// for the charsets a locale may have, and the terminal capability check.
#include "console/term/charset.h"

#include "console/cp866.h"
#include "console/term/terminfo.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using charset::kind;
using charset::terminal_charset;

namespace {

// Takes exactly len bytes, so a glyph counts as its whole sequence: one byte in a single-byte
// charset, three for a box corner in UTF-8.
std::string bytes(const charset::glyph& g) { return std::string(g.s, g.len); }

// Spells a string byte by byte, "\xD0\x90" as "D0 90 ", so that a failed comparison prints codes
// instead of raw bytes. The space after the last byte stays; both sides of a comparison have to go
// through here.
std::string hex(const std::string& s) {
    std::string h;
    // Two digits, a space and the terminator fill the buffer exactly, which holds only while the
    // value printed is at most FFh.
    char buf[4];
    // Unsigned matters: where char is signed, D0h would reach the format as a negative int, print
    // as FFFFFFD0 and be cut to "FFF".
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        h += buf;
    }
    return h;
}

// The charsets a locale on this kind of machine may have.
const char* const kCharsets[] = {"UTF-8",      "IBM866",         "KOI8-R", "KOI8-U", "CP1251",
                                 "ISO-8859-5", "ANSI_X3.4-1968", "EUC-JP", "GB18030"};

}  // namespace

TEST(Charset, KindOfEachCharset) {
    struct row {
        const char* codeset;
        kind expected;
    } rows[] = {
        {"UTF-8", kind::utf8},
        {"utf8", kind::utf8},
        {"IBM866", kind::single_byte},
        {"KOI8-R", kind::single_byte},
        {"CP1251", kind::single_byte},
        {"ISO-8859-5", kind::single_byte},
        {"ANSI_X3.4-1968", kind::ascii},
        {"EUC-JP", kind::multibyte},
        {"GB18030", kind::multibyte},
        // Not ASCII at its base, or unknown: nothing but ASCII is sent.
        {"UTF-16", kind::ascii},
        {"NO-SUCH-CHARSET", kind::ascii},
    };
    for (const row& r : rows) EXPECT_EQ(terminal_charset(r.codeset).what(), r.expected) << r.codeset;
}

// One cell of each sort in each charset: a capital letter from 80h..9Fh (C1
// controls elsewhere, А..Я in code page 866), box corners and lines, the
// three shades, 00h and a PC symbol of 01h..1Fh.
TEST(Charset, GlyphsOfTheCharsets) {
    // cp866 is the index into the output table and sent the exact bytes expected for it. acs tells
    // whether those bytes mean a line-drawing character: "l" with acs set is a corner, without it
    // the letter l.
    struct row {
        const char* codeset;
        int cp866;
        std::string sent;
        bool acs;
    } rows[] = {
        {"UTF-8", 0x80, "\xD0\x90", false},      // А
        {"UTF-8", 0x9F, "\xD0\xAF", false},      // Я
        {"UTF-8", 0xDA, "\xE2\x94\x8C", false},  // ┌
        {"UTF-8", 0xB0, "\xE2\x96\x91", false},  // ░
        {"UTF-8", 0xB2, "\xE2\x96\x93", false},  // ▓
        {"UTF-8", 0x00, " ", false},
        {"UTF-8", 0x01, "\xE2\x98\xBA", false},  // ☺
        {"UTF-8", 0x1F, "\xE2\x96\xBC", false},  // ▼
        {"KOI8-R", 0x80, "\xE1", false},         // А
        {"KOI8-R", 0x9F, "\xF1", false},         // Я
        {"KOI8-R", 0xA4, "\xC4", false},         // д
        {"KOI8-R", 0xDA, "\x82", false},         // ┌
        {"KOI8-R", 0xC9, "\xA5", false},         // ╔
        {"KOI8-R", 0xCD, "\xA0", false},         // ═
        {"KOI8-R", 0xB0, "\x90", false},         // ░
        {"KOI8-R", 0xB1, "\x91", false},         // ▒
        {"KOI8-R", 0xB2, "\x92", false},         // ▓
        {"KOI8-R", 0x00, " ", false},
        {"KOI8-R", 0x01, "o", false},          // ☺: none in KOI8-R
        {"KOI8-R", 0xFC, "N", false},          // №: none in KOI8-R
        {"CP1251", 0x80, "\xC0", false},       // А
        {"CP1251", 0xDA, "l", true},           // ┌ from the line-drawing set
        {"CP1251", 0xC4, "q", true},           // ─
        {"CP1251", 0xBA, "x", true},           // ║
        {"CP1251", 0xB0, ":", false},          // ░
        {"CP1251", 0xB1, "a", true},           // ▒
        {"CP1251", 0xB2, "#", false},          // ▓
        {"CP1251", 0x15, "\xA7", false},       // § is in CP1251
        {"CP1251", 0x14, "\xB6", false},       // ¶
        {"CP1251", 0xFC, "\xB9", false},       // №
        {"ISO-8859-5", 0x80, "\xB0", false},   // А
        {"ISO-8859-5", 0xFC, "\xF0", false},   // №
        {"ISO-8859-5", 0xBF, "k", true},       // ┐
        {"ANSI_X3.4-1968", 0x84, "D", false},  // Д
        {"ANSI_X3.4-1968", 0xEF, "a", false},  // я
        {"ANSI_X3.4-1968", 0xE7, "c", false},  // ч
        {"ANSI_X3.4-1968", 0xDA, "l", true},
        {"ANSI_X3.4-1968", 0xB0, ":", false},
        {"ANSI_X3.4-1968", 0xB1, "a", true},
        {"ANSI_X3.4-1968", 0xB2, "#", false},
        {"ANSI_X3.4-1968", 0x00, " ", false},
        {"ANSI_X3.4-1968", 0x10, ">", false},  // ►
    };
    for (const row& r : rows) {
        terminal_charset cs(r.codeset);
        const charset::glyph& g = cs.output()[r.cp866];
        // std::hex stays in force on the message stream, so the byte after it is printed in
        // hexadecimal, as the table writes it.
        EXPECT_EQ(hex(bytes(g)), hex(r.sent)) << r.codeset << " byte " << std::hex << r.cp866;
        // The flag needs a check of its own, as equal bytes do not prove an equal glyph: 0xB1 in
        // CP1251 must be "a" from the line-drawing set, not a plain letter a.
        EXPECT_EQ(g.acs, r.acs) << r.codeset << " byte " << std::hex << r.cp866;
    }
}

TEST(Charset, CodePage866IsSentByteForByte) {
    terminal_charset cs("IBM866");
    // Starts at the space because 00h..1Fh are control codes when sent as they are; those cells
    // are covered for this charset by NoCellIsSentAsAControlByte.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;  // ⌂ is DEL there
        EXPECT_EQ(hex(bytes(cs.output()[b])), hex(std::string(1, static_cast<char>(b)))) << std::hex << b;
        // Box lines too go out as their own bytes here, so no cell may ask for the line-drawing
        // set.
        EXPECT_FALSE(cs.output()[b].acs);
    }
}

// Whatever the charset: never a control byte, never an empty cell, never a C1
// control where the charset has them, the three shades apart.
TEST(Charset, NoCellIsSentAsAControlByte) {
    for (const char* codeset : kCharsets) {
        terminal_charset cs(codeset);
        // The C1 check is limited to charsets where 80h..9Fh are controls. Elsewhere such bytes
        // are legitimate output: KOI8-R sends 82h for ┌, and UTF-8 sends D0 90 for А, whose second
        // byte lies in that range.
        bool c1_controls = std::string(codeset) == "ISO-8859-5" || cs.what() == kind::ascii;
        for (int b = 0; b < 256; ++b) {
            const charset::glyph& g = cs.output()[b];
            // An empty glyph would let the byte loop below pass without checking anything, so the
            // length is asserted first, and a failure ends the test.
            ASSERT_GT(g.len, 0) << codeset << " " << b;
            // Walks every byte of the glyph, so the trailing bytes of a multibyte character are
            // held to the same rule as the first.
            for (unsigned char c : bytes(g)) {
                EXPECT_TRUE(c >= 0x20 && c != 0x7F) << codeset << " byte " << b;
                if (c1_controls) {
                    EXPECT_FALSE(c >= 0x80 && c < 0xA0) << codeset << " byte " << b;
                }
            }
        }
        // The suffix makes the source set part of the comparison: in CP1251 0xB1 becomes "aacs",
        // while 0xB0 stays ":" and 0xB2 stays "#". Two shades sharing a byte but drawn from
        // different sets still count as different.
        auto shade = [&](int b) { return bytes(cs.output()[b]) + (cs.output()[b].acs ? "acs" : ""); };
        EXPECT_NE(shade(0xB0), shade(0xB1)) << codeset;
        EXPECT_NE(shade(0xB1), shade(0xB2)) << codeset;
        // The third pair is not implied by the other two: first and last shade could be alike
        // while both differ from the middle one.
        EXPECT_NE(shade(0xB0), shade(0xB2)) << codeset;
    }
}

TEST(Charset, WithoutLineDrawingLinesAreAscii) {
    struct row {
        int cp866;
        char sent;
    } rows[] = {{0xDA, '+'}, {0xC4, '-'}, {0xB3, '|'}, {0xCD, '='}, {0xBA, '|'},
                {0xC5, '+'}, {0xB1, '%'}, {0xDB, '#'}, {0xF8, 'o'}};
    // Null and the empty string must both mean that no line drawing is available. The cast gives
    // both list elements the type const char*; a bare nullptr beside a string literal would leave
    // the loop's list without a common type.
    for (const char* acsc : {"", static_cast<const char*>(nullptr)}) {
        terminal_charset cs("ANSI_X3.4-1968", acsc);
        for (const row& r : rows) {
            // The same charset built without a second argument gives "l" with acs for 0xDA, as
            // GlyphsOfTheCharsets expects; here the empty set turns it into a plain "+".
            EXPECT_EQ(bytes(cs.output()[r.cp866]), std::string(1, r.sent)) << std::hex << r.cp866;
            EXPECT_FALSE(cs.output()[r.cp866].acs);
        }
    }
    // A terminal whose line-drawing set lacks a character, or wants another
    // one for it.
    terminal_charset cs("CP1251", "lLqq");
    // The string is read in pairs, the standard line-drawing letter and then the byte this
    // terminal wants for it. "lL" makes the corner 0xDA, normally "l", go out as "L", still
    // flagged acs.
    EXPECT_EQ(bytes(cs.output()[0xDA]), "L");
    EXPECT_TRUE(cs.output()[0xDA].acs);
    // The corner 0xBF is "k" in the line-drawing set, and "lLqq" has no pair for k. Only this cell
    // falls back to ASCII; the rest of the set stays in use.
    EXPECT_EQ(bytes(cs.output()[0xBF]), "+");
    EXPECT_FALSE(cs.output()[0xBF].acs);
}

TEST(Charset, AsciiStandInsSpellRussianLetterForLetter) {
    terminal_charset cs("ANSI_X3.4-1968");
    // Serves only as the failure message; the comparison runs on the code page 866 bytes below, so
    // the two have to be changed together.
    const std::string text = "Добро пожаловать! Версия ЩЁЖ";
    // The same letters, in code page 866.
    const unsigned char cp866[] = {0x84, 0xAE, 0xA1, 0xE0, 0xAE, ' ',  0xAF, 0xAE, 0xA6, 0xA0,
                                   0xAB, 0xAE, 0xA2, 0xA0, 0xE2, 0xEC, '!',  ' ',  0x82, 0xA5,
                                   0xE0, 0xE1, 0xA8, 0xEF, ' ',  0x99, 0xF0, 0x86};
    std::string shown;
    for (unsigned char c : cp866) shown += bytes(cs.output()[c]);
    // One ASCII character per letter, so 28 bytes give 28 characters and columns keep their width:
    // ж (A6h) is "z" rather than "zh", ь (ECh) an apostrophe, Щ (99h) "S".
    EXPECT_EQ(shown, "Dobro pozalovat'! Versia SEZ") << text;
}

TEST(Charset, TypedBytesBecomeCodePage866) {
    // typed has to be 0x80 or more, as the map covers the upper half only. -1 in cp866 stands for
    // a typed character that code page 866 does not have.
    struct row {
        const char* codeset;
        int typed;
        int cp866;
    } rows[] = {
        {"KOI8-R", 0xE4, 0x84},                                // Д
        {"KOI8-R", 0xC4, 0xA4},                                // д
        {"KOI8-R", 0xF1, 0x9F},                                // Я
        {"KOI8-R", 0xA3, 0xF1},                                // ё
        {"KOI8-R", 0x82, 0xDA},                                // ┌
        {"KOI8-R", 0x9A, 0xFF},                                // no-break space
        {"CP1251", 0xC4, 0x84},                                // Д
        {"CP1251", 0xFF, 0xEF},                                // я
        {"CP1251", 0x80, -1},                                  // Ђ
        {"ISO-8859-5", 0xB4, 0x84},   {"KOI8-U", 0xA4, 0xF3},  // є
        {"ANSI_X3.4-1968", 0xC4, -1},
    };
    for (const row& r : rows) {
        terminal_charset cs(r.codeset);
        // The map's first entry belongs to byte 80h, hence the subtraction: E4h typed in KOI8-R is
        // looked up at index 64h and gives 84h.
        EXPECT_EQ(cs.input_map()[r.typed - 0x80], r.cp866) << r.codeset << " " << std::hex << r.typed;
    }
    terminal_charset cp("IBM866");
    for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(cp.input_map()[b - 0x80], b) << std::hex << b;
}

// Typing back what is shown gives the same code page 866 byte, for every
// character the charset shows as its own.
TEST(Charset, ShownCharactersTypeBackAlike) {
    for (const char* codeset : {"KOI8-R", "KOI8-U", "CP1251", "ISO-8859-5"}) {
        terminal_charset cs(codeset);
        // Counts the characters really compared, since the filter in the loop could otherwise skip
        // all of them and the test would still pass.
        int native = 0;
        for (int b = 0x80; b < 0x100; ++b) {
            const charset::glyph& g = cs.output()[b];
            auto c = static_cast<unsigned char>(g.s[0]);
            if (g.acs || g.len != 1 || c < 0x80) continue;
            ++native;
            EXPECT_EQ(cs.input_map()[c - 0x80], b) << codeset << " " << std::hex << b;
        }
        // 66 is 33 Russian letters, ё included, in two cases. Each single-byte charset listed has
        // them all, however few symbols it shares with code page 866.
        EXPECT_GE(native, 66) << codeset << ": the Cyrillic letters at least";
    }
}

TEST(Charset, FileNamesInTheLocalesCharset) {
    const char dom[] = "\x84\xAE\xAC.txt";  // Дом.txt
    // path is what file_name must leave in its output argument, so the rows with ok false expect
    // an empty string there.
    struct row {
        const char* codeset;
        const char* name;
        bool ok;
        std::string path;
    } rows[] = {
        {"UTF-8", dom, true, "\xD0\x94\xD0\xBE\xD0\xBC.txt"},
        {"KOI8-R", dom, true, "\xE4\xCF\xCD.txt"},
        {"IBM866", dom, true, "\x84\xAE\xAC.txt"},
        {"CP1251", dom, true, "\xC4\xEE\xEC.txt"},
        {"ISO-8859-5", dom, true, "\xB4\xDE\xDC.txt"},
        {"ANSI_X3.4-1968", dom, false, ""},
        {"ANSI_X3.4-1968", "plain-1.txt", true, "plain-1.txt"},
        {"KOI8-R", "\xB0", true, "\x90"},  // ░ is in KOI8-R
        {"CP1251", "a\xB0", false, ""},    // ... not in CP1251: no stand-in in a name
        {"KOI8-R", "\xFC", false, ""},     // № is not in KOI8-R
        {"CP1251", "\xFC", true, "\xB9"},
        {"GB18030", "\x84", true, "\xA7\xA5"},
    };
    for (const row& r : rows) {
        terminal_charset cs(r.codeset);
        // Starts non-empty to show that the call replaces the old content rather than appending to
        // it, and that a failed conversion leaves an empty path instead of the old one.
        std::string path = "left over";
        EXPECT_EQ(cs.file_name(r.name, path), r.ok) << r.codeset << " " << r.name;
        EXPECT_EQ(hex(path), hex(r.path)) << r.codeset;
    }
    // In code page 866 every name is spelled as it is.
    terminal_charset cp("IBM866");
    for (int b = 0x80; b < 0x100; ++b) {
        // file_name takes a terminated string, so each byte is given its own terminator.
        char name[2] = {static_cast<char>(b), 0};
        std::string path;
        EXPECT_TRUE(cp.file_name(name, path)) << b;
        EXPECT_EQ(path, name) << b;
    }
}

TEST(Charset, MultibyteInputByteByByte) {
    using mb = charset::multibyte_input;
    // results has one entry for each typed byte: more while the character is incomplete, none when
    // the bytes end without a code page 866 character, otherwise the code page 866 byte. Both
    // vectors must have the same length, as they are indexed together.
    struct row {
        const char* codeset;
        std::vector<int> typed;
        std::vector<int> results;
    } rows[] = {
        {"EUC-JP", {0xA7, 0xA5}, {mb::more, 0x84}},                                  // Д
        {"EUC-JP", {0xB4, 0xC1, 0xA7, 0xD1}, {mb::more, mb::none, mb::more, 0xA0}},  // 漢 а
        {"EUC-JP", {0xA7, 0x41, 0xA7, 0xA1}, {mb::more, mb::none, mb::more, 0x80}},  // cut, then А
        {"GB18030", {0xA7, 0xA5}, {mb::more, 0x84}},
        {"GB18030", {0x81, 0x30, 0x81, 0x30}, {mb::more, mb::more, mb::more, mb::none}},  // U+0080
    };
    for (const row& r : rows) {
        // One decoder serves the whole row, because it carries the incomplete character from push
        // to push. In the cut row, 41h cannot complete A7h, so both are dropped and the following
        // A7 A1 must still decode to 80h.
        mb in(r.codeset);
        ASSERT_TRUE(in.ok()) << r.codeset;
        for (std::size_t i = 0; i < r.typed.size(); ++i)
            EXPECT_EQ(in.push(static_cast<std::uint8_t>(r.typed[i])), r.results[i])
                << r.codeset << " byte " << i;
        // After the last byte nothing may be held back, whether the character was delivered or
        // turned out to have no counterpart.
        EXPECT_FALSE(in.pending());
    }
}

TEST(Charset, EveryStandInIsPrintableAscii) {
    for (int b = 0; b < 256; ++b) {
        // Byte 0 is looked up as a space instead of through the table, in line with the blank that
        // GlyphsOfTheCharsets expects for 00h.
        char c = charset::ascii_for(b == 0 ? U' ' : cp866::to_unicode[b]);
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
    }
}

// ---- Terminal capabilities ----------------------------------------------

TEST(TermCaps, CursorAddressingIsRequired) {
    // Only a terminal known to lack cursor addressing is refused. An unset, empty or unknown name
    // passes, so missing must stay empty for it.
    struct row {
        const char* term;
        bool refused;
    } rows[] = {{"dumb", true},   {"xterm", false}, {"tmux-256color", false},
                {nullptr, false}, {"", false},      {"no-such-terminal-here", false}};
    for (const row& r : rows) {
        term_caps caps = read_term_caps(r.term);
        EXPECT_EQ(!caps.missing.empty(), r.refused) << (r.term ? r.term : "(unset)");
        // The searches run for refused rows only; one of the other rows has a null term, which
        // must not reach find().
        if (r.refused) {
            EXPECT_NE(caps.missing.find(r.term), std::string::npos) << caps.missing;
            EXPECT_NE(caps.missing.find("cursor"), std::string::npos) << caps.missing;
        }
    }
}

// A terminfo entry of our own, compiled with tic into a private database.
TEST(TermCaps, EntriesWithoutCursorAddressingAnsiAddressingOrLineDrawing) {
    // The entries below can only be found through terminfo, so an xterm that comes back unknown
    // means there is nothing to test.
    if (!read_term_caps("xterm").known) GTEST_SKIP() << "built without terminfo";
    if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic";
    support::temp_dir tmp("gub_terminfo");
    ASSERT_TRUE(tmp.ok());
    const char* dir = tmp.path().c_str();
    std::string src = tmp.file("entries.src");
    FILE* f = std::fopen(src.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "gub-nocup|a terminal that cannot move its cursor,\n"
        "\tam, cols#80, lines#25, bel=^G, cr=\\r, clear=\\E[H\\E[2J,\n"
        "gub-noacs|a terminal without line drawing,\n"
        "\tam, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J,\n"
        "gub-vt52|a terminal that moves its cursor as the vt52 does,\n"
        "\tcols#80, lines#24, cup=\\EY%p1%' '%+%c%p2%' '%+%c, clear=\\EH\\EJ,\n"
        "gub-csi8|a terminal that takes the 8-bit CSI,\n"
        "\tam, cols#80, lines#25, cup=\\233%i%p1%d;%p2%dH, clear=\\233H\\2332J,\n",
        f);
    // Closing flushes the buffered text; tic, a separate process, would otherwise read an
    // incomplete source.
    std::fclose(f);
    std::string cmd = "tic -o " + std::string(dir) + " " + src + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const char* old = std::getenv("TERMINFO");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    // From here on old only tells whether the variable was set at all.
    std::string saved = old ? old : "";
    setenv("TERMINFO", dir, 1);
    // All four entries have to be read while TERMINFO points to the private directory; once it is
    // restored, these names can no longer be found there.
    term_caps nocup = read_term_caps("gub-nocup");
    term_caps noacs = read_term_caps("gub-noacs");
    term_caps vt52 = read_term_caps("gub-vt52");
    term_caps csi8 = read_term_caps("gub-csi8");
    // An unset variable is removed again rather than set to an empty string, so later lookups in
    // this process see the environment as it was.
    if (old) setenv("TERMINFO", saved.c_str(), 1);
    else unsetenv("TERMINFO");

    EXPECT_TRUE(nocup.known);
    EXPECT_NE(nocup.missing.find("gub-nocup"), std::string::npos) << nocup.missing;
    EXPECT_NE(nocup.missing.find("cup"), std::string::npos) << nocup.missing;
    EXPECT_TRUE(noacs.known);
    // Missing line drawing is no reason for refusal: acsc is merely empty, and the charset then
    // draws lines in ASCII.
    EXPECT_EQ(noacs.missing, "");
    EXPECT_EQ(noacs.acsc, "");
    // Read after TERMINFO is restored, so this is the ordinary xterm entry. "qq" is the pair for
    // the horizontal line and shows that acsc is filled where the entry has it.
    EXPECT_NE(read_term_caps("xterm").acsc.find("qq"), std::string::npos);
    // Cursor addressing that is not an ANSI sequence: refused, naming TERM.
    EXPECT_TRUE(vt52.known);
    EXPECT_NE(vt52.missing.find("TERM=gub-vt52"), std::string::npos) << vt52.missing;
    EXPECT_NE(vt52.missing.find("ANSI"), std::string::npos) << vt52.missing;
    // \233 is octal for 9Bh, the one-byte form of ESC [, so this addressing still counts as ANSI
    // and is accepted, unlike the vt52 form.
    EXPECT_TRUE(csi8.known);
    EXPECT_EQ(csi8.missing, "");
    // And the system's own vt52 entry, where it has one.
    if (term_caps sys = read_term_caps("vt52"); sys.known) {
        // Checked only where the system knows a vt52; without such an entry the name passes as an
        // unknown terminal would.
        EXPECT_NE(sys.missing.find("TERM=vt52"), std::string::npos) << sys.missing;
    }
}
