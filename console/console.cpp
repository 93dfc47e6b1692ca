// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cp866.h"
#include "console/test_access.h"

namespace {

using clock_type = std::chrono::steady_clock;
// The clock of the showing rhythm: the real one, or a test's.
clock_type::time_point (*g_now)() = clock_type::now;
// During work that waits for no key, a change is shown once the last showing
// is this old.
constexpr auto kShowEvery = std::chrono::milliseconds(con_busy_every_ms);
// A loop on kbhit waits this long for input each time round: it sees a key
// the moment it comes, yet wakes only about ten times a second while nothing
// happens.
constexpr int kIdleWaitMs = 100;
// Keys taken during long work wait in the queue up to this many; later ones
// are lost, as they would be in a full keyboard buffer.
constexpr std::size_t kTypeAheadMax = 4096;

// The console with no backend in front: it shows nothing, has no keys and
// no files, and a wait for a key, which nothing can end, ends the program.
class no_backend final : public con_backend {
public:
    void present(con_page, const con_cursor&) override {}
    con_keys poll_keys(int timeout_ms) override {
        if (timeout_ms < 0) exit(1);
        return {};
    }
    con_file_ptr open_file(const std::string&) override { return {}; }
    [[noreturn]] void exit(int status) override {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    [[noreturn]] void interrupt() override { exit(1); }
};

no_backend g_none;
con_state g_state;
con_backend* g_backend = &g_none;
std::atomic<void (*)()> g_fatal_cleanup{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "a signal handler reads it");
// What the backend was shown, and when.
struct shown_state {
    bool dirty = false;         // the page or the cursor changed since the backend was last told
    bool unshown = false;       // changed since the last showing
    clock_type::time_point at;  // the last showing
    con_device on;              // the device at the last showing
    bool notice = false;        // the small-device notice stands, for notice_on
    con_device notice_on;
};
shown_state g_shown;

con_page page() { return con_page(g_state.page); }
con_cursor cursor() { return {g_state.cur_x, g_state.cur_y, con_cursor_visible()}; }

// The page on the backend, or, while it does not fit the device, the notice
// in its place (drawn once for each size and picture of the device).
void show(clock_type::time_point now) {
    if (g_shown.dirty) g_backend->changed(page(), cursor());
    g_shown.dirty = false;
    con_device d = g_backend->device();
    g_shown.on = d;
    g_shown.unshown = false;
    if (d.fits()) {
        g_shown.notice = false;
        g_backend->present(page(), cursor());
    } else if (!g_shown.notice || !(d == g_shown.notice_on)) {
        g_backend->show_lines(con_small_notice(d.cols, d.rows, g_backend->language()));
        g_shown.notice = true;
        g_shown.notice_on = d;
    }
    g_shown.at = now;
}

// The end of every console call that changed the page or the cursor.
void touch() {
    g_shown.dirty = true;
    con_update();
}

void put_cell(int n, std::uint8_t ch, std::uint8_t attr) {
    if (n < 0 || n >= CON_CELLS) return;
    g_state.page[n * 2] = ch;
    g_state.page[n * 2 + 1] = attr;
}

// Ctrl+C, or the word 0000h the BIOS stores for Ctrl+Break.
bool is_break(std::uint16_t k) { return (k & 0xFF) == 0x03 || k == 0x0000; }

[[noreturn]] void end_interrupted() {
    con_show();
    g_backend->interrupt();
    con_exit(1);  // not reached: a backend's interrupt never returns
}

// Keys from the backend into the queue. Keys typed while the page could not
// be seen are thrown away, so that nothing typed blind acts on a dialogue the
// user cannot see; only a break key among them counts, and ends the program,
// as any break key does during long work.
// Mouse events are kept only at a wait that listens, never during long work.
void queue_keys(const con_keys& in, bool during_work) {
    if (!in.shown || during_work)
        for (std::uint16_t k : in.keys)
            if (is_break(k)) end_interrupted();
    if (!in.shown) return;
    bool mice = !during_work && g_state.mouse_listeners > 0;
    auto m = in.mouse.begin();
    for (std::size_t i = 0; i <= in.keys.size(); ++i) {
        for (; m != in.mouse.end() && m->keys_before <= i; ++m)
            if (mice) g_state.mouse.push_back({m->event, g_state.keys.size()});
        if (i == in.keys.size()) break;
        if (!during_work || g_state.keys.size() < kTypeAheadMax) g_state.keys.push_back(in.keys[i]);
    }
}

// The key at the head of the queue is taken: the mouse events before it
// were passed over.
void pop_key() {
    g_state.keys.pop_front();
    while (!g_state.mouse.empty() && g_state.mouse.front().keys_before == 0) g_state.mouse.pop_front();
    for (auto& m : g_state.mouse) --m.keys_before;
}

// Shows the page, then fills the queue from the backend when nothing waits
// in it; timeout as for con_backend::poll_keys.
void fill_queue(int timeout_ms) {
    if (!g_state.keys.empty() || !g_state.mouse.empty()) return;
    con_show();
    queue_keys(g_backend->poll_keys(timeout_ms), false);
}

void scroll_up() {
    std::uint8_t attr = g_state.page[CON_PAGE_BYTES - 1];
    std::memmove(g_state.page, g_state.page + CON_COLS * 2, (CON_CELLS - CON_COLS) * 2);
    for (int x = 0; x < CON_COLS; ++x) put_cell((CON_ROWS - 1) * CON_COLS + x, ' ', attr);
}

void new_line() {
    g_state.cur_x = 0;
    if (++g_state.cur_y >= CON_ROWS) {
        g_state.cur_y = CON_ROWS - 1;
        scroll_up();
    }
}

}  // namespace

const con_state& con() { return g_state; }

con_state& con_for_tests() { return g_state; }

void con_set_clock_for_tests(std::chrono::steady_clock::time_point (*now)()) {
    g_now = now ? now : clock_type::now;
}

void con_set_backend(con_backend* b) {
    g_backend = b ? b : &g_none;
    g_shown.dirty = false;
    g_shown.unshown = false;
    g_shown.notice = false;
    g_shown.at = g_now();
}

con_backend* con_get_backend() { return g_backend == &g_none ? nullptr : g_backend; }

bool con_file_name(const char* cp866_name, std::string& out) { return g_backend->file_name(cp866_name, out); }

con_file_ptr con_open_file(const std::string& path) { return g_backend->open_file(path); }

void con_set_fatal_cleanup(void (*cleanup)()) { g_fatal_cleanup.store(cleanup); }

void con_run_fatal_cleanup() {
    if (void (*f)() = g_fatal_cleanup.load()) f();
}

void con_show() { show(g_now()); }

void con_update() {
    if (!g_shown.dirty) return;
    g_backend->changed(page(), cursor());
    g_shown.dirty = false;
    g_shown.unshown = true;
    clock_type::time_point now = g_now();
    if (now - g_shown.at >= kShowEvery) show(now);
}

void con_busy() {
    queue_keys(g_backend->poll_keys(0), true);
    con_device d = g_backend->device();
    clock_type::time_point now = g_now();
    if (!(d == g_shown.on) || ((g_shown.dirty || g_shown.unshown) && now - g_shown.at >= kShowEvery))
        show(now);
}

int con_busy_wait_ms() {
    if (!(g_shown.dirty || g_shown.unshown)) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(kShowEvery - (g_now() - g_shown.at));
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void con_reset() {
    for (int n = 0; n < CON_CELLS; ++n) put_cell(n, ' ', 7);
    g_state.cur_x = g_state.cur_y = 0;
    g_state.cur_start = 6;
    g_state.cur_end = 7;
    g_state.text_attr = 7;
    g_state.keys.clear();
    g_state.pending_scan = -1;
    g_state.mouse.clear();
    g_state.mouse_listeners = 0;
}

bool con_cursor_visible() { return !(g_state.cur_start & 0x20) && g_state.cur_start <= g_state.cur_end; }

void gotoxy(int col, int row) {
    if (col < 1 || col > CON_COLS || row < 1 || row > CON_ROWS) return;
    g_state.cur_x = col - 1;
    g_state.cur_y = row - 1;
    touch();
}

int wherex() { return g_state.cur_x + 1; }
int wherey() { return g_state.cur_y + 1; }

void textattr(int a) { g_state.text_attr = static_cast<std::uint8_t>(a); }

void clrscr() {
    for (int n = 0; n < CON_CELLS; ++n) put_cell(n, ' ', g_state.text_attr);
    g_state.cur_x = g_state.cur_y = 0;
    touch();
}

void con_set_cursor_shape(int start, int end) {
    g_state.cur_start = static_cast<std::uint8_t>(start);
    g_state.cur_end = static_cast<std::uint8_t>(end);
    touch();
}

void con_repeat_char(char c, int attr, int count) {
    int n = g_state.cur_y * CON_COLS + g_state.cur_x;
    for (int i = 0; i < count && n + i < CON_CELLS; ++i)
        put_cell(n + i, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(attr));
    touch();
}

void con_clear_rect(int left, int top, int right, int bottom, int attr) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > CON_COLS - 1) right = CON_COLS - 1;
    if (bottom > CON_ROWS - 1) bottom = CON_ROWS - 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) put_cell(y * CON_COLS + x, ' ', static_cast<std::uint8_t>(attr));
    touch();
}

