#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed documents' links: from README, every link to a file of
# its own (not a web address) is followed, into the pages it reaches and
# their links in turn, and must name a file that is installed, and an
# anchor a heading of that page. Once for the tree make install leaves,
# once for the unpacked Debian package, whose larger documents are gzipped.
#
#   doc_links_test.sh BUILD_DIR VERSION
#
# Skips (status 77) the package's half where dpkg-deb is missing.
set -u
build=$1
version=$2
. "$(dirname "$0")/checks.sh"

# The text of a document, gzipped or not.
text_of() { case $1 in *.gz) gzip -dc -- "$1" ;; *) cat -- "$1" ;; esac; }

# The anchors a Markdown page's headings get (GitHub's rule: lower case,
# punctuation dropped, spaces as hyphens).
anchors_of() {
    text_of "$1" | grep -E '^#{1,6} ' | sed -E 's/^#+ +//; s/ +#*$//' |
        LC_ALL=C.UTF-8 sed -E 's/.*/\L&/; s/[^[:alnum:] _-]//g; s/ /-/g'
}

# check_tree ROOT DOC_DIR WHAT: follows the links from DOC_DIR's README.
check_tree() {
    local root=$1 dir=$2 what=$3 start f
    start=
    for f in "$dir"/README.md "$dir"/README.md.gz; do [ -f "$f" ] && start=$f && break; done
    [ -n "$start" ] || { fail "$what: no README in ${dir#"$root"}"; return; }
    local queue=("$start") seen=" $start " page links link target path anchor n=0
    while [ ${#queue[@]} -gt 0 ]; do
        page=${queue[0]}
        queue=("${queue[@]:1}")
        # Inline links and images: ](target) and ](target "title").
        links=$(text_of "$page" | grep -oE '\]\([^) ]+' | sed 's/^](//')
        for link in $links; do
            case $link in http://* | https://* | mailto:*) continue ;; esac
            path=${link%%#*}
            anchor=
            [ "$path" != "$link" ] && anchor=${link#*#}
            if [ -z "$path" ]; then target=$page; else target=$(dirname "$page")/$path; fi
            n=$((n + 1))
            if [ ! -f "$target" ]; then
                fail "$what: ${page#"$dir"/} links '$link': no ${target#"$dir"/}"
                continue
            fi
            if [ -n "$anchor" ] && ! anchors_of "$target" | grep -qxF -- "$anchor"; then
                fail "$what: ${page#"$dir"/} links '$link': no heading for #$anchor"
            fi
            case $target in
            *.md | *.md.gz)
                target=$(realpath -- "$target")
                case $seen in *" $target "*) ;; *)
                    seen="$seen $target "
                    queue+=("$target")
                    ;;
                esac
                ;;
            esac
        done
    done
    # A README that lost its links would pass as easily as one whose links hold.
    [ "$n" -gt 0 ] || fail "$what: no links followed from ${start#"$dir"/}"
    echo "$what: $n links followed"
}

# The tree make install leaves (the same install rules, another prefix).
cmake --install "$build" --prefix "$tmp/inst" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install"; }
check_tree "$tmp/inst" "$tmp/inst/share/doc/gubs-count" "make install"

if ! command -v dpkg-deb >/dev/null; then
    finish "make install's links hold"
    echo "SKIP: no dpkg-deb here (Debian package dpkg): the package's links left out"
    exit 77
fi
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack"
else
    deb=$(ls "$tmp"/out/gubs-count_"${version}"-1_*.deb)
    dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
    check_tree "$tmp/root" "$tmp/root/usr/share/doc/gubs-count" "the package"
fi
finish "every link of the installed documents holds"
