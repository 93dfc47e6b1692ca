// SPDX-License-Identifier: MIT
// Fuzz target of the terminal input decoder: any bytes, cut into any pieces
// and fed at any clock steps, between ticks and drops, give only valid key
// words, never a crash or a read past the bytes given, and never a pending
// key or paste that the wait it asks for does not resolve (the input loop
// would spin). When no time passes, where the bytes are cut must not matter.
// After any input, what terminals send unasked (a control string, a mouse or
// focus report, paste marks) made from the same bytes is swallowed whole:
// only the key after it, or the pasted text, comes out. A paste made of the
// same bytes (ESC aside) types what they type up to its first line end, and
// after a flush inside it nothing comes out until its end mark.
//
// Input: a flags byte (bit 0: a single-byte locale; bit 1: the clock stands
// still; bit 2, without bit 0: an EUC-JP locale), then operations, each a byte op and what it takes:
//   op & 3 == 0: feed the next op >> 2 bytes (0..63) as one read
//   op & 3 == 1: the clock moves on by the next byte (ms), then a tick
//   op & 3 == 2: the clock moves on by op >> 2 ms, then drop_pending (a flush)
//   op & 3 == 3: the clock moves on by the wait the decoder asks for, then a tick
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/term/key_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

// A word a US PC keyboard can give: a typed character with the scan code of
// its key, a keypad key with its own, or a key without a character (scan
// codes up to Alt+Tab, A5h).
bool valid_word(std::uint16_t w) {
    if (w == 0) return false;
    int ch = w & 0xFF, scan = w >> 8;
    if (ch == 0) return scan >= 0x01 && scan <= 0xA5;
    if (key::for_char(static_cast<std::uint8_t>(ch)) == w) return true;
    static constexpr std::uint16_t kPad[] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737,
                                             0x4838, 0x4939, 0x372A, 0x4E2B, 0x4A2D, 0x532E, 0x352F};
    for (auto p : kPad)
        if (p == w) return true;
    return false;
}

void check_words(const std::vector<std::uint16_t>& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i)
        FUZZ_CHECK(valid_word(out[i]), "key word %04X is not one a keyboard gives", out[i]);
}

// What a waiting input loop does: it sleeps for wait_ms and ticks. That must
// settle the pending key, and ask for no wait at once again, or the loop
// would wake up again and again.
void check_wait_resolves(const key_decoder& d, std::int64_t now) {
    int w = d.wait_ms(now);
    FUZZ_CHECK((w < 0) == !(d.pending() || d.in_paste()), "wait_ms %d while pending is %d, in a paste %d", w,
               d.pending(), d.in_paste());
    if (w < 0) return;
    key_decoder copy = d;
    std::vector<std::uint16_t> out;
    copy.tick(now + w, out);
    FUZZ_CHECK(!copy.pending(), "still pending after the wait of %d ms it asked for", w);
    FUZZ_CHECK(copy.wait_ms(now + w) != 0, "after the wait of %d ms it asks for none again", w);
    check_words(out, 0);
}

// Decodes bytes in one read after silence; the keys.
std::vector<std::uint16_t> decode_after(key_decoder& d, const std::string& bytes, std::int64_t& now) {
    std::vector<std::uint16_t> out;
    now += 10'000;
    d.tick(now, out);
    out.clear();
    d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now, out);
    now += 10'000;
    d.tick(now, out);
    return out;
}

// Something a terminal sends unasked, made of the input bytes: kind picks a
// control string (OSC, DCS, APC, PM, SOS; ended by BEL or ST), a mouse
// report (X10, SGR, urxvt) or a focus report.
std::string report(unsigned kind, const std::uint8_t* data, std::size_t size) {
    std::string body;
    for (std::size_t i = 0; i < size && body.size() < 300; ++i) {
        std::uint8_t b = data[i];
        if (b != 0x07 && b != 0x1B && b != 0x18 && b != 0x1A) body += static_cast<char>(b);
    }
    auto num = [&](std::size_t i) { return std::to_string(i < size ? data[i] * 7 % 1000 : 1); };
    auto byte = [&](std::size_t i) { return static_cast<char>(0x20 + (i < size ? data[i] % 0x5F : 0)); };
    static const char intro[] = "]P_^X";
    switch (kind % 9) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: return std::string("\x1b") + intro[kind % 9] + body + (kind & 16 ? "\x07" : "\x1b\\");
    case 5: return std::string("\x1b[M") + byte(1) + byte(2) + byte(3);
    case 6: return "\x1b[<" + num(1) + ";" + num(2) + ";" + num(3) + (kind & 16 ? "M" : "m");
    case 7: return "\x1b[" + num(1) + ";" + num(2) + ";" + num(3) + "M";
    default: return kind & 16 ? "\x1b[I" : "\x1b[O";
    }
}

