// SPDX-License-Identifier: MIT
// The toolkit's general routines that the program itself does not call.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/cp866.h"
#include "console/dos/font.h"
#include "console/dos/frame_buffer.h"
#include "console/dos/multiplex.h"
#include "include/my.h"

const far_ptr rom_char_set = gfx_font_ptr();
const far_ptr video_buffer = gfx_frame_ptr();

namespace {

constexpr std::size_t TOKEN_START = 180;  // 179 characters and the terminator

}  // namespace

char* file_gets(FILE* fp) {
    std::size_t cap = TOKEN_START;
    char* buf = static_cast<char*>(std::malloc(cap));
    if (!buf) return nullptr;
    std::size_t n = 0;
    for (;;) {
        int c = std::getc(fp);
        if (c == EOF || c == '\n' || c == ' ' || c == 0xFF) break;
        if (n + 1 == cap) {  // keep room for the terminator
            char* more = static_cast<char*>(std::realloc(buf, cap * 2));
            if (!more) {
                std::free(buf);
                return nullptr;
            }
            buf = more;
            cap *= 2;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = 0;
    return buf;
}

int yes_no() {
    int yes = read_yes_no();
    con_puts(yes ? "Да\n"_866 : "Нет\n"_866);
    return yes;
}

void put_center(const char* string, int color) {
    put_s(40 - static_cast<int>(std::strlen(string)) / 2, wherey() - 1, string, color);
}

void frame(int x1, int y1, int x2, int y2, int colr) {
    put_c(x1, y1, static_cast<char>(0xDA), colr);
    put_c(x1, y2, static_cast<char>(0xC0), colr);
    put_c(x2, y1, static_cast<char>(0xBF), colr);
    put_c(x2, y2, static_cast<char>(0xD9), colr);
    for (int x = x1 + 1; x < x2; ++x) {
        put_c(x, y1, static_cast<char>(0xC4), colr);
        put_c(x, y2, static_cast<char>(0xC4), colr);
    }
    for (int y = y1 + 1; y < y2; ++y) {
        put_c(x1, y, static_cast<char>(0xB3), colr);
        put_c(x2, y, static_cast<char>(0xB3), colr);
    }
}

int get_special() { return static_cast<signed char>(con_key_read() >> 8); }

int Check_MD() { return static_cast<signed char>(dos_multiplex(0x1600) & 0xFF); }

int FileCopy(const char* fname1, const char* fname2) {
    FILE* from = std::fopen(fname1, "rb");
    if (!from) return 1;
    // Creating the target truncates it; if it is the source under another
    // name (or the same one), that would empty the source before it is read.
    // The standard library knows a file's identity on every system (on
    // Windows st_ino does not tell files apart).
    std::error_code ec;
    if (std::filesystem::equivalent(fname1, fname2, ec)) {
        std::fclose(from);
        return 1;
    }
    FILE* to = std::fopen(fname2, "wb");
    if (!to) {
        std::fclose(from);
        return 1;
    }
    int status = 0;
    for (int c; (c = std::getc(from)) != EOF;) {
        if (std::putc(c, to) == EOF) {
            status = 1;
            break;
        }
    }
    if (std::ferror(from)) status = 1;
    if (std::fclose(to) != 0) status = 1;  // the last block is written here
    std::fclose(from);
    return status;
}

void Blit_Char(int xc, int yc, char c, int color) {
    // The code taken as signed: codes from 80h are negative and have no pattern.
    int code = static_cast<signed char>(c);  // NOLINT(bugprone-signed-char-misuse)
    if (code < 0) return;                    // there are patterns for codes 0..127 only
    far_ptr pattern = rom_char_set + code * GFX_GLYPH_BYTES;
    std::uint8_t ink = static_cast<std::uint8_t>(color & 0xFF);
    for (int row = 0; row < GFX_GLYPH_BYTES; ++row) {
        std::uint8_t bits = pattern[row];
        // By offset, as the frame buffer is laid out: an x past 319 goes on at
        // the start of the next pixel row; the checked pointer drops offsets
        // outside the buffer.
        long line = (static_cast<long>(yc) + row) * GFX_WIDTH + xc;
        for (int bit = 0; bit < 8; ++bit)
            if (bits & (0x80 >> bit)) video_buffer[line + bit] = ink;
    }
}

void Blit_String(int x, int y, int color, const char* string) {
    for (int i = 0; string[i]; ++i) Blit_Char(x + i * 8, y, string[i], color);
}
