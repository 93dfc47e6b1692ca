// SPDX-License-Identifier: MIT
#include "console/windows/console_keys.h"

#include "console/cp866.h"
#include "console/keys.h"

namespace windows_keys {

namespace {

// Virtual-key codes the translation looks at.
constexpr std::uint16_t vk_back = 0x08, vk_tab = 0x09, vk_return = 0x0D, vk_menu = 0x12, vk_escape = 0x1B,
                        vk_space = 0x20, vk_f1 = 0x70, vk_f12 = 0x7B;

// The cursor block by virtual key.
struct nav_vk {
    std::uint16_t vk;
    key::nav k;
};
constexpr nav_vk kNav[] = {
    {0x26, key::nav::up},   {0x28, key::nav::down}, {0x25, key::nav::left}, {0x27, key::nav::right},
    {0x24, key::nav::home}, {0x23, key::nav::end},  {0x21, key::nav::pgup}, {0x22, key::nav::pgdn},
    {0x2D, key::nav::ins},  {0x2E, key::nav::del},
};

bool is_modifier(std::uint16_t vk) {
    switch (vk) {
    case 0x10:
    case 0x11:
    case vk_menu:  // Shift, Ctrl, Alt
    case 0x13:
    case 0x14:
    case 0x90:
    case 0x91:  // Pause, Caps, Num and Scroll Lock
    case 0x5B:
    case 0x5C:
    case 0x5D:  // the Windows keys, Menu
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:  // left and right forms
        return true;
    default: return false;
    }
}

// The key word of a typed code point, or 0.
std::uint16_t typed(char16_t ch) {
    int b = cp866::from_unicode(ch);
    return b > 0 ? key::for_char(static_cast<std::uint8_t>(b)) : 0;
}

}  // namespace

std::uint16_t word(const event& e) {
    bool alt_key = (e.state & (left_alt | right_alt)) != 0;
    bool ctrl_key = (e.state & (left_ctrl | right_ctrl)) != 0;
    // AltGr arrives as Ctrl+Alt with the character it types: that character
    // is typed as itself.
    bool altgr = alt_key && ctrl_key && e.ch >= 0x20;
    key::mods m;
    m.alt = alt_key && !altgr;
    m.ctrl = ctrl_key && !altgr;
    m.shift = (e.state & shift) != 0;

    if (!e.down) {
        // A character entered as Alt + digits on the number pad comes with
        // the release of Alt.
        return e.vk == vk_menu && e.ch != 0 ? typed(e.ch) : 0;
    }
    if (is_modifier(e.vk)) return 0;

    if (e.vk >= vk_f1 && e.vk <= vk_f12) return key::fn_key(e.vk - vk_f1 + 1, m);
    // The cursor block; on the number pad with Num Lock on these keys type
    // digits and the point instead (and come with another virtual key).
    for (const nav_vk& n : kNav)
        if (n.vk == e.vk) return key::nav_key(n.k, m);

    switch (e.vk) {
    // The console's Esc comes with character 1Bh; some hosts give it with none.
    case vk_escape: return m.alt ? key::word(0x01, 0) : key::esc;
    case vk_return:
        if (m.alt) return key::alt_of('\r');
        return m.ctrl ? key::ctrl_enter : key::enter;
    case vk_back:
        if (m.alt) return key::alt_of('\b');
        return m.ctrl ? key::word(0x0E, 0x7F) : key::backspace;
    case vk_tab:
        if (m.alt) return key::alt_of('\t');
        if (m.ctrl) return key::word(0x94, 0);
        return m.shift ? key::shift_tab : key::tab;
    default: break;
    }

    if (m.alt) {
        // Alt + a letter or digit key: the key's scan code alone; the virtual
        // key names the key whatever the layout types on it.
        if (e.vk >= 'A' && e.vk <= 'Z') return key::alt(static_cast<char>(e.vk - 'A' + 'a'));
        if (e.vk >= '0' && e.vk <= '9') return key::alt(static_cast<char>(e.vk));
        if (e.vk == vk_space) return key::space;  // Alt+Space keeps its character
        int b = cp866::from_unicode(e.ch);
        return b > 0 ? key::alt_of(static_cast<std::uint8_t>(b)) : 0;
    }

    if (m.ctrl && e.ch == 0) {
        // Ctrl with a key that gives no character here: Ctrl+letter and
        // Ctrl+2 (NUL) by the virtual key.
        if (e.vk >= 'A' && e.vk <= 'Z') return key::ctrl(static_cast<char>(e.vk));
        if (e.vk == '2') return key::word(0x03, 0);
        return 0;
    }
    if (e.ch == 0) return 0;

    // The number pad (virtual keys 60h..6Fh) keeps scan codes of its own.
    if (e.vk >= 0x60 && e.vk <= 0x6F && e.ch < 0x80)
        if (std::uint16_t w = key::keypad(static_cast<char>(e.ch))) return w;
    // Typed characters take the scan code of the key that types them on a
    // US keyboard (or, for Cyrillic, on the Russian layout).
    return typed(e.ch);
}

void mouse_events(const mouse_record& r, std::uint32_t& held, std::vector<con_mouse>& out) {
    con_mouse m;
    m.x = r.x;
    m.y = r.y;
    m.shift = (r.state & shift) != 0;
    m.ctrl = (r.state & (left_ctrl | right_ctrl)) != 0;
    m.alt = (r.state & (left_alt | right_alt)) != 0;
    if (r.flags & mouse_hwheeled) return;
    if (r.flags & mouse_wheeled) {
        auto turn = static_cast<std::int16_t>(r.buttons >> 16);  // away from the user: up
        if (turn == 0) return;
        m.kind = turn > 0 ? con_mouse_kind::wheel_up : con_mouse_kind::wheel_down;
        m.button = con_button::none;
        out.push_back(m);
        return;
    }
    const struct {
        std::uint32_t bit;
        con_button b;
    } buttons[] = {{button_left, con_button::left},
                   {button_middle, con_button::middle},
                   {button_right, con_button::right}};
    for (const auto& b : buttons) {
        bool now = (r.buttons & b.bit) != 0, before = (held & b.bit) != 0;
        if (now == before) continue;
        m.kind = now ? con_mouse_kind::press : con_mouse_kind::release;
        m.button = b.b;
        out.push_back(m);
    }
    held = r.buttons & (button_left | button_middle | button_right);
}

}  // namespace windows_keys