std::uint16_t con_key_read() {
    while (g_state.keys.empty()) {
        g_state.mouse.clear();  // passed over by the key to come
        fill_queue(-1);
    }
    std::uint16_t k = g_state.keys.front();
    pop_key();
    return k;
}

int con_key_ready() {
    fill_queue(kIdleWaitMs);
    return g_state.keys.empty() ? 0 : 1;
}

void con_key_flush() {
    g_backend->drop_input();
    g_state.keys.clear();
    g_state.pending_scan = -1;
    g_state.mouse.clear();
}

con_mouse_listening::con_mouse_listening() { ++g_state.mouse_listeners; }

con_mouse_listening::~con_mouse_listening() {
    if (g_state.mouse_listeners > 0 && --g_state.mouse_listeners == 0) g_state.mouse.clear();
}

bool con_mouse_take(con_mouse& m) {
    if (g_state.mouse.empty() || g_state.mouse.front().keys_before > 0) return false;
    m = g_state.mouse.front().event;
    g_state.mouse.pop_front();
    return true;
}

int getch() {
    if (g_state.pending_scan >= 0) {
        int s = g_state.pending_scan;
        g_state.pending_scan = -1;
        return s;
    }
    std::uint16_t k = con_key_read();
    int c = k & 0xFF;
    if (c == 0) g_state.pending_scan = k >> 8;
    return c;
}

