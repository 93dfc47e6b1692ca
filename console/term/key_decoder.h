// SPDX-License-Identifier: MIT
// Terminal input bytes -> BIOS key words of a US PC keyboard. The decoder
// knows the terminals' syntax (which bytes are which key with which
// modifiers); which word a PC keyboard gives for that key is in keys.h.
//
// A small state machine, a pure function of the bytes fed and of a clock, so
// that it can be tested as a table. It knows the common encodings of the
// terminals: CSI and SS3 sequences with xterm modifiers (CSI 1;mod X), the
// PuTTY, Linux console and rxvt variants, ESC + key as Alt + key and the
// control codes. Text from byte 80h on is the charset's: a text_decoding
// (UTF-8 unless told otherwise) turns it into code page 866.
//
// A lone ESC cannot be told from the start of a sequence by the bytes alone:
// it is decided only after esc_timeout_ms of silence, never at the end of one
// buffer (sequences get split across reads). Sequences that are not
// understood are swallowed up to their final byte; they never come out as
// typed keys. So are what terminals send unasked: control strings (OSC, DCS,
// APC, PM, SOS up to BEL or ST, at most kMaxString bytes), focus reports and
// the marks around pasted text.
//
// Mouse reports (X10's CSI M and three bytes, SGR's CSI < b ; x ; y M or m,
// urxvt's CSI b ; x ; y M) become mouse events among the keys when the
// caller takes them (the feed and tick of con_keys); they never come out as
// keys. Motion, the horizontal wheel and the buttons past the third are
// none of the console's events and are dropped, as is any report inside a
// paste.
//
// Pasted text (between the marks of bracketed paste, CSI 200 ~ and CSI
// 201 ~) is typed up to its first line end; that line end and the rest of
// the paste are thrown away, so that a paste never presses Enter and answers
// no more than the prompt it lands in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/backend.h"
#include "console/term/charset.h"
#include "console/term/text_decoding.h"

class key_decoder {
public:
    // Silence after which an ESC (or ESC [, ESC O, ESC ESC) stands for itself.
    static constexpr int esc_timeout_ms = 30;
    // Silence after which a sequence or a UTF-8 character that was begun but
    // not finished is given up (dropped).
    static constexpr int seq_timeout_ms = 100;
    // Longest terminal control string (OSC, DCS, ...) swallowed; the bytes
    // after one that runs longer are keys again.
    static constexpr int kMaxString = 4096;
    // Silence after which a paste whose end mark has not come is over: the
    // mark was lost, and Enter must not stay swallowed.
    static constexpr int paste_timeout_ms = 1000;

    // Decodes bytes that arrived at now_ms; complete keys are appended to out.
    void feed(const std::uint8_t* data, std::size_t n, std::int64_t now_ms, std::vector<std::uint16_t>& out);
    // To be called when no input is waiting: resolves what is pending once
    // the silence since the last byte is long enough (a lone ESC is Esc).
    void tick(std::int64_t now_ms, std::vector<std::uint16_t>& out);
    // The same, the keys appended to out.keys and the mouse events to
    // out.mouse, each in its place among the keys.
    void feed(const std::uint8_t* data, std::size_t n, std::int64_t now_ms, con_keys& out);
    void tick(std::int64_t now_ms, con_keys& out);
    // Milliseconds until tick can resolve something; -1 when nothing is
    // pending and no paste is under way.
    int wait_ms(std::int64_t now_ms) const;
    // True while a key is only partly received.
    bool pending() const { return state_ != st::ground; }
    // True between the marks of a paste.
    bool in_paste() const { return paste_ != paste::none; }
    // Forgets everything, the partly received key and a paste included.
    void reset();
    // The partly received key (if any) is finished but thrown away, so that
    // the rest of its bytes never come out as typed keys; so is the rest of
    // a paste under way, up to its end mark.
    void drop_pending();

