// SPDX-License-Identifier: MIT
#include "console/testing/test_backend.h"

#include <cstring>
#include <utility>

#include "console/keys.h"

// Plays a scripted keyboard and mouse to the console and records what the program shows. The
// script calls all end in batch(), which appends to script_; poll_keys() hands the batches out in
// order, next_ marking the first one not yet given. present() keeps the latest page in shown_,
// which poll_keys() copies into waits at each waiting look. exit() and interrupt() leave by
// throwing con_exit_event, which con_test_run() turns into a result.
test_backend& test_backend::key(std::uint16_t word) { return type_ahead({word}); }

test_backend& test_backend::keys(std::initializer_list<std::uint16_t> words) {
    for (auto w : words) key(w);
    return *this;
}

test_backend& test_backend::type(const char* cp866) {
    // char may be signed: the cast keeps bytes from 80h up at 128..255.
    for (const char* s = cp866; *s; ++s) key(key::for_char(static_cast<std::uint8_t>(*s)));
    return *this;
}

test_backend& test_backend::type_ahead(std::vector<std::uint16_t> batch) {
    con_keys in;
    in.keys = std::move(batch);
    return this->batch(std::move(in));
}

test_backend& test_backend::enter() { return key(key::enter); }

test_backend& test_backend::blind(std::vector<std::uint16_t> batch) {
    con_keys in;
    in.keys = std::move(batch);
    in.shown = false;
    return this->batch(std::move(in));
}

test_backend& test_backend::during_work(std::vector<std::uint16_t> batch) {
    con_keys in;
    in.keys = std::move(batch);
    return this->batch(std::move(in), true);
}

test_backend& test_backend::mouse(const con_mouse& m) {
    con_keys in;
    // The 0 is the count of keys in the batch that precede the event.
    in.mouse.push_back({0, m});
    return batch(std::move(in));
}

test_backend& test_backend::click(int x, int y) {
    return mouse(scripted_mouse::press(x, y)).mouse(scripted_mouse::release(x, y));
}

test_backend& test_backend::batch(con_keys in, bool during_work) {
    script_.push_back({std::move(in), during_work});
    return *this;
}

void test_backend::present(con_page page, const con_cursor& cursor) {
    // Into the picture in place: it is taken at every showing.
    std::memcpy(shown_.page, page.data(), sizeof shown_.page);
    shown_.cur_x = cursor.x;
    shown_.cur_y = cursor.y;
    shown_.cur_visible = cursor.visible;
}

con_keys test_backend::poll_keys(int timeout_ms) {
    // Long work looks without waiting: only a batch typed during the work
    // is there.
    if (timeout_ms == 0) {
        ++work_looks;
        // Only the front batch is tried: an ordinary batch there holds back a during_work one
        // behind it until a waiting look takes it.
        if (next_ >= script_.size() || !script_[next_].during_work) return {};
        return std::move(script_[next_++].in);
    }
    waits.push_back(shown_);
    // Runs before the script's end is tested, so the callback may still append the batch this wait
    // returns.
    if (on_wait) on_wait();
    if (next_ >= script_.size())
        throw con_script_dry("the key script ran out while the program waited for a key (" +
                             std::to_string(script_.size()) + " batches given)");
    return std::move(script_[next_++].in);  // each batch arrives once
}

void test_backend::exit(int status) { throw con_exit_event{status, false}; }

// 130 is the shell's status for a death by SIGINT: 128 + 2.
void test_backend::interrupt() { throw con_exit_event{130, true}; }

con_run_result con_test_run(test_backend& b, const std::function<int()>& body) {
    con_backend* before = con_get_backend();
    con_reset();
    con_set_backend(&b);
    con_run_result r;
    try {
        r.status = body();
    } catch (const con_exit_event& e) {
        r.status = e.status;
        r.exited = true;
        // Also the way of con_script_dry: the old backend goes back first, as b may not outlive
        // the unwinding.
        r.interrupted = e.interrupted;
    } catch (...) {
        con_set_backend(before);
        throw;
    }
    con_set_backend(before);
    return r;
}
