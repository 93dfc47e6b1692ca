// SPDX-License-Identifier: MIT
// The console backend for tests: keys come from a script, the page and the
// cursor can be read, and the program's exit is caught as a status.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing/snapshot.h"

// Thrown by the test backend to leave the program when it exits.
struct con_exit_event {
    int status;
    bool interrupted;
};

// Thrown when the program waits for a key after the script has run out.
struct con_script_dry : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class test_backend : public con_backend {
public:
    // The script is a list of batches. A batch reaches the type-ahead queue
    // when the program looks for a key and the queue is empty; a flush only
    // drops the batch that has arrived, never the ones still to come.
    test_backend& key(std::uint16_t word);                       // a batch of one key
    test_backend& keys(std::initializer_list<std::uint16_t>);    // one batch per key
    test_backend& type(const char* cp866);                       // one batch per character
    test_backend& type_ahead(std::vector<std::uint16_t> batch);  // all in one batch
    test_backend& enter();
    // A batch typed while the page could not be seen (con_keys::shown false).
    test_backend& blind(std::vector<std::uint16_t> batch);
    // A batch typed during long work: it arrives when the work lets the
    // console look for keys (con_busy), which finds nothing until then.
    test_backend& during_work(std::vector<std::uint16_t> batch);
    // A batch of one mouse event.
    test_backend& mouse(const con_mouse& m);
    // A left click at (x, y): its press and its release, a batch each.
    test_backend& click(int x, int y);
    // Any batch: keys and mouse events in their order, typed blind when
    // in.shown is false, arriving during long work when during_work is set.
    test_backend& batch(con_keys in, bool during_work = false);

    std::size_t batches_left() const { return script_.size() - next_; }

    // Pictures taken each time the program waited for a key with an empty
    // queue (not at the looks of long work).
    std::vector<con_snapshot> waits;
    // How often long work looked for keys.
    int work_looks = 0;
    // Called at each such wait, after the picture is taken.
    std::function<void()> on_wait;
    // Opens the count files in place of the platform (unset: the platform's
    // own files, con_platform_open_file), for tests that must not create
    // files under typed names.
    std::function<con_file_ptr(const std::string& path)> files;

    void present(con_page page, const con_cursor& cursor) override;
    con_keys poll_keys(int timeout_ms) override;
    con_file_ptr open_file(const std::string& path) override {
        return files ? files(path) : con_platform_open_file(path);
    }
    [[noreturn]] void exit(int status) override;
    [[noreturn]] void interrupt() override;

private:
    struct scripted {
        con_keys in;
        bool during_work = false;
    };
    std::vector<scripted> script_;
    std::size_t next_ = 0;
    con_snapshot shown_{};  // the picture last handed over
};

// Mouse events for scripts.
namespace scripted_mouse {
inline con_mouse press(int x, int y, con_button b = con_button::left) {
    return {con_mouse_kind::press, b, x, y};
}
inline con_mouse release(int x, int y, con_button b = con_button::left) {
    return {con_mouse_kind::release, b, x, y};
}
inline con_mouse wheel_up(int x, int y) { return {con_mouse_kind::wheel_up, con_button::none, x, y}; }
inline con_mouse wheel_down(int x, int y) { return {con_mouse_kind::wheel_down, con_button::none, x, y}; }
// The event with Shift held.
inline con_mouse shifted(con_mouse m) {
    m.shift = true;
    return m;
}
}  // namespace scripted_mouse

struct con_run_result {
    int status = 0;            // exit status, or the return value of the body
    bool exited = false;       // ended through con_exit (status 1 paths etc.)
    bool interrupted = false;  // ended by Ctrl+C
};

// Resets the console, installs the backend and runs body; the program's exit
// is caught. A script that runs dry propagates as con_script_dry. The backend
// that was in front before is put back at the end.
con_run_result con_test_run(test_backend& b, const std::function<int()>& body);

// Puts a backend in front of the console for as long as it lives, and the one
// that was there before back after: for tests that open count files outside
// con_test_run (with no backend in front the console has no files).
class con_in_front {
public:
    explicit con_in_front(con_backend& b) : before_(con_get_backend()) { con_set_backend(&b); }
    ~con_in_front() { con_set_backend(before_); }
    con_in_front(const con_in_front&) = delete;
    con_in_front& operator=(const con_in_front&) = delete;

private:
    con_backend* before_;
};