// A locale with a single-byte character set: some bytes from 80h have no
// character, the others map onto code page 866.
std::array<std::int16_t, 128> single_byte_map() {
    std::array<std::int16_t, 128> m{};
    for (int i = 0; i < 128; ++i)
        m[static_cast<std::size_t>(i)] = i % 7 == 3 ? -1 : static_cast<std::int16_t>(0x80 + (i * 37) % 128);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool single = data[0] & 1;
    const bool still = data[0] & 2;
    const bool multibyte = !single && (data[0] & 4);
    static const charset::multibyte_input euc_jp("EUC-JP");
    key_decoder d;
    if (single) d.set_single_byte(single_byte_map());
    if (multibyte) d.set_multibyte(&euc_jp);

    std::vector<std::uint16_t> out;
    std::vector<std::uint8_t> fed;  // every byte fed, in order
    std::int64_t now = 1000;
    std::size_t i = 1;
    while (i < size) {
        std::uint8_t op = data[i++];
        std::size_t before = out.size();
        switch (op & 3) {
        case 0: {
            std::size_t n = std::min<std::size_t>(op >> 2, size - i);
            // A buffer of exactly n bytes, so that a read past it is caught.
            std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[n]);
            if (n) std::memcpy(piece.get(), data + i, n);
            d.feed(piece.get(), n, now, out);
            fed.insert(fed.end(), data + i, data + i + n);
            i += n;
            break;
        }
        case 1:
            if (i < size && !still) now += data[i];
            ++i;
            d.tick(now, out);
            break;
        case 2:
            if (still) break;  // a flush changes what comes out; not in that mode
            now += op >> 2;
            d.drop_pending();
            break;
        case 3: {
            int w = d.wait_ms(now);
            if (w > 0 && !still) now += w;
            d.tick(now, out);
            break;
        }
        }
        check_words(out, before);
        check_wait_resolves(d, now);
    }
    std::size_t before = out.size();
    d.tick(now + 10'000, out);
    check_words(out, before);
    FUZZ_CHECK(!d.pending(), "a key is still pending after ten seconds of silence");

    // Reports after all that: swallowed whole, the key after them stays.
    {
        key_decoder plain;
        if (single) plain.set_single_byte(single_byte_map());
        if (multibyte) plain.set_multibyte(&euc_jp);
        std::int64_t t = now;
        const std::vector<std::uint16_t> z = decode_after(plain, "z", t);
        unsigned kind = data[0] >> 2;
        std::string r = report(kind, data + 1, size - 1);
        std::vector<std::uint16_t> got = decode_after(d, r + "z", now);
        FUZZ_CHECK(got == z, "a report of kind %u (%zu bytes) gave %zu keys, not z alone", kind % 9, r.size(),
                   got.size());
        // Pasted text between its marks gives the keys of the text alone.
        std::string text;
        for (std::size_t k = 1; k < size && text.size() < 64; ++k)
            if (data[k] >= 0x20 && data[k] < 0x7F) text += static_cast<char>(data[k]);
        std::vector<std::uint16_t> pasted = decode_after(d, "\x1b[200~" + text + "\x1b[201~", now);
        FUZZ_CHECK(pasted == decode_after(plain, text, t), "pasted text gave other keys than typed");
        // Any bytes but ESC pasted: the keys of those up to the first line
        // end, then the key after the paste.
        std::string any;
        for (std::size_t k = 1; k < size && any.size() < 200; ++k)
            if (data[k] != 0x1B) any += static_cast<char>(data[k]);
        std::string line = any.substr(0, any.find_first_of("\r\n"));
        std::vector<std::uint16_t> want = decode_after(plain, line, t);
        want.push_back(z[0]);
        got = decode_after(d, "\x1b[200~" + any + "\x1b[201~z", now);
        FUZZ_CHECK(got == want, "a paste of %zu bytes gave %zu keys, not the %zu of its first line and z",
                   any.size(), got.size(), want.size());
        // A flush inside a paste: nothing more of it, whatever comes before
        // its end mark.
        std::string first = "\x1b[200~" + any.substr(0, any.size() / 2);
        std::string rest = any.substr(any.size() / 2) + "\x1b[201~z";
        now += 10'000;
        d.tick(now, got);
        d.feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(), now, got);
        d.drop_pending();
        got.clear();
        d.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), now + 1, got);
        now += 10'000;
        d.tick(now, got);
        FUZZ_CHECK(got == z, "after a flush inside a paste %zu keys came, not z alone", got.size());
    }

    if (still) {
        // The same bytes in one read at the same moment give the same keys.
        key_decoder whole;
        if (single) whole.set_single_byte(single_byte_map());
        if (multibyte) whole.set_multibyte(&euc_jp);
        std::vector<std::uint16_t> once;
        std::unique_ptr<std::uint8_t[]> all(new std::uint8_t[fed.size()]);
        if (!fed.empty()) std::memcpy(all.get(), fed.data(), fed.size());
        whole.feed(all.get(), fed.size(), now, once);
        whole.tick(now, once);
        whole.tick(now + 10'000, once);
        FUZZ_CHECK(once == out, "%zu keys in pieces, %zu in one read of the same %zu bytes", out.size(),
                   once.size(), fed.size());
    }
    return 0;
}
