#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command line of the built program, run as cron or a pipe would run it:
# in a session of its own without a controlling terminal, stdin from
# /dev/null. Should an option start the dialogue by mistake, the dialogue
# finds no terminal and ends with status 1 at once instead of waiting.
#
#   command_line_test.sh PROGRAM            the option table
#   command_line_test.sh PROGRAM locales    the usage text in other locales'
#                                           character sets (skips, status 77,
#                                           where localedef cannot make them)
set -u
prog=$1
what=${2:-options}
. "$(dirname "$0")/checks.sh"

# run ENV... -- ARGS...: runs the program, leaving $tmp/out, $tmp/err, $rc.
run() {
    local envs=()
    while [ "$1" != "--" ]; do envs+=("$1"); shift; done
    shift
    env -i PATH="$PATH" "${envs[@]}" setsid -w "$prog" "$@" </dev/null >"$tmp/out" 2>"$tmp/err"
    rc=$?
}

# out_has / err_has TEXT: the stream holds TEXT (bytes, printf escapes).
out_has() { grep -qF -- "$(printf '%b' "$1")" "$tmp/out"; }
err_has() { grep -qF -- "$(printf '%b' "$1")" "$tmp/err"; }
ascii_only() { ! LC_ALL=C grep -q '[^ -~]' "$1"; }
valid_utf8() { iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; }

usage_ru='Использование: gub_isp [-h | --help | -V | --version]'
usage_en='Usage: gub_isp [-h | --help | -V | --version]'
# The places Ctrl+C ends the program, the lines joined.
break_ru='Ctrl+C и Ctrl+Break завершают программу в приветствии, у объёма файла, в меню, в сообщениях об ошибках и во время записи файла.'
break_en='Ctrl+C and Ctrl+Break end the program at the welcome, the size note, the menu, the error messages and while the file is written.'

if [ "$what" = options ]; then
    # --version and -V: name and version, copyright, licence, on stdout,
    # status 0, whatever follows (version_test.sh compares the lines with
    # the project's).
    for args in "--version" "-V" "--version --help" "-V -h"; do
        # shellcheck disable=SC2086
        run LANG=C.UTF-8 -- $args
        [ "$rc" = 0 ] || fail "$args: status $rc"
        grep -qE "^gub_isp \(Gub's Count\) [0-9]+\.[0-9]+" "$tmp/out" || fail "$args: no version line: '$(cat "$tmp/out")'"
        sed -n 2p "$tmp/out" | grep -q '^Copyright ' || fail "$args: no copyright line"
        sed -n 3p "$tmp/out" | grep -q '^License MIT' || fail "$args: no licence line"
        [ "$(wc -l <"$tmp/out")" = 3 ] || fail "$args: not three lines"
        [ ! -s "$tmp/err" ] || fail "$args: stderr '$(cat "$tmp/err")'"
    done

    # --help and -h: which language each locale gets. LC_ALL overrides
    # LC_CTYPE, which overrides LANG.
    while read -r lang env1 env2 args; do
        envs=()
        for e in "$env1" "$env2"; do [ "$e" != - ] && envs+=("$e"); done
        run "${envs[@]}" -- $args
        case_name="$args under ${envs[*]:-no locale}"
        [ "$rc" = 0 ] || fail "$case_name: status $rc ($(cat "$tmp/err"))"
        [ ! -s "$tmp/err" ] || fail "$case_name: stderr '$(cat "$tmp/err")'"
        if [ "$lang" = ru ]; then
            out_has "$usage_ru" || fail "$case_name: no Russian usage line"
            valid_utf8 "$tmp/out" || fail "$case_name: not UTF-8"
            breaks=$break_ru
        else
            out_has "$usage_en" || fail "$case_name: no English usage line"
            ascii_only "$tmp/out" || fail "$case_name: bytes beyond ASCII"
            breaks=$break_en
        fi
        # Where Ctrl+C ends the program, as the manual page says it.
        tr '\n' ' ' <"$tmp/out" | tr -s ' ' | grep -qF -- "$breaks" ||
            fail "$case_name: Ctrl+C's places not '$breaks'"
        # What the text has to tell: terminal size, keys, exit statuses.
        for word in 80x25 Backspace Ctrl+A Ctrl+C 128+n --version; do
            out_has "$word" || fail "$case_name: '$word' missing"
        done
    done <<'EOF'
