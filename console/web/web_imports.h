// SPDX-License-Identifier: MIT
// The Worker's JavaScript side of the web console (web_lib.js), as the
// program calls it. web_wait_event and web_file_open wait for the browser:
// the build lists them in ASYNCIFY_IMPORTS.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
void web_present(const std::uint8_t* page, int bytes, int x, int y, int visible);
int web_wait_event(int timeout_ms);
int web_next_event(char* key, int key_cap, char* code, int code_cap);
void web_drop_events();
void web_interrupted();
int web_file_open(const char* name_utf8);
int web_file_reserve(int id, double from, double size);
void web_file_release(int id);
int web_file_write(int id, const void* pieces, int count, std::size_t total);
int web_file_close(int id);
}
