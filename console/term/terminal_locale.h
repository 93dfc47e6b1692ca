// SPDX-License-Identifier: MIT
// The character set the terminal is spoken to in, settled once at start: the
// locale's (LC_CTYPE from the environment); in the C and POSIX locales
// UTF-8 when the terminal says it decodes it, else ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/term/charset.h"
#include "console/term/key_decoder.h"

class terminal_locale {
public:
    // Takes the locale from the environment and, in the C locale, asks the
    // terminal (in raw mode, read from in, written to on out) whether it
    // decodes UTF-8. acsc: the terminal's line-drawing characters
    // (terminfo). File names follow the charset from here on.
    void settle(int in, int out, const std::string& acsc);
    ~terminal_locale();

    const charset::terminal_charset& chars() const { return *cs_; }
    // The decoder takes typed bytes in the charset.
    void configure(key_decoder& d);
    // Keys typed while the terminal was being asked; empty afterwards.
    std::string take_typed_ahead();
    // Removes a position report that came after the wait from the n bytes
    // at buf (once, within a few seconds of the question); the new length.
    std::size_t drop_late_report(std::uint8_t* buf, std::size_t n);
    // Whether the terminal was asked, and its answer.
    bool asked() const { return asked_; }

private:
    std::unique_ptr<charset::terminal_charset> cs_;
    std::unique_ptr<charset::multibyte_input> mb_;
    std::string typed_;
    bool asked_ = false;
    bool late_ = false;  // no answer in time: it may still come
    std::int64_t asked_ms_ = 0;
};
