// SPDX-License-Identifier: MIT
// UTF-8 for the tests: how long a character is, the characters of a string,
// a code point as UTF-8 and back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace support {

// The bytes of the UTF-8 character that starts with byte c (1 for a stray
// continuation byte, so that a walk always moves on).
inline std::size_t utf8_len(unsigned char c) { return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The characters of a UTF-8 string, one string each.
inline std::vector<std::string> utf8_chars(const std::string& s) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = utf8_len(static_cast<unsigned char>(s[i]));
        v.push_back(s.substr(i, len));
        i += len;
    }
    return v;
}

// Characters in a UTF-8 string.
inline int utf8_length(const std::string& s) { return static_cast<int>(utf8_chars(s).size()); }

// The first n characters of a UTF-8 string.
inline std::string utf8_prefix(const std::string& s, int n) {
    std::string out;
    for (const auto& c : utf8_chars(s)) {
        if (n-- <= 0) break;
        out += c;
    }
    return out;
}

// A code point as UTF-8.
inline std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The code points of a UTF-8 string (the tests' own texts, so well formed).
inline std::u32string utf8_decode(const std::string& s) {
    std::u32string out;
    for (const auto& c : utf8_chars(s)) {
        auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(c[i])); };
        switch (c.size()) {
        case 1: out += b(0); break;
        case 2: out += (b(0) & 0x1F) << 6 | (b(1) & 0x3F); break;
        case 3: out += (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F); break;
        default: out += (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F); break;
        }
    }
    return out;
}

}  // namespace support
