// SPDX-License-Identifier: MIT
// The command line. The texts are written in the locale's character set:
// the Russian ones where that set holds Cyrillic (UTF-8, KOI8-R, CP1251,
// code page 866, ISO-8859-5, ...), the English ones where it does not (the
// C and POSIX locales, Latin-only sets), so that they are never shown as
// question marks or stray bytes: con_locale_russian decides, for the
// console's own notice too.
#include "program/command_line.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp866.h"
#include "console/locale_text.h"

namespace {

// The version, copyright and licence lines, as CMake has them (from
// project(VERSION) and LICENSE).
constexpr const char* kVersion =
    "gub_isp (Gub's Count) " GUB_VERSION "\n" GUB_COPYRIGHT "\n" GUB_LICENSE_LINE "\n";

// Each text in Russian (UTF-8 here, converted when written) and in English.
struct text {
    std::string_view ru, en;
};

constexpr text kUsage = {
    "Использование: gub_isp [-h | --help | -V | --version]\n"
    "\n"
    "Gub's Count спрашивает имя файла и число N и пишет файл счёта: заголовок,\n"
    "затем для каждого j от 1 до N строку с числом j и j раз \"ГЫ \" (по 26 на\n"
    "строке; кодовая страница 866, концы строк CR LF). Потом предлагает\n"
    "посчитать ещё раз. Без параметров запускается диалог; нужен терминал не\n"
    "меньше 80x25.\n"
    "\n"
    "Клавиши:\n"
    "  приветствие    любая клавиша - дальше\n"
    "  имя файла      до 12 символов, Backspace стирает, Enter - готово\n"
    "  число N        только цифры (не больше 40) и Enter, исправить нельзя\n"
    "  объём файла    любая клавиша - начать запись\n"
    "  ещё раз?       стрелки и пробел - выбор, Enter - ответ, Ctrl+A - НЕТ\n"
    "  Ctrl+C и Ctrl+Break завершают программу в приветствии, у объёма файла,\n"
    "  в меню, в сообщениях об ошибках и во время записи файла.\n"
    "\n"
    "Параметры:\n"
    "  -h, --help     эта справка\n"
    "  -V, --version  версия программы\n"
    "\n"
    "Коды завершения:\n"
    "  0      после прощального окна\n"
    "  1      ошибка файла, число 0 или нет подходящего терминала\n"
    "  2      неизвестный параметр\n"
    "  128+n  программа прервана сигналом n (Ctrl+C: 130)\n"
    "\n"
    "Подробно: man gub_isp\n",

    "Usage: gub_isp [-h | --help | -V | --version]\n"
    "\n"
    "Gub's Count asks for a file name and a number N and writes a count file:\n"
    "a header line, then for every j from 1 to N a line with the number j and\n"
    "j grunts \"GY \" in Cyrillic (26 to a line; code page 866, CR LF line\n"
    "ends). Then it offers to count again. Without options it starts the\n"
    "dialogue, which needs a terminal of at least 80x25.\n"
    "\n"
    "Keys:\n"
    "  welcome        any key goes on\n"
    "  file name      up to 12 characters, Backspace corrects, Enter ends\n"
    "  number N       digits only (at most 40) and Enter, no correcting\n"
    "  size note      any key starts writing\n"
    "  count again?   arrows and Space move, Enter answers, Ctrl+A is NO\n"
    "  Ctrl+C and Ctrl+Break end the program at the welcome, the size note,\n"
    "  the menu, the error messages and while the file is written.\n"
    "\n"
    "Options:\n"
    "  -h, --help     this text\n"
    "  -V, --version  the program's version\n"
    "\n"
    "Exit status:\n"
    "  0      after the farewell window\n"
    "  1      a file error, a count of 0, or no usable terminal\n"
    "  2      an unknown option\n"
    "  128+n  ended by signal n (Ctrl+C: 130)\n"
    "\n"
    "More: man gub_isp\n",
};

constexpr text kUnknownBefore = {"gub_isp: неизвестный параметр '", "gub_isp: unknown option '"};
constexpr text kUnknownAfter = {"'; справка: gub_isp --help\n", "'; try gub_isp --help\n"};
constexpr text kWriteError = {"gub_isp: ошибка записи: ", "gub_isp: write error: "};

// The text in the locale's set: Russian where the set holds it, else English.
std::string localised(const text& t) {
    if (con_locale_russian())
        if (auto s = con_locale_text(t.ru)) return *s;
    return std::string(t.en);
}

// An argument as it may be echoed: control characters, which could act on
// the terminal, become '?'; other bytes are the user's own, in the locale's
// character set already.
std::string printable(const char* arg) {
    std::string s(arg);
    for (char& c : s)
        if (cp866::is_control(static_cast<unsigned char>(c))) c = '?';
    return s;
}

// Writes s to standard output; on failure says so on standard error.
int put_out(const std::string& s) {
    errno = 0;
    bool ok = std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
    ok = std::fflush(stdout) == 0 && ok;
    if (ok) return 0;
    int err = errno;
    std::string msg = localised(kWriteError);
    msg += err ? std::strerror(err) : "?";
    msg += '\n';
    std::fputs(msg.c_str(), stderr);
    return 1;
}

}  // namespace

int command_line(int argc, char** argv) {
    if (argc <= 1) return -1;
    // The first argument decides; every other one must be known as well.
    const char* first = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool known = std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
                     std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0;
        if (!known) {
            std::string msg = localised(kUnknownBefore) + printable(a) + localised(kUnknownAfter);
            std::fputs(msg.c_str(), stderr);
            return 2;
        }
        if (!first) first = a;
    }
    if (std::strcmp(first, "--version") == 0 || std::strcmp(first, "-V") == 0) return put_out(kVersion);
    return put_out(localised(kUsage));
}
