// SPDX-License-Identifier: MIT
// The program's body: welcome, runs of the count, farewell, and the number
// entry; the same for the program and for the tests.
#include "program/gub_isp.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "console/cp866.h"
#include "include/menu.h"
#include "include/my.h"
#include "include/window.h"
#include "program/count_file.h"

namespace {

// Ends the program after a file error: the message at the console cursor, a
// key, then the plain grey-on-black screen and exit status 1.
[[noreturn]] void file_failure(const char* message) {
    con_puts(message);
    pause();
    // The colour is set before clrscr(), which fills the screen with the current attribute;
    // swapped, the old colours would stay.
    textattr(7);
    clrscr();
    con_exit(1);
}

const char* const kCreateError = "Ошибка создания файла! Нажмите что-нибудь!"_866;
const char* const kWriteError = "Ошибка записи файла! Нажмите что-нибудь!"_866;

}  // namespace

// Keeps up to 40 digits and ignores other keys, then reduces the number to a signed 16-bit value.
// So 65541 gives 5, 32768 gives -32768, and 65536 gives 0, which ends the program just as a typed
// 0 does. Callers must expect negative results.
int get_keys() {
    char string[80] = {' '};
    int accepted = 0;
    ShowCursor();
    int letter = getch();
    for (;;) {
        while (letter != 0x0D) {
            // After the 40th digit everything up to Enter is swallowed without echo, so string[40]
            // is the highest index written, by the terminator.
            if (accepted == 40) {
                while (getch() != 0x0D) {
                }
                break;
            }
            if (letter >= '0' && letter <= '9') {
                string[accepted++] = static_cast<char>(letter);
                con_printf("%c", letter);
            }
            letter = getch();
        }
        if (accepted > 0) break;
        letter = getch();  // Enter before any digit is ignored
    }
    string[accepted] = 0;
    std::uint32_t value = 0;  // wraps on overflow, as 32-bit arithmetic does
    for (int i = 0; i < accepted; ++i) value = value * 10u + static_cast<std::uint32_t>(string[i] - '0');
    // Only the low 16 bits count, so the 32-bit wrap above never changes the result.
    auto numb = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
    if (numb == 0) {
        con_puts("ERROR");
        con_exit(1);
    }
    return numb;
}

int gub_isp() {
    std::int16_t result = 0;
    const std::int16_t x1 = 15, y1 = 7, x2 = 60, y2 = 15;
    const char* const text[4] = {
        "Программа пишет в файл числа от 1"_866,
        "до N, после"_866,
        "числа j ставит j ГЫ."_866,
        "Введите N (от 1 до 32767) и Enter:"_866,
    };
    const char* const pun[2] = {
        "          ДА          "_866,
        "          НЕТ         "_866,
    };
    // Twelve characters and the terminator.
    char file1[13] = {};
    std::optional<count_stream> fyp;
    std::optional<menu> pov;
    std::int16_t index = 0;
    std::int32_t summ = 0, kolvo = 0, sch = 0;

    win start(" Добро пожаловать "_866, 26, 7, 49, 12, 14, 4, 1);
    win main(" Gub's count ", x1, y1, x2, y2, 10, 1, 27);
    win ins(" ", x1 + 3, y1 + 6, x2 - 3, y1 + 6, 12, 0, 0);
    win proc(" Процесс "_866, x1 + 1, y1 + 2, x2 - 1, y1 + 4, 15, 4, 1);
    win fil(" Введите имя файла "_866, x1 + 7, y1 + 3, x1 + 37, y1 + 5, 14, 0, 1);
    win ob("", x1 + 1, y1 + 3, x2 - 1, y1 + 5, 14, 0, 1);

    ShowDesktop();
    HideCursor();

    start.on();
    start.setxy(0, 0);
    start.puts("     Gub's Count\n     Версия 1.3 \n-- Thanx for using --"_866);
    pause();

    int choice;
    do {
        ShowCursor();
        main.on();
        fil.on();
        fil.setxy(8, 0);
        int typed = 0;
        fil.gets(15, 4, 12, file1, &typed);

        fyp.emplace();
        // The file is created before N is asked for, so a count of 0 leaves it behind empty.
        // Passing typed lets open() refuse a name that a 00h cuts short.
        if (fyp->open(file1, static_cast<std::size_t>(typed))) file_failure(kCreateError);

        fil.off();
        ins.on();

        for (int i = 0; i < 4; ++i) {
            // Code page 866 has one byte per character, so strlen gives the width in cells: a text
            // of 20 starts at column 22 - 10 = 12.
            main.setxy((x2 - x1) / 2 - static_cast<int>(std::strlen(text[i])) / 2, i);
            main.puts(text[i]);
        }

        // gotoxy counts from 1, so this is the first cell of ins, where get_keys echoes at the
        // console cursor.
        gotoxy(x1 + 4, y1 + 7);
        index = static_cast<std::int16_t>(get_keys());

        HideCursor();
        ob.on();
        ob.setxy(0, 0);
        // The grunts in total, 1 + 2 + ... + N: 15 for N = 5. The largest, for 32767, is 536854528
        // and fits 32 bits.
        summ = static_cast<std::int32_t>(index) * (index + 1) / 2;
        gotoxy(x1 + 27, y1 + 5);
        ob.puts("Примерный объем файла - (В будущей разработке)"_866);
        pause();

        proc.on();
        proc.setxy(0, 0);
        // The bar's width in cells: 59 - 17 = 42.
        kolvo = (x2 - 1) - (x1 + 2);

        // Grunts left over from one run must not count towards the next bar's first block: N = 100
        // ends 10 past its last block.
        sch = 0;
        count_bar bar{proc, summ, kolvo, sch};
        if (write_count(*fyp, index, bar)) file_failure(kWriteError);
        sch = bar.since_block;

        pov.emplace(" Посчитать еще раз? "_866, x1 + 11, y1 + 2, 2, pun, 0, 19);
        pov->on();
        choice = pov->get();
        if (choice == 0) {
            pov.reset();
            // Closed explicitly because the destructor would drop the error a close can report.
            if (fyp->close()) file_failure(kWriteError);
            fyp.reset();
        }
    } while (choice == 0);

    // Farewell.
    if (fyp->close()) file_failure(kWriteError);
    // Reached only after a successful close, since file_failure does not return.
    textattr(7);
    clrscr();
    win end("", 20, 7, 50, 15, 2, 4, 1);
    end.on();
    end.setxy(0, 1);
    end.puts("        До свидания!\n"_866);
    end.puts("\n        Работа окончена"_866);
    end.putscolor(14, 4, "\n\n    -- Thanx for using --");
    end.putscolor(15, 4, "\n   Gub's Count, версия 1.3"_866);
    return result;
}