ru LANG=C.UTF-8       -               --help
ru LANG=C.UTF-8       -               -h
ru LANG=C             LC_CTYPE=C.UTF-8 --help
en LANG=C.UTF-8       LC_ALL=C        --help
en LANG=POSIX         -               -h
en -                  -               --help
en LC_ALL=no_SUCH.UTF-8 -             --help
EOF

    # Anything else: one line on stderr naming the argument and --help,
    # status 2, nothing on stdout (so nothing drawn either).
    while IFS='|' read -r shown args; do
        eval "set -- $args"
        run LANG=C.UTF-8 -- "$@"
        [ "$rc" = 2 ] || fail "[$args]: status $rc"
        [ ! -s "$tmp/out" ] || fail "[$args]: stdout not empty"
        [ "$(wc -l <"$tmp/err")" = 1 ] || fail "[$args]: stderr not one line: $(cat "$tmp/err")"
        err_has "'$shown'" || fail "[$args]: '$shown' not named: $(cat "$tmp/err")"
        err_has "gub_isp --help" || fail "[$args]: no pointer to --help"
    done <<'EOF'
--bogus|--bogus
x|x
--help=1|--help=1
-hV|-hV
--|--
-|-
|''
extra|--help extra
-x|-V -x
??[2Jz|$'\e\a[2Jz'
? ~?|$'\x1f ~\x7f'
?x|$'\x01x'
Дом|Дом
EOF
    # In the C locale the same, in English.
    run LC_ALL=C -- --bogus
    [ "$rc" = 2 ] && err_has "unknown option '--bogus'; try gub_isp --help" ||
        fail "C locale: unknown option: status $rc, '$(cat "$tmp/err")'"

    # Standard output that cannot be written is an error, not a success.
    for args in --help --version; do
        env -i PATH="$PATH" LANG=C.UTF-8 setsid -w "$prog" $args </dev/null >/dev/full 2>"$tmp/err"
        rc=$?
        [ "$rc" = 1 ] || fail "$args >/dev/full: status $rc"
        err_has "gub_isp: ошибка записи: " || fail "$args >/dev/full: stderr '$(cat "$tmp/err")'"
    done

    # No arguments still means the dialogue: without a terminal it says so.
    run LANG=C.UTF-8 --
    [ "$rc" = 1 ] && err_has "no terminal" || fail "no arguments: status $rc, '$(cat "$tmp/err")'"
fi

if [ "$what" = locales ]; then
    # Locales generated into a private folder; nothing on the machine changes.
    command -v localedef >/dev/null || { echo "SKIP: no localedef"; exit 77; }
    export LOCPATH=$tmp/locales
    mkdir -p "$LOCPATH"
    # locale  charmap  the word "Использование" in that set, or "en"
    while read -r name source charmap bytes; do
        if ! localedef -i "$source" -f "$charmap" "$LOCPATH/$name" >/dev/null 2>&1; then
            echo "SKIP: localedef cannot make $name (no locale sources?)"
            exit 77
        fi
        run LOCPATH="$LOCPATH" LANG="$name" -- --help
        [ "$rc" = 0 ] || fail "$name: status $rc ($(cat "$tmp/err"))"
        if [ "$bytes" = en ]; then
            out_has "$usage_en" || fail "$name: no English usage line"
            ascii_only "$tmp/out" || fail "$name: bytes beyond ASCII"
        else
            out_has "$bytes" || fail "$name: no usage line in $charmap"
            ! valid_utf8 "$tmp/out" || fail "$name: written in UTF-8"
        fi
        run LOCPATH="$LOCPATH" LANG="$name" -- -q
        [ "$rc" = 2 ] && [ ! -s "$tmp/out" ] || fail "$name: -q: status $rc"
    done <<'EOF'
ru_RU.KOI8-R  ru_RU KOI8-R     \xe9\xd3\xd0\xcf\xcc\xd8\xda\xcf\xd7\xc1\xce\xc9\xc5
ru_RU.CP866   ru_RU IBM866     \x88\xe1\xaf\xae\xab\xec\xa7\xae\xa2\xa0\xad\xa8\xa5
ru_RU.CP1251  ru_RU CP1251     \xc8\xf1\xef\xee\xeb\xfc\xe7\xee\xe2\xe0\xed\xe8\xe5
de_DE.LATIN1  de_DE ISO-8859-1 en
EOF
fi

finish "all cases passed ($what)"
