/*
 * Runs a console program on scripted keys and records what it showed. con_test_run resets the
 * console, installs the backend and calls the body; whenever the key queue is empty, poll_keys
 * saves a picture and moves the next batch of the script into the queue. exit and interrupt leave
 * the body by throwing con_exit_event, which con_test_run turns into a result.
 */
#include "test_backend.h"

#include <cstdio>
#include <cstring>

#include "cp866.h"
#include "keys.h"

std::string con_snapshot::text(int x0, int x1, int y) const {
    std::string out;
    char buf[4];
    for (int x = x0; x <= x1; ++x) {
        char32_t cp = cp866::to_unicode[ch(x, y)];
        if (cp == 0) cp = ' ';
        out.append(buf, static_cast<std::size_t>(cp866::put_utf8(cp, buf)));
    }
    return out;
}

std::string con_snapshot::row(int y) const { return text(0, CON_COLS - 1, y); }

bool con_snapshot::operator==(const con_snapshot& o) const {
    return std::memcmp(page, o.page, sizeof page) == 0 && cur_x == o.cur_x &&
           cur_y == o.cur_y && cur_visible == o.cur_visible;
}

con_snapshot con_snap() {
    con_snapshot s;
    std::memcpy(s.page, con().page, sizeof s.page);
    s.cur_x = con().cur_x;
    s.cur_y = con().cur_y;
    s.cur_visible = con_cursor_visible();
    return s;
}

test_backend& test_backend::key(std::uint16_t word) {
    script_.push_back({word});
    return *this;
}

test_backend& test_backend::keys(std::initializer_list<std::uint16_t> words) {
    // Each word is a batch of its own, so the second one arrives only after the first has left the
    // queue.
    for (auto w : words) script_.push_back({w});
    return *this;
}

test_backend& test_backend::type(const char* s) {
    for (; *s; ++s) script_.push_back({key::for_char(static_cast<std::uint8_t>(*s))});
    return *this;
}

test_backend& test_backend::type_ahead(std::vector<std::uint16_t> batch) {
    script_.push_back(std::move(batch));
    return *this;
}

test_backend& test_backend::enter() { return key(key::enter); }

void test_backend::poll_keys(int) {
    // Keys still queued are used up first; such a call takes no picture and no batch.
    if (!con().keys.empty()) return;
    // The picture is taken before the script is checked, so the wait that finds it dry is recorded
    // too.
    waits.push_back(con_snap());
    if (on_wait) on_wait();
    if (next_ >= script_.size())
        throw con_script_dry("the key script ran out while the program waited for a key (" +
                             std::to_string(script_.size()) + " batches given)");
    for (auto w : script_[next_]) con().keys.push_back(w);
    ++next_;
}

void test_backend::exit(int status) { throw con_exit_event{status, false}; }

// 130 is the shell's status for a program ended by Ctrl+C: 128 plus signal 2.
void test_backend::interrupt() { throw con_exit_event{130, true}; }

con_run_result con_test_run(test_backend& b, const std::function<int()>& body) {
    con_reset();
    con_set_backend(&b);
    con_run_result r;
    try {
        r.status = body();
    } catch (const con_exit_event& e) {
        r.status = e.status;
        r.exited = true;
        r.interrupted = e.interrupted;
    } catch (...) {
        // The backend is taken out on this path too, since b belongs to the caller and may be gone
        // once the exception, such as con_script_dry, has passed.
        con_set_backend(nullptr);
        throw;
    }
    con_set_backend(nullptr);
    return r;
}

bool con_save_bin(const con_snapshot& s, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(s.page, 1, sizeof s.page, f) == sizeof s.page;
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // own failure counts because buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}
