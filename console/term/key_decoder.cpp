// SPDX-License-Identifier: MIT
#include "console/term/key_decoder.h"

#include "console/keys.h"

namespace {

using key::alt_of;
using key::fn_key;
using key::mods;
using key::nav;
using key::nav_key;

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8). Meta
// (Super where a terminal counts it there) is Alt, as ESC + key is, and like
// Alt it outranks Ctrl and Shift; what lies above (Hyper, the lock keys) is
// no modifier of a PC keyboard and is left out.
mods from_param(int m, bool alt) {
    int b = m > 1 ? m - 1 : 0;
    mods r;
    r.shift = (b & 1) != 0;
    r.alt = (b & 2) != 0 || (b & 8) != 0 || alt;
    r.ctrl = (b & 4) != 0;
    return r;
}

// CSI n ~ (and rxvt's CSI n $ / ^ / @): 0 when n is not a key.
std::uint16_t tilde_key(int n, mods m) {
    switch (n) {
    case 1:
    case 7: return nav_key(nav::home, m);
    case 2: return nav_key(nav::ins, m);
    case 3: return nav_key(nav::del, m);
    case 4:
    case 8: return nav_key(nav::end, m);
    case 5: return nav_key(nav::pgup, m);
    case 6: return nav_key(nav::pgdn, m);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return fn_key(n - 10, m);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return fn_key(n - 11, m);
    case 23:
    case 24: return fn_key(n - 12, m);
    default: return 0;
    }
}

// Letter-final keys shared by CSI and SS3: 0 when not a key.
std::uint16_t letter_key(std::uint8_t f, mods m) {
    switch (f) {
    case 'A': return nav_key(nav::up, m);
    case 'B': return nav_key(nav::down, m);
    case 'C': return nav_key(nav::right, m);
    case 'D': return nav_key(nav::left, m);
    case 'H': return nav_key(nav::home, m);
    case 'F': return nav_key(nav::end, m);
    case 'P': return fn_key(1, m);
    case 'Q': return fn_key(2, m);
    case 'R': return fn_key(3, m);
    case 'S': return fn_key(4, m);
    default: return 0;
    }
}

}  // namespace

void key_decoder::reset() {
    to_ground();
    paste_ = paste::none;
}

void key_decoder::to_ground() {
    text_len_ = 0;
    state_ = st::ground;
    alt_ = false;
    drop_ = false;
}

void key_decoder::drop_pending() {
    if (pending()) drop_ = true;
    if (in_paste()) paste_ = paste::dropping;
}

void key_decoder::set_single_byte(const std::array<std::int16_t, 128>& map) {
    text_ = std::make_shared<const single_byte_text>(map);
}

void key_decoder::set_multibyte(const charset::multibyte_input* text) {
    text_ = std::make_shared<const multibyte_text>(*text);
}

void key_decoder::emit(std::uint16_t w, std::vector<std::uint16_t>& out) {
    if (w == 0 || drop_) return;
    // A paste never presses Enter: its first line end ends what it types.
    if (paste_ == paste::typing && (w >> 8) == kEnterScan) paste_ = paste::dropping;
    if (paste_ == paste::dropping) return;
    out.push_back(w);
}

void key_decoder::start_seq(st s) {
    state_ = s;
    nparams_ = 0;
    for (int& p : params_) p = 0;
    seq_bytes_ = false;
    private_ = false;
    marker_ = 0;
    inter_ = false;
}

void key_decoder::emit_mouse(int code, int x, int y, bool release, std::vector<std::uint16_t>& out) {
    if (!mouse_out_ || drop_ || paste_ != paste::none) return;
    if (code & (32 | 128)) return;  // motion; buttons 8 to 11
    con_mouse m;
    m.shift = (code & 4) != 0;
    m.alt = (code & 8) != 0;
    m.ctrl = (code & 16) != 0;
    m.x = x - 1;
    m.y = y - 1;
    int b = code & 3;
    if (code & 64) {
        if (b > 1) return;  // the horizontal wheel
        m.kind = b == 0 ? con_mouse_kind::wheel_up : con_mouse_kind::wheel_down;
        m.button = con_button::none;
    } else if (b == 3) {
        if (release) return;  // SGR's motion without a button
        // X10 and urxvt: a release, which says no button.
        m.kind = con_mouse_kind::release;
        m.button = con_button::none;
    } else {
        m.kind = release ? con_mouse_kind::release : con_mouse_kind::press;
        m.button = b == 0 ? con_button::left : b == 1 ? con_button::middle : con_button::right;
    }
    mouse_out_->push_back({out.size(), m});
}

int key_decoder::param(int i, int dflt) const {
    if (i >= nparams_ || i >= kMaxParams || params_[i] == 0) return dflt;
    return params_[i];
}

