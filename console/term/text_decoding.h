// SPDX-License-Identifier: MIT
// Typed text from byte 80h on -> code page 866 characters, one way for each
// kind of charset the terminal may speak: UTF-8, a single-byte charset (a
// table made at start) and any other multibyte charset (iconv). The key
// decoder keeps the bytes of the character so far and asks after each byte;
// a decoding keeps no state of its own, so copies of a decoder may share one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/term/charset.h"

class text_decoding {
public:
    // Results of decode besides a code page 866 byte.
    static constexpr int more = charset::multibyte_input::more;  // the character goes on
    static constexpr int none = charset::multibyte_input::none;  // no code page 866 character: dropped
    static constexpr int broken = -3;  // the last byte cannot go on: the ones before are dropped
    // The longest character any decoding takes.
    static constexpr std::size_t max_bytes = charset::multibyte_input::max_bytes;

    virtual ~text_decoding() = default;
    // The bytes of one character so far (bytes[0] from 80h on, n from 1 to
    // max_bytes): the code page 866 byte of the character they make, more,
    // none (all n are dropped) or broken (the first n - 1 are dropped, the
    // last one is taken afresh). Never more at max_bytes.
    virtual int decode(const std::uint8_t* bytes, std::size_t n) const = 0;
    // Whether an X10 mouse report's coordinate that begins with byte b takes
    // two bytes (a terminal speaking UTF-8 sends large ones as characters).
    virtual bool two_byte_coordinate(std::uint8_t /*b*/) const { return false; }
};

class utf8_text final : public text_decoding {
public:
    int decode(const std::uint8_t* bytes, std::size_t n) const override;
    bool two_byte_coordinate(std::uint8_t b) const override { return b >= 0xC2 && b <= 0xDF; }
};

// map[b - 0x80] is the code page 866 byte of byte b, or -1 for none.
class single_byte_text final : public text_decoding {
public:
    explicit single_byte_text(const std::array<std::int16_t, 128>& map) : map_(map) {}
    int decode(const std::uint8_t* bytes, std::size_t n) const override;

private:
    std::array<std::int16_t, 128> map_;
};

// A character goes on until the charset says it is whole; a control code
// cuts it short. The charset's converter must outlive the decoding.
class multibyte_text final : public text_decoding {
public:
    explicit multibyte_text(const charset::multibyte_input& in) : in_(in) {}
    int decode(const std::uint8_t* bytes, std::size_t n) const override;

private:
    const charset::multibyte_input& in_;
};
