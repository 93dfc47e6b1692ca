// SPDX-License-Identifier: MIT
// The terminal's character set: how code page 866 cells are sent to the
// terminal, how typed bytes become code page 866 and how file names are
// spelled on disk, for the charset of the locale (nl_langinfo(CODESET)).
// Everything is worked out once, at start, with iconv.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <iconv.h>

namespace charset {

// How one code page 866 byte is sent to the terminal.
struct glyph {
    char s[7] = {};
    std::uint8_t len = 0;
    bool acs = false;   // a character of the terminal's line-drawing set
    bool redo = false;  // the terminal may not advance by exactly one cell: reposition after it
};
using output_table = std::array<glyph, 256>;

enum class kind {
    utf8,         // UTF-8
    single_byte,  // one byte a character: code page 866, KOI8-R, CP1251, ISO-8859-5, ...
    multibyte,    // another multibyte charset (EUC-JP, GB18030, ...)
    ascii,        // nothing beyond ASCII (the C locale on a terminal without UTF-8)
};

// The VT100 names of the line-drawing characters used ("lqkxjmtuvwn" for the
// lines and corners, 'a' for the checkerboard, '0' for the solid block, 'f'
// for the degree sign, '~' for the bullet), as a terminal's acsc capability
// lists them in pairs: the VT100 name, then the character the terminal wants.
inline constexpr const char* vt100_acsc = "aaffjjkkllmmnnqqttuuvvwwxx~~00";

// The charset of the locale, as the terminal is spoken to in it.
class terminal_charset {
public:
    // For a charset name as nl_langinfo(CODESET) and iconv know it. A
    // charset iconv does not know, or one that is not ASCII at its base
    // (UTF-16, EBCDIC, ISO-2022's shifted forms), is taken as ASCII alone.
    // acsc lists the terminal's line-drawing characters (terminfo's acsc);
    // nullptr or "" when it has none.
    explicit terminal_charset(const std::string& codeset, const char* acsc = vt100_acsc);

    kind what() const { return kind_; }
    const std::string& codeset() const { return codeset_; }

    // Each code page 866 glyph (00h as a blank, the PC symbols for 01h..1Fh
    // and 7Fh) in the charset where it has it, else the line-drawing
    // character for lines and corners, else a plain ASCII stand-in. Never a
    // control byte.
    const output_table& output() const { return out_; }

    // Typed bytes 80h..FFh of a single-byte charset: map[b - 0x80] is the
    // code page 866 byte, or -1 when the character has none. For ascii every
    // entry is -1.
    const std::array<std::int16_t, 128>& input_map() const { return in_; }

    // The name of a file as the locale spells it: bytes 01h..7Fh as they
    // are, the others as their characters in the charset. False (and out
    // left empty) when a character has no form there.
    bool file_name(const char* cp866_name, std::string& out) const;

private:
    void build_output(iconv_t to, const char* acsc);
    void build_input(iconv_t from);

    std::string codeset_;
    kind kind_ = kind::ascii;
    output_table out_{};
    std::array<std::int16_t, 128> in_{};
    // File-name bytes of each code page 866 byte 80h..FFh; empty when none.
    std::array<std::string, 128> name_{};
};

// Typed text in a multibyte charset other than UTF-8 (EUC-JP, GB18030,
// Big5, ...), taken byte by byte, so that a character split across reads
// is still one character.
class multibyte_input {
public:
    static constexpr int more = -2;  // the character goes on
    static constexpr int none = -1;  // no character of code page 866: dropped

    explicit multibyte_input(const std::string& codeset);
    ~multibyte_input();
    multibyte_input(const multibyte_input&) = delete;
    multibyte_input& operator=(const multibyte_input&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The bytes of one character so far (at most max_bytes): the code page
    // 866 byte of the character they make, more, or none (a character
    // without a code page 866 form, or bytes that are no character of the
    // charset). Keeps no state of its own between calls.
    static constexpr std::size_t max_bytes = 16;
    int decode(const std::uint8_t* bytes, std::size_t n) const;
    // The same, one byte at a time, with the bytes kept here.
    int push(std::uint8_t b);
    bool pending() const { return len_ > 0; }
    void reset();

private:
    iconv_t cd_;
    unsigned char buf_[max_bytes] = {};
    std::size_t len_ = 0;
};

// The charset file names are spelled in: the terminal backend sets it once
// it has settled the locale's charset (nullptr: back to the default, UTF-8).
// The charset must outlive its use.
void use_for_file_names(const terminal_charset* cs);
// A code page 866 name as the file system gets it, in that charset; false
// when the charset cannot hold one of its characters.
bool file_system_name(const char* cp866_name, std::string& out);

// An ASCII stand-in for a code point shown in a cell: '+', '-', '|', '#',
// ':' and the like for the lines and shades, a Latin letter for a Cyrillic
// one; '?' for what has none.
char ascii_for(char32_t cp);

}  // namespace charset
