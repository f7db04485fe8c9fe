#!/usr/bin/env bash
# scripts/build.sh runs as many build jobs as CMAKE_BUILD_PARALLEL_LEVEL asks for, and one for every
# core when it is unset or empty. The script runs from a copy beside a setup script that installs
# nothing, with a cmake on the PATH that only writes down its arguments.
set -u
source_root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/scripts" "$work/bin"
cp "$source_root/scripts/build.sh" "$work/root/scripts/build.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/root/scripts/setup.sh"
printf '#!/usr/bin/env bash\necho "$*" >>"%s/cmake.log"\n' "$work" >"$work/bin/cmake"
chmod +x "$work/bin/cmake"

status=0
# build_args [VALUE]: the arguments of the build step, with the variable set to VALUE when given.
build_args() {
    rm -f "$work/cmake.log"
    if [ "$#" -gt 0 ]; then
        env CMAKE_BUILD_PARALLEL_LEVEL="$1" PATH="$work/bin:$PATH" bash "$work/root/scripts/build.sh" --target Morvane_Standalone
    else
        env -u CMAKE_BUILD_PARALLEL_LEVEL PATH="$work/bin:$PATH" bash "$work/root/scripts/build.sh" --target Morvane_Standalone
    fi
    grep -- '--build' "$work/cmake.log"
}
expect() { # WANTED GOT WHAT
    if [ "$2" = "$1" ]; then echo "ok: $3"; else echo "FAIL: $3: cmake $2, not cmake $1"; status=1; fi
}
expect "--build $work/root/build -j 3 --target Morvane_Standalone" "$(build_args 3)" "CMAKE_BUILD_PARALLEL_LEVEL=3 gives three jobs"
expect "--build $work/root/build -j $(nproc) --target Morvane_Standalone" "$(build_args)" "unset, one job for every core"
expect "--build $work/root/build -j $(nproc) --target Morvane_Standalone" "$(build_args '')" "empty, one job for every core"
exit $status