int kbhit() {
    if (g_state.pending_scan >= 0) return 1;
    if (!con_key_ready()) return 0;
    // DOS break handling: a Ctrl+C, or the word 0000h the BIOS stores for
    // Ctrl+Break, waiting at the head of the buffer ends the program as an
    // interrupted one.
    if (is_break(g_state.keys.front())) {
        pop_key();
        end_interrupted();
    }
    return 1;
}

void con_write(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = static_cast<std::uint8_t>(s[i]);
        switch (c) {
        case '\n': new_line(); break;
        case '\r': g_state.cur_x = 0; break;
        case '\b':
            if (g_state.cur_x > 0) --g_state.cur_x;
            break;
        case '\a': break;
        case '\t':
            do {
                int pos = g_state.cur_y * CON_COLS + g_state.cur_x;
                g_state.page[pos * 2] = ' ';
                if (++g_state.cur_x >= CON_COLS) new_line();
            } while (g_state.cur_x % 8 != 0);
            break;
        default: {
            int pos = g_state.cur_y * CON_COLS + g_state.cur_x;
            g_state.page[pos * 2] = c;  // the cell keeps its attribute
            if (++g_state.cur_x >= CON_COLS) new_line();
        }
        }
    }
    touch();
}

void con_puts(const char* s) { con_write(s, std::strlen(s)); }

int con_printf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    con_write(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
    return n;
}

void con_exit(int status) {
    con_show();
    g_backend->exit(status);
    std::_Exit(status);  // not reached: a backend's exit never returns
}

far_ptr con_page_ptr() { return far_ptr(g_state.page, CON_PAGE_BYTES, 0, &g_shown.dirty); }

std::vector<std::string> con_small_notice(int cols, int rows, con_language lang) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", cols, rows);
    bool ru = lang == con_language::russian;
    std::vector<std::string> lines = {ru ? "Терминал мал:"_866 : "Terminal too small:",
                                      std::string(size) + (ru ? ", нужно 80x25."_866 : ", needs 80x25."),
                                      ru ? "Увеличьте его."_866 : "Please enlarge it."};
    if (rows < static_cast<int>(lines.size())) lines.resize(static_cast<std::size_t>(rows < 0 ? 0 : rows));
    for (auto& l : lines) l = l.substr(0, static_cast<std::size_t>(cols < 0 ? 0 : cols));
    return lines;
}

void con_backend::exit(int status) {
    close();
    std::exit(status);
}