int key_decoder::timeout_ms() const {
    // A paste goes on to its end mark: silence in it is the terminal
    // falling behind (a busy machine), not the end of a key, and a mark cut
    // short would leave the paste without its end.
    if (in_paste()) return paste_timeout_ms;
    switch (state_) {
    case st::esc:
    case st::esc_esc: return esc_timeout_ms;
    case st::csi:
    case st::ss3:
    case st::str: return seq_bytes_ ? seq_timeout_ms : esc_timeout_ms;
    default: return seq_timeout_ms;
    }
}

int key_decoder::wait_ms(std::int64_t now_ms) const {
    int timeout = pending() ? timeout_ms() : in_paste() ? paste_timeout_ms : -1;
    if (timeout < 0) return -1;
    std::int64_t left = last_ms_ + timeout - now_ms;
    if (left < 0) return 0;
    return static_cast<int>(left);
}

void key_decoder::char_key(std::uint8_t c, std::vector<std::uint16_t>& out) { emit(key::for_char(c), out); }

void key_decoder::feed(const std::uint8_t* data, std::size_t n, std::int64_t now_ms, con_keys& out) {
    mouse_out_ = &out.mouse;
    feed(data, n, now_ms, out.keys);
    mouse_out_ = nullptr;
}

void key_decoder::tick(std::int64_t now_ms, con_keys& out) {
    mouse_out_ = &out.mouse;
    tick(now_ms, out.keys);
    mouse_out_ = nullptr;
}

void key_decoder::feed(const std::uint8_t* data, std::size_t n, std::int64_t now_ms,
                       std::vector<std::uint16_t>& out) {
    if (n > 0) last_ms_ = now_ms;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = data[i];
        switch (state_) {
        case st::ground: ground(b, out); break;
        case st::esc: after_esc(b, out); break;
        case st::esc_esc:
            if (b == '[' || b == 'O') {
                start_seq(b == '[' ? st::csi : st::ss3);
                alt_ = true;
            } else {
                // The first ESC was a key of its own.
                emit(key::esc, out);
                drop_ = false;
                state_ = st::esc;
                alt_ = false;
                if (b != 0x1B) after_esc(b, out);
                else state_ = st::esc_esc;
            }
            break;
        case st::csi:
        case st::csi_linux: in_csi(b, out); break;
        case st::ss3: in_ss3(b, out); break;
        case st::text: in_text(b, out); break;
        case st::str:
        case st::str_esc: in_str(b, out); break;
        case st::mouse: in_mouse(b, out); break;
        }
    }
}

void key_decoder::tick(std::int64_t now_ms, std::vector<std::uint16_t>& out) {
    settle(now_ms, out);
    // A paste whose end mark never came (it was lost) is over after a long
    // silence, so that Enter is not swallowed for ever.
    if (!pending() && in_paste() && now_ms - last_ms_ >= paste_timeout_ms) paste_ = paste::none;
}

void key_decoder::settle(std::int64_t now_ms, std::vector<std::uint16_t>& out) {
    if (!pending() || now_ms - last_ms_ < timeout_ms()) return;
    switch (state_) {
    case st::esc: emit(key::esc, out); break;
    case st::esc_esc:
        emit(key::esc, out);
        emit(key::esc, out);
        break;
    case st::csi:
    case st::ss3:
        if (!seq_bytes_) {  // ESC [ or ESC O alone: Alt+[ or Alt+O
            if (alt_) emit(key::esc, out);
            emit(key::alt(state_ == st::csi ? '[' : 'O'), out);
        }
        break;     // a sequence cut short is dropped
    case st::str:  // ESC ] (P, _, ^, X) alone: Alt + that key
        if (!seq_bytes_) emit(alt_of(str_intro_), out);
        break;       // a string cut short is dropped
    default: break;  // a character or a mouse report cut short is dropped
    }
    to_ground();
}

void key_decoder::ground(std::uint8_t b, std::vector<std::uint16_t>& out) {
    if (b == 0x1B) {
        start_seq(st::esc);
        alt_ = false;
        return;
    }
    if (b < 0x80) {
        char_key(b, out);
        return;
    }
    begin_text(b, false, out);
}

void key_decoder::after_esc(std::uint8_t b, std::vector<std::uint16_t>& out) {
    if (b == '[') {
        start_seq(st::csi);
        return;
    }
    if (b == 'O') {
        start_seq(st::ss3);
        return;
    }
    if (b == 0x1B) {
        state_ = st::esc_esc;
        return;
    }
    if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
        // OSC, DCS, APC, PM or SOS: a terminal's reply or report, never a key
        // (unless nothing follows: then Alt + the key, decided by silence).
        start_seq(st::str);
        str_intro_ = b;
        str_len_ = 0;
        return;
    }
    if (b >= 0x80) {  // ESC + a character: Alt + its key
        begin_text(b, true, out);
        return;
    }
    std::uint16_t w = alt_of(b);
    if (w != 0) {
        emit(w, out);
        to_ground();
        return;
    }
    // ESC + a byte that makes no Alt key: Esc, then the byte on its own.
    emit(key::esc, out);
    to_ground();
    ground(b, out);
}

