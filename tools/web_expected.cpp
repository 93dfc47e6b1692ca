// SPDX-License-Identifier: MIT
// What the browser tests expect, from the descriptions every other test
// uses. `--count N` writes the count file for N (tests/support/count_oracle.h)
// to standard output, `--range N OFFSET LENGTH` the LENGTH bytes of it from
// OFFSET (fewer at its end), `--group J` the bytes of group J alone, `--digest N`
// the count file's digest: FNV-1a over its little-endian 32-bit words (the
// last one padded with zeros), in hex; `--cp866` the Unicode code point shown
// for each code page 866 byte, as a JSON array. Otherwise the
// screens of the dialogue (tests/support/screens.h) as the web page's test
// hook gives them: the 4000 bytes of the text page in code page 866 and the
// cursor, as JSON. Each argument names a
// screen: welcome, farewell, cleared, name:TYPED, banner:DIGITS,
// note:DIGITS, menu:DIGITS,BLOCKS,LIT, progress:DIGITS,BLOCKS,
// create_error:TYPED, zero:DIGITS (the digits and "ERROR"),
// write_error:DIGITS,BLOCKS. The output maps each argument to
// {"page": [...], "cursor": {"x", "y", "visible"}}.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/support/count_oracle.h"
#include "tests/support/screens.h"

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> v;
    std::size_t at = 0;
    for (;;) {
        std::size_t comma = s.find(',', at);
        v.push_back(s.substr(at, comma - at));
        if (comma == std::string::npos) return v;
        at = comma + 1;
    }
}

[[noreturn]] void bad(const std::string& arg) {
    std::fprintf(stderr, "web_expected: unknown screen %s\n", arg.c_str());
    std::exit(2);
}

screens::picture screen_of(const std::string& arg) {
    std::size_t colon = arg.find(':');
    std::string kind = arg.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : arg.substr(colon + 1);
    std::vector<std::string> a = split(rest);
    auto num = [&](std::size_t i) {
        if (i >= a.size()) bad(arg);
        return std::atoi(a[i].c_str());
    };
    if (kind == "welcome") return screens::welcome();
    if (kind == "farewell") return screens::farewell();
    if (kind == "cleared") return screens::cleared();
    if (kind == "name") return screens::name_field(rest);
    if (kind == "banner") return screens::banner(rest);
    if (kind == "note") return screens::size_note(rest);
    if (kind == "menu") return screens::menu(a.at(0), num(1), num(2));
    if (kind == "progress") return screens::progress(a.at(0), num(1));
    // The messages at the console cursor, still at the top-left in a first run.
    if (kind == "create_error")
        return screens::name_field(rest).cursor(0, 0, false).print(screens::kCreateError);
    if (kind == "zero") return screens::banner(rest).print("ERROR");
    if (kind == "write_error") return screens::progress(a.at(0), num(1)).print(screens::kWriteError);
    bad(arg);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::string(argv[1]) == "--count" || std::string(argv[1]) == "--group")) {
        std::string out;
        if (std::string(argv[1]) == "--count") out = oracle::count_bytes(std::atoi(argv[2]));
        else oracle::append_group(out, std::atoi(argv[2]));
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--range") {
        oracle::count_reader r(std::atoi(argv[2]));
        std::uint64_t skip = std::strtoull(argv[3], nullptr, 10);
        std::string buf(1 << 20, '\0');
        while (skip > 0) {
            std::size_t n =
                r.read(buf.data(), skip < buf.size() ? static_cast<std::size_t>(skip) : buf.size());
            if (n == 0) return 0;
            skip -= n;
        }
        buf.resize(std::strtoull(argv[4], nullptr, 10));
        buf.resize(r.read(buf.data(), buf.size()));
        std::fwrite(buf.data(), 1, buf.size(), stdout);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--digest") {
        oracle::count_reader r(std::atoi(argv[2]));
        std::string buf(1 << 20, '\0');
        std::uint32_t h = 0x811C9DC5u;
        while (std::size_t n = r.read(buf.data(), buf.size())) {
            while (n % 4) buf[n++] = 0;  // only the last read is short
            for (std::size_t i = 0; i < n; i += 4) {
                std::uint32_t w = static_cast<unsigned char>(buf[i]) |
                                  static_cast<unsigned char>(buf[i + 1]) << 8 |
                                  static_cast<unsigned char>(buf[i + 2]) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(buf[i + 3])) << 24;
                h = (h ^ w) * 0x01000193u;
            }
        }
        std::printf("%08x\n", h);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--cp866") {
        for (int b = 0; b < 256; ++b)
            std::printf("%s%u", b ? "," : "[", static_cast<unsigned>(cp866::to_unicode[b]));
        std::printf("]\n");
        return 0;
    }
    std::printf("{");
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        screens::picture p = screen_of(arg);
        std::string key;
        for (char c : arg) {
            if (c == '"' || c == '\\') key += '\\';
            key += c;
        }
        std::printf("%s\n\"%s\": {\"page\": [", i > 1 ? "," : "", key.c_str());
        for (int n = 0; n < screens::kCols * screens::kRows; ++n) {
            int b = cp866::from_unicode(p.ch[n]);
            if (b < 0) {
                std::fprintf(stderr, "web_expected: U+%04X has no code page 866 form\n",
                             static_cast<unsigned>(p.ch[n]));
                return 1;
            }
            std::printf("%s%d,%d", n ? "," : "", b, p.attr[n]);
        }
        std::printf("], \"cursor\": {\"x\": %d, \"y\": %d, \"visible\": %s}}", p.cur_x, p.cur_y,
                    p.cur_visible ? "true" : "false");
    }
    std::printf("\n}\n");
    return 0;
}
