// SPDX-License-Identifier: MIT
#include "console/term/charset.h"

#include <cerrno>
#include <cstring>

#include "console/cp866.h"

namespace charset {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// iconv's name for the code points handed over and taken back.
constexpr const char* kUcs4 = "UCS-4LE";

// Drops hyphens and underscores and raises a..z by hand, independent of the locale: "utf-8" and
// "UTF_8" both become "UTF8".
bool is_utf8_name(const std::string& name) {
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return n == "UTF8";
}

// Lowest byte first, to match UCS-4LE whatever the machine's byte order: U+2500 becomes 00 25 00
// 00.
void put_ucs4(char32_t cp, char* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((cp >> (8 * i)) & 0xFF);
}

// The charset's bytes for one code point, its shift back to the initial
// state included; empty when it has no form there.
std::string encode(iconv_t to, char32_t cp) {
    // The descriptor is reused for many characters, so it goes back to its initial state first and
    // nothing carries over from the previous call.
    iconv(to, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    put_ucs4(cp, in);
    char out[32];
    char* ip = in;
    char* op = out;
    std::size_t il = sizeof in, ol = sizeof out;
    if (iconv(to, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return {};
    // With no input but an output buffer, iconv writes the bytes that return to the initial state,
    // so each result stands on its own.
    if (iconv(to, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, static_cast<std::size_t>(op - out));
}

enum class one { character, invalid, incomplete };

// Decodes the bytes as one character of the charset.
one decode(iconv_t from, const unsigned char* bytes, std::size_t n, char32_t& cp) {
    // Keeps the copy below within in[16]; the copy is there because iconv wants a pointer to
    // non-const input.
    if (n > 16) return one::invalid;
    iconv(from, nullptr, nullptr, nullptr, nullptr);
    char in[16];
    std::memcpy(in, bytes, n);
    char out[8];
    char* ip = in;
    char* op = out;
    std::size_t il = n, ol = sizeof out;
    std::size_t r = iconv(from, &ip, &il, &op, &ol);
    // EINVAL means the input ends inside a character, so more bytes could complete it; other
    // errors are final. It has to be tested before the general failure check.
    if (r == static_cast<std::size_t>(-1) && errno == EINVAL) return one::incomplete;
    // Exactly one code point must come out. The output has room for two, so bytes that yield a
    // pair are seen and refused, as is a sequence that yields nothing.
    if (r == static_cast<std::size_t>(-1) || il != 0 || op - out != 4) return one::invalid;
    cp = 0;
    for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<unsigned char>(out[i]);
    return one::character;
}

// The VT100 line-drawing character for a code point, or 0: the lines and
// corners (double ones drawn single), the checkerboard for the middle
// shade, the solid block, the degree sign and the bullet. The light and
// dark shades are left to their ASCII stand-ins, so that they stay apart.
// clang-format off
char vt100_for(char32_t cp) {
    switch (cp) {
    case 0x2500: case 0x2550: return 'q';
    case 0x2502: case 0x2551: return 'x';
    case 0x250C: case 0x2552: case 0x2553: case 0x2554: return 'l';
    case 0x2510: case 0x2555: case 0x2556: case 0x2557: return 'k';
    case 0x2514: case 0x2558: case 0x2559: case 0x255A: return 'm';
    case 0x2518: case 0x255B: case 0x255C: case 0x255D: return 'j';
    case 0x251C: case 0x255E: case 0x255F: case 0x2560: return 't';
    case 0x2524: case 0x2561: case 0x2562: case 0x2563: return 'u';
    case 0x252C: case 0x2564: case 0x2565: case 0x2566: return 'w';
    case 0x2534: case 0x2567: case 0x2568: case 0x2569: return 'v';
    case 0x253C: case 0x256A: case 0x256B: case 0x256C: return 'n';
    case 0x2592: return 'a';
    case 0x2588: return '0';
    case 0x00B0: return 'f';
    case 0x2219: case 0x00B7: case 0x2022: return '~';
    default: return 0;
    }
}
// clang-format on

// Cyrillic letters one for one, as Latin letters that sound alike (ж z,
// х h, ц ч c, ш щ s, ъ ь ', ы y, э e, ю u, я a).
constexpr char kCyrillic[] = "ABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA";

}  // namespace

// Gives a printable character for every code point, with '?' as the last resort and a space for
// ASCII controls. Lower-case Cyrillic shares the upper-case table: U+0436 is index 6, 'Z', lowered
// to 'z', while the apostrophes stay as they are.
char ascii_for(char32_t cp) {
    if (cp < 0x80) return cp >= 0x20 && cp < 0x7F ? static_cast<char>(cp) : ' ';
    if (cp >= 0x0410 && cp <= 0x042F) return kCyrillic[cp - 0x0410];
    if (cp >= 0x0430 && cp <= 0x044F) {
        char c = kCyrillic[cp - 0x0430];
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    switch (cp) {
    case 0x2500: return '-';
    case 0x2550: return '=';
    case 0x2502:
    case 0x2551: return '|';
    case 0x2591: return ':';
    case 0x2592: return '%';
    case 0x2593:
    case 0x2588:
    case 0x25A0: return '#';
    case 0x2580: return '"';
    case 0x2584: return '_';
    case 0x258C: return '[';
    case 0x2590: return ']';
    case 0x0401:
    case 0x0404: return 'E';
    case 0x0451:
    case 0x0454: return 'e';
    case 0x0407: return 'I';
    case 0x0457: return 'i';
    case 0x040E: return 'U';
    case 0x045E: return 'u';
    case 0x00B0: return 'o';
    case 0x2219:
    case 0x00B7: return '.';
    case 0x221A: return 'v';
    case 0x2116: return 'N';
    case 0x00A4: return '*';
    case 0x00A0: return ' ';
    // The PC symbols of 01h..1Fh and 7Fh.
    case 0x263A: return 'o';
    case 0x263B: return 'O';
    case 0x2665:
    case 0x2666:
    case 0x2663:
    case 0x2660:
    case 0x263C: return '*';
    case 0x2022: return '.';
    case 0x25D8:
    case 0x25D9: return '#';
    case 0x25CB: return 'o';
    case 0x2642: return 'm';
    case 0x2640: return 'f';
    case 0x266A:
    case 0x266B: return 'd';
    case 0x25BA:
    case 0x2192: return '>';
    case 0x25C4:
    case 0x2190: return '<';
    case 0x2195:
    case 0x21A8: return '|';
    case 0x203C: return '!';
    case 0x00B6: return 'P';
    case 0x00A7: return 'S';
    case 0x25AC:
    case 0x2194: return '-';
    case 0x2191:
    case 0x25B2:
    case 0x2302: return '^';
    case 0x2193:
    case 0x25BC: return 'v';
    case 0x221F: return 'L';
    default: break;
    }
    // Reached only after the switch has taken the straight lines, so they keep '-', '=' and '|'.
    if (cp >= 0x2500 && cp <= 0x257F) return '+';  // the corners, tees and crosses
    return '?';
}

terminal_charset::terminal_charset(const std::string& codeset, const char* acsc) : codeset_(codeset) {
    in_.fill(-1);
    iconv_t to = kNoIconv, from = kNoIconv;
    if (is_utf8_name(codeset)) {
        kind_ = kind::utf8;
    } else {
        to = iconv_open(codeset.c_str(), kUcs4);
        from = iconv_open(kUcs4, codeset.c_str());
        // The set must map 01h..7Fh to themselves in both directions, because later code passes
        // ASCII bytes straight through. One mismatch, or a converter that fails to open, drops the
        // terminal to plain ASCII.
        bool ascii_base = to != kNoIconv && from != kNoIconv;
        for (char32_t c = 1; ascii_base && c < 0x80; ++c) {
            unsigned char b = static_cast<unsigned char>(c);
            char32_t back = 0;
            ascii_base = encode(to, c) == std::string(1, static_cast<char>(b)) &&
                         decode(from, &b, 1, back) == one::character && back == c;
        }
        if (ascii_base) build_input(from);
        if (!ascii_base || kind_ == kind::ascii) {
            if (to != kNoIconv) iconv_close(to);
            to = kNoIconv;
            kind_ = kind::ascii;
        }
    }
    build_output(to, acsc);
    if (to != kNoIconv) iconv_close(to);
    if (from != kNoIconv) iconv_close(from);
}

// Tries each byte 80h..FFh alone. A single incomplete answer marks the set as multibyte, and if no
// byte decodes the set counts as plain ASCII.
void terminal_charset::build_input(iconv_t from) {
    bool any = false, incomplete = false;
    for (int b = 0x80; b < 0x100; ++b) {
        auto byte = static_cast<unsigned char>(b);
        char32_t cp = 0;
        switch (decode(from, &byte, 1, cp)) {
        case one::character:
            any = true;
            in_[b - 0x80] = static_cast<std::int16_t>(cp866::from_unicode(cp));
            break;
        case one::incomplete: incomplete = true; break;
        case one::invalid: break;
        }
    }
    if (incomplete) {
        kind_ = kind::multibyte;
        // A high byte may now be only part of a character, so the single-byte answers gathered so
        // far are discarded.
        in_.fill(-1);
    } else {
        kind_ = any ? kind::single_byte : kind::ascii;
    }
}

void terminal_charset::build_output(iconv_t to, const char* acsc) {
    // The terminal's line-drawing characters, by their VT100 names.
    char acs[128] = {};
    // The string is pairs of VT100 name and terminal byte; an unpaired last byte ends the loop,
    // and a repeated name keeps its last valid byte.
    for (const char* p = acsc; p && p[0] && p[1]; p += 2)
        if (static_cast<unsigned char>(p[0]) < 0x80 && static_cast<unsigned char>(p[1]) >= 0x20 &&
            static_cast<unsigned char>(p[1]) < 0x7F)
            acs[static_cast<unsigned char>(p[0])] = p[1];

    for (int b = 0; b < 256; ++b) {
        glyph& g = out_[b];
        // Code 0 is drawn as a blank, so an empty cell never sends a NUL.
        char32_t cp = b == 0 ? U' ' : cp866::to_unicode[b];
        if (cp < 0x80) {
            g.s[0] = static_cast<char>(cp);
            g.len = 1;
            continue;
        }
        std::string s;
        if (kind_ == kind::utf8) {
            char u[4];
            s.assign(u, static_cast<std::size_t>(cp866::put_utf8(cp, u)));
            // The PC symbols are drawn one cell wide or two, terminal by terminal.
            g.redo = cp866::is_control(b);
        } else if (to != kNoIconv) {
            s = encode(to, cp);
            // Refuses forms that would upset the screen or not fit: controls, more than one byte
            // in a single-byte set, or a length that fills the whole glyph buffer. Clearing s
            // sends the character to the fallbacks below.
            if (cp866::has_control(s) || (kind_ == kind::single_byte && s.size() != 1) ||
                s.size() >= sizeof g.s)
                s.clear();
            g.redo = s.size() > 1;  // the width of a multibyte character is the terminal's
        }
        if (!s.empty()) {
            // Stored only for a real encoding, so an empty entry later tells file_name that the
            // character cannot be spelled.
            if (b >= 0x80) name_[b - 0x80] = s;  // file names: the characters alone
            std::memcpy(g.s, s.data(), s.size());
            g.len = static_cast<std::uint8_t>(s.size());
        } else if (char v = vt100_for(cp); v && acs[static_cast<unsigned char>(v)]) {
            g.s[0] = acs[static_cast<unsigned char>(v)];
            g.len = 1;
            g.acs = true;
            g.redo = false;
        } else {
            g.s[0] = ascii_for(cp);
            g.len = 1;
            g.redo = false;
        }
    }
}

bool terminal_charset::file_name(const char* cp866_name, std::string& out) const {
    out.clear();
    for (const char* p = cp866_name; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const std::string& n = name_[c - 0x80];
        if (n.empty()) {
            out.clear();
            return false;
        }
        out += n;
    }
    return true;
}

namespace {
// Borrowed, not owned: the charset must outlive its use here, or be replaced with nullptr first.
const terminal_charset* g_file_names = nullptr;
}  // namespace

void use_for_file_names(const terminal_charset* cs) { g_file_names = cs; }

bool file_system_name(const char* cp866_name, std::string& out) {
    // Built once, on the first call, and used while no charset has been set.
    static const terminal_charset utf8("UTF-8");
    return (g_file_names ? g_file_names : &utf8)->file_name(cp866_name, out);
}

multibyte_input::multibyte_input(const std::string& codeset) : cd_(iconv_open(kUcs4, codeset.c_str())) {}

multibyte_input::~multibyte_input() {
    if (ok()) iconv_close(cd_);
}

void multibyte_input::reset() { len_ = 0; }

// Decodes the whole sequence from the start on each call and returns a code page 866 character,
// more or none. Controls and 7Fh count as none.
int multibyte_input::decode(const std::uint8_t* bytes, std::size_t n) const {
    if (!ok() || n == 0 || n > max_bytes) return none;
    char32_t cp = 0;
    switch (charset::decode(cd_, bytes, n, cp)) {
    // A sequence still unfinished at max_bytes is given up, which bounds what push gathers.
    case one::incomplete: return n < max_bytes ? more : none;
    case one::character:
        if (int c = cp866::from_unicode(cp); c >= 0x20 && c != 0x7F) return c;
        return none;
    case one::invalid: break;
    }
    return none;
}

int multibyte_input::push(std::uint8_t b) {
    buf_[len_++] = b;
    int c = decode(buf_, len_);
    // Any answer but more ends the sequence, so the next byte starts a new one.
    if (c != more) len_ = 0;
    return c;
}

}  // namespace charset