void key_decoder::in_csi(std::uint8_t b, std::vector<std::uint16_t>& out) {
    if (state_ == st::csi_linux) {  // Linux console: ESC [ [ A .. E are F1 .. F5
        if (b >= 'A' && b <= 'E') {
            emit(fn_key(b - 'A' + 1, from_param(1, alt_)), out);
            to_ground();
        } else if (b == 0x1B) {
            to_ground();
            start_seq(st::esc);
        } else if (b >= 0x40 && b <= 0x7E) {
            to_ground();
        } else if (b < 0x20 || b >= 0x7F) {
            to_ground();
            ground(b, out);
        }
        return;
    }
    if (!seq_bytes_ && b == '[') {
        seq_bytes_ = true;
        state_ = st::csi_linux;
        return;
    }
    seq_bytes_ = true;
    if (b >= '0' && b <= '9') {
        if (inter_) return;
        if (nparams_ == 0) nparams_ = 1;
        if (nparams_ <= kMaxParams) {
            int& p = params_[nparams_ - 1];
            if (p < 10000) p = p * 10 + (b - '0');
        }
        return;
    }
    if (b == ';' || b == ':') {
        if (nparams_ == 0) nparams_ = 1;
        ++nparams_;
        return;
    }
    if (b >= 0x3C && b <= 0x3F) {  // < = > ?
        if (!private_) marker_ = b;
        private_ = true;
        return;
    }
    if (b >= 0x20 && b <= 0x2F) {
        // rxvt ends its shifted keys with '$' (CSI 2 $ is Shift+Ins).
        if (b == '$' && !private_ && !inter_ && nparams_ > 0) {
            dispatch_csi(b, out);
            return;
        }
        inter_ = true;
        return;
    }
    end_seq(b, &key_decoder::dispatch_csi, out);
}

void key_decoder::end_seq(std::uint8_t b, dispatcher dispatch, std::vector<std::uint16_t>& out) {
    if (b >= 0x40 && b <= 0x7E) {
        (this->*dispatch)(b, out);
        return;
    }
    // ESC or a control byte inside a sequence: the sequence is broken and
    // dropped; the byte starts afresh.
    to_ground();
    ground(b, out);
}

void key_decoder::in_str(std::uint8_t b, std::vector<std::uint16_t>& out) {
    if (state_ == st::str_esc) {
        if (b == '\\') {  // ST: the end of the string
            to_ground();
            return;
        }
        // Any other ESC ends the string cut short and starts afresh.
        bool drop = drop_;
        to_ground();
        start_seq(st::esc);
        drop_ = drop;
        after_esc(b, out);
        return;
    }
    seq_bytes_ = true;
    if (b == 0x07 || b == 0x18 || b == 0x1A) {  // BEL ends it, CAN and SUB cancel it
        to_ground();
        return;
    }
    if (b == 0x1B) {
        state_ = st::str_esc;
        return;
    }
    // A string that goes on and on is given up, so that the keys after it
    // are not lost with it.
    if (++str_len_ > kMaxString) {
        to_ground();
        ground(b, out);
    }
}

void key_decoder::in_mouse(std::uint8_t b, std::vector<std::uint16_t>& out) {
    // Button, column and row, each a byte from 20h, or two in UTF-8 where
    // the terminal sends them so (large coordinates).
    int v = b;
    if (mouse_half_ >= 0) {
        v = ((mouse_half_ & 0x1F) << 6) | (b & 0x3F);
        mouse_half_ = -1;
    } else if (text_->two_byte_coordinate(b)) {
        mouse_half_ = b;
        return;
    }
    mouse_vals_[mouse_got_++] = v;
    if (mouse_got_ < 3) return;
    // A coordinate past the 223 cells a byte can tell comes as a byte below
    // 21h (0 from most terminals): a cell off the page.
    auto cell = [](int c) { return c > 0x20 ? c - 0x20 : -1000; };
    emit_mouse(mouse_vals_[0] - 0x20, cell(mouse_vals_[1]), cell(mouse_vals_[2]), false, out);
    to_ground();
}