    // Input in a single-byte character set instead of UTF-8: map[b - 0x80] is
    // the code page 866 byte of input byte b (>= 80h), or -1 for none.
    void set_single_byte(const std::array<std::int16_t, 128>& map);
    // Input in another multibyte charset (EUC-JP, GB18030, ...): every byte
    // from 80h on, and what follows it up to the character's end, is decoded
    // by text (which must outlive its use here; copies of the decoder share it).
    void set_multibyte(const charset::multibyte_input* text);

private:
    enum class st { ground, esc, esc_esc, csi, csi_linux, ss3, text, str, str_esc, mouse };
    // Outside a paste; in one, typing it; in one, throwing the rest away.
    enum class paste { none, typing, dropping };
    static constexpr int kEnterScan = 0x1C;  // the Enter key's scan code

    // The key in progress is over: back to the ground state.
    void to_ground();
    // Resolves the key in progress after its silence.
    void settle(std::int64_t now_ms, std::vector<std::uint16_t>& out);

    void ground(std::uint8_t b, std::vector<std::uint16_t>& out);
    void after_esc(std::uint8_t b, std::vector<std::uint16_t>& out);
    void in_csi(std::uint8_t b, std::vector<std::uint16_t>& out);
    void in_ss3(std::uint8_t b, std::vector<std::uint16_t>& out);
    // A character from byte 80h on: begun by b (alt: with ESC before it),
    // then each byte that follows.
    void begin_text(std::uint8_t b, bool alt, std::vector<std::uint16_t>& out);
    void in_text(std::uint8_t b, std::vector<std::uint16_t>& out);
    void in_str(std::uint8_t b, std::vector<std::uint16_t>& out);
    void in_mouse(std::uint8_t b, std::vector<std::uint16_t>& out);
    // A report's button code (xterm's: the button in bits 0-1, Shift 4,
    // Meta 8, Ctrl 16, motion 32, wheel 64, the buttons past the third 128)
    // at the 1-based cell (x, y); release: SGR's final m.
    void emit_mouse(int code, int x, int y, bool release, std::vector<std::uint16_t>& out);
    void emit(std::uint16_t w, std::vector<std::uint16_t>& out);
    void start_seq(st s);
    void dispatch_csi(std::uint8_t final_byte, std::vector<std::uint16_t>& out);
    void dispatch_ss3(std::uint8_t final_byte, std::vector<std::uint16_t>& out);
    using dispatcher = void (key_decoder::*)(std::uint8_t, std::vector<std::uint16_t>&);
    // A final byte ends the sequence (dispatched); any other byte that is
    // not part of it breaks it.
    void end_seq(std::uint8_t b, dispatcher dispatch, std::vector<std::uint16_t>& out);
    void char_key(std::uint8_t cp866, std::vector<std::uint16_t>& out);
    int param(int i, int dflt) const;
    int timeout_ms() const;

    st state_ = st::ground;
    std::int64_t last_ms_ = 0;
    bool alt_ = false;   // ESC ESC [ ... or ESC + a character: Alt + the key
    bool drop_ = false;  // the key in progress is thrown away
    paste paste_ = paste::none;
    // CSI / SS3 collection
    static constexpr int kMaxParams = 8;
    int params_[kMaxParams] = {};
    int nparams_ = 0;          // parameters begun (a digit or ';' seen)
    bool seq_bytes_ = false;   // any byte after ESC [ / ESC O
    bool private_ = false;     // a private marker < = > ? was seen
    std::uint8_t marker_ = 0;  // the first of them
    bool inter_ = false;       // an intermediate byte was seen
    // Control strings (OSC, DCS, APC, PM, SOS): the byte after ESC, and the
    // bytes of the string so far
    std::uint8_t str_intro_ = 0;
    int str_len_ = 0;
    // An X10 mouse report: the values read (button, column, row; each a
    // byte from 20h, or a character of two bytes in UTF-8), the first byte
    // of a value of two bytes
    int mouse_vals_[3] = {};
    int mouse_got_ = 0;
    int mouse_half_ = -1;
    // Where mouse events go (the caller of the feed or tick of con_keys),
    // nullptr when the caller takes keys alone.
    std::vector<con_keys::mouse_at>* mouse_out_ = nullptr;
    // Text: the charset's decoding (shared by copies) and the bytes of the
    // character so far
    std::shared_ptr<const text_decoding> text_ = std::make_shared<const utf8_text>();
    std::uint8_t text_bytes_[text_decoding::max_bytes] = {};
    std::size_t text_len_ = 0;
};
