// The command line. The texts are written in the locale's character set:
// the Russian ones where that set holds Cyrillic (UTF-8, KOI8-R, CP1251,
// code page 866, ISO-8859-5, ...), the English ones where it does not (the
// C and POSIX locales, Latin-only sets), so that they are never shown as
// question marks or stray bytes.
#include "command_line.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#endif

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
    "  в меню и в сообщениях об ошибках.\n"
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
    "  the menu and the error messages.\n"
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

// UTF-8 text in the locale's character set; nothing when that set cannot
// hold every character of it.
#ifdef _WIN32
std::optional<std::string> in_locale(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    UINT cp = GetConsoleOutputCP();
    if (cp == 0) cp = GetACP();
    int n = static_cast<int>(utf8.size());
    int wn = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
    if (wn <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wn), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, wide.data(), wn);
    if (cp == CP_UTF8) return std::string(utf8);
    BOOL lossy = FALSE;
    int on = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), wn, nullptr, 0, nullptr, &lossy);
    if (on <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(on), '\0');
    WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide.data(), wn, out.data(), on, nullptr, nullptr);
    return out;
}
#else
std::optional<std::string> in_locale(std::string_view utf8) {
    std::setlocale(LC_CTYPE, "");
    const char* charset = nl_langinfo(CODESET);
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(256, '\0');  // grown as needed; the usage text needs that
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    std::size_t done = 0;
    bool ok = true;
    for (bool flushing = false;;) {
        char* o = out.data() + done;
        std::size_t o_left = out.size() - done;
        std::size_t r =
            flushing ? iconv(cd, nullptr, nullptr, &o, &o_left) : iconv(cd, &in, &in_left, &o, &o_left);
        done = static_cast<std::size_t>(o - out.data());
        if (r != static_cast<std::size_t>(-1)) {
            if (flushing) break;
            flushing = true;  // the shift back to the initial state, if any
            continue;
        }
        if (errno != E2BIG) {  // a character the set lacks, or broken input
            ok = false;
            break;
        }
        out.resize(out.size() * 2);
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}
#endif

// The text in the locale's set: Russian where it fits, else English.
std::string localised(const text& t) {
    if (auto s = in_locale(t.ru)) return *s;
    return std::string(t.en);
}

// An argument as it may be echoed: control characters, which could act on
// the terminal, become '?'; other bytes are the user's own, in the locale's
// character set already.
std::string printable(const char* arg) {
    std::string s(arg);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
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