void key_decoder::dispatch_csi(std::uint8_t f, std::vector<std::uint16_t>& out) {
    if (f == '~' && nparams_ == 1 && !private_ && !inter_ && (params_[0] == 200 || params_[0] == 201)) {
        // The marks of bracketed paste: CSI 200 ~ before pasted text, CSI
        // 201 ~ after it. A mark inside a paste starts nothing new.
        if (alt_) emit(key::esc, out);  // ESC ESC [ 20x ~: the first ESC was a key of its own
        if (params_[0] == 201) paste_ = paste::none;
        else if (paste_ == paste::none) paste_ = paste::typing;
        to_ground();
        return;
    }
    // CSI M: an X10 mouse report; never inside a paste (a terminal sends
    // none there), so that pasted ESC [ M cannot swallow the end mark.
    if (f == 'M' && nparams_ == 0 && !private_ && !inter_ && !in_paste()) {
        state_ = st::mouse;
        mouse_got_ = 0;
        mouse_half_ = -1;
        return;
    }
    if ((f == 'M' || f == 'm') && nparams_ == 3 && !inter_) {
        if (private_ && marker_ == '<') {  // SGR: the code as it is, m for a release
            emit_mouse(params_[0], params_[1], params_[2], f == 'm', out);
        } else if (!private_ && f == 'M') {  // urxvt: the code from 20h, like X10's byte
            emit_mouse(params_[0] - 0x20, params_[1], params_[2], false, out);
        }
        to_ground();
        return;
    }
    std::uint16_t w = 0;
    if (!private_ && !inter_) {
        switch (f) {
        case '~': w = tilde_key(param(0, 0), from_param(param(1, 1), alt_)); break;
        case '$': {  // rxvt: Shift
            mods m = from_param(1, alt_);
            m.shift = true;
            w = tilde_key(param(0, 0), m);
            break;
        }
        case '^':    // rxvt: Ctrl
        case '@': {  // rxvt: Ctrl+Shift
            mods m = from_param(1, alt_);
            m.ctrl = true;
            m.shift = f == '@';
            w = tilde_key(param(0, 0), m);
            break;
        }
        case 'Z': w = key::shift_tab; break;
        case 'a':
        case 'b':
        case 'c':
        case 'd': {  // rxvt: Shift+arrows
            mods m = from_param(1, alt_);
            m.shift = true;
            w = letter_key(static_cast<std::uint8_t>(f - 'a' + 'A'), m);
            break;
        }
        default: w = letter_key(f, from_param(param(1, 1), alt_)); break;
        }
    }
    emit(w, out);
    to_ground();
}

void key_decoder::in_ss3(std::uint8_t b, std::vector<std::uint16_t>& out) {
    if (b >= '0' && b <= '9') {  // ESC O 5 A: the modifier right after O
        seq_bytes_ = true;
        if (nparams_ == 0) nparams_ = 1;
        if (params_[0] < 10000) params_[0] = params_[0] * 10 + (b - '0');
        return;
    }
    if (b == ';') {
        seq_bytes_ = true;
        return;
    }
    end_seq(b, &key_decoder::dispatch_ss3, out);
}

void key_decoder::dispatch_ss3(std::uint8_t f, std::vector<std::uint16_t>& out) {
    mods m = from_param(param(0, 1), alt_);
    std::uint16_t w = letter_key(f, m);
    if (w == 0) {
        // The keypad in application mode: ESC O p .. y are the digits, then
        // Enter and the signs.
        if (f >= 'p' && f <= 'y') w = key::keypad(static_cast<char>('0' + (f - 'p')));
        else if (f == 'M') w = key::keypad('\r');
        else if (f == 'j') w = key::keypad('*');
        else if (f == 'k') w = key::keypad('+');
        else if (f == 'm') w = key::keypad('-');
        else if (f == 'n') w = key::keypad('.');
        else if (f == 'o') w = key::keypad('/');
        else if (f == 'l') w = key::keypad(',');
        else if (f == 'X') w = key::keypad('=');
        else if (f >= 'a' && f <= 'd') {  // rxvt: Ctrl+arrows
            m.ctrl = true;
            w = letter_key(static_cast<std::uint8_t>(f - 'a' + 'A'), m);
        }
        if (w != 0 && m.alt && (w & 0xFF) != 0) w = alt_of(static_cast<std::uint8_t>(w & 0xFF));
    }
    emit(w, out);
    to_ground();
}

void key_decoder::begin_text(std::uint8_t b, bool alt, std::vector<std::uint16_t>& out) {
    state_ = st::text;
    alt_ = alt;
    text_len_ = 0;
    in_text(b, out);
}

void key_decoder::in_text(std::uint8_t b, std::vector<std::uint16_t>& out) {
    text_bytes_[text_len_++] = b;
    int c = text_->decode(text_bytes_, text_len_);
    if (c == text_decoding::more && text_len_ < text_decoding::max_bytes) return;
    if (c >= 0) {
        auto cb = static_cast<std::uint8_t>(c);
        if (alt_) emit(alt_of(cb), out);
        else char_key(cb, out);
    }
    to_ground();
    if (c == text_decoding::broken) ground(b, out);  // the character was cut short
}
