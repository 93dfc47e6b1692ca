// SPDX-License-Identifier: MIT
#include "console/term/terminal_locale.h"

#include <langinfo.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <cstring>

#include "console/term/clock.h"
#include "console/term/utf8_probe.h"

namespace {

constexpr int kLateReportMs = 5000;  // how long a late answer is looked out for

}  // namespace

// The file-name code was given cs_'s raw pointer in settle; it is withdrawn here, before the
// members are destroyed.
terminal_locale::~terminal_locale() {
    if (cs_) charset::use_for_file_names(nullptr);
}

void terminal_locale::settle(int in, int out, const std::string& acsc) {
    const char* name = std::setlocale(LC_CTYPE, "");
    std::string codeset = nl_langinfo(CODESET);
    // A failed setlocale leaves the current locale in force, so the name and the codeset both
    // describe that one; if it is C, the terminal is asked.
    if (!name) name = std::setlocale(LC_CTYPE, nullptr);  // the locale asked for is not there
    bool c_locale = name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
    if (c_locale) {
        asked_ = true;
        // Taken before the question, so the time ask spends waiting counts towards kLateReportMs.
        asked_ms_ = term_clock::now_ms();
        int column = utf8_probe::ask(in, out, typed_);
        late_ = column < 0;
        if (utf8_probe::decodes_utf8(column)) codeset = "UTF-8";
    }
    cs_ = std::make_unique<charset::terminal_charset>(codeset, acsc.c_str());
    charset::use_for_file_names(cs_.get());
}

// Needs settle first, as cs_ is dereferenced. The decoder gets mb_ by pointer, so this object has
// to outlive its use there.
void terminal_locale::configure(key_decoder& d) {
    switch (cs_->what()) {
    case charset::kind::utf8: break;
    case charset::kind::single_byte:
    case charset::kind::ascii: d.set_single_byte(cs_->input_map()); break;
    case charset::kind::multibyte:
        mb_ = std::make_unique<charset::multibyte_input>(cs_->codeset());
        if (mb_->ok()) d.set_multibyte(mb_.get());
        else d.set_single_byte(cs_->input_map());
        break;
    }
}

std::string terminal_locale::take_typed_ahead() {
    std::string t;
    t.swap(typed_);
    return t;
}

// Works in place, since cutting only shortens the data: 10 bytes with a report at 2 to 8 leave 4.
// Without a find late_ stays set, and the next read is searched too.
std::size_t terminal_locale::drop_late_report(std::uint8_t* buf, std::size_t n) {
    if (!late_) return n;
    if (term_clock::now_ms() - asked_ms_ > kLateReportMs) {
        late_ = false;
        return n;
    }
    std::string s(reinterpret_cast<const char*>(buf), n);
    std::size_t begin = 0, end = 0;
    if (utf8_probe::find_report(s, begin, end) < 0) return n;
    late_ = false;
    s.erase(begin, end - begin);
    std::copy(s.begin(), s.end(), buf);
    return s.size();
}
