#!/usr/bin/env bash
# Formats every C++ file of the project (the .cpp and .h files git tracks) in place with the
# project's .clang-format. With --check it changes nothing: it lists the files the formatter would
# change and exits with 1 when there are any.
#
# Only clang-format 14 is used (Debian's "clang-format" package, which scripts/setup.sh installs):
# other versions lay some lines out differently. Without it the script says so and exits with 77.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
style="$root/.clang-format"

check=false
case "${1:-}" in
    "") ;;
    --check) check=true ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

formatter=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 \
        && "$candidate" --version | grep -Eq 'clang-format version 14\.'; then
        formatter=$candidate
        break
    fi
done
if [ -z "$formatter" ]; then
    echo "$0: clang-format 14 was not found (Debian's clang-format package)" >&2
    exit 77
fi

# The tracked files, or in a copy without git's records every source file below the project's
# own folders (build folders left out).
files=()
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' f; do
        files+=("$f")
    done < <(git -C "$root" ls-files -z -- '*.cpp' '*.h')
else
    while IFS= read -r -d '' f; do
        files+=("${f#./}")
    done < <(cd "$root" && find ./app ./bench ./editor ./processor ./tests ./tools -type f \
                 \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | sort -z)
fi

cd "$root"
if ! $check; then
    # A dozen files to a call, on every core.
    printf '%s\0' "${files[@]}" | xargs -0 -n 12 -P "$(nproc)" "$formatter" -i --style="file:$style"
    exit 0
fi

# A dozen files to a call, on every core. clang-format's dry run names the files it would change
# in its warnings ("file:line:col: error: code should be clang-formatted"); each call prints those
# names, or all of its files when the formatter failed otherwise, in one write so that the calls'
# lists never mix.
listed=$(printf '%s\0' "${files[@]}" | xargs -0 -n 12 -P "$(nproc)" sh -c '
    formatter=$1 style=$2
    shift 2
    if report=$("$formatter" --dry-run -Werror --style="file:$style" "$@" 2>&1); then exit 0; fi
    names=$(printf "%s\n" "$report" | sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
    if [ -z "$names" ]; then names=$(printf "%s\n" "$@"); printf "%s\n" "$report" >&2; fi
    printf "%s\n" "$names"' sh "$formatter" "$style" | sort -u)
if [ -n "$listed" ]; then
    printf '%s\n' "$listed"
    echo "$0: the files above are not as clang-format lays them out; tools/format.sh formats them" >&2
    exit 1
fi
