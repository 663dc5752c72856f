#!/usr/bin/env bash
# The install the README gives, as root: the Release build of the programs
# alone installed stripped into /usr/local, the board-event script it puts
# in the doc folder run under cron's PATH (which does not hold
# /usr/local/bin), then the README's uninstall, after which /usr/local
# holds what it held before, the folders the install made gone too.
#   readme_install.sh [BUILD_DIR]    (the package stage's build/package)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/package}

fail() { echo "FAILED: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    echo "README install: not run (installing into /usr/local needs root)"
    exit 0
fi
if [ -e /usr/local/bin/quorvex ] || [ -e /usr/local/bin/quorvex-show ]; then
    echo "README install: not run (quorvex is installed in /usr/local already, and stays)"
    exit 0
fi
[ -f "$build/CMakeCache.txt" ] || fail "no build in $build"

# The folders the install uses, and whether each is there.
folders() {
    local folder
    for folder in bin share share/doc share/doc/quorvex share/doc/quorvex/examples share/man share/man/man1; do
        [ -d "/usr/local/$folder" ] && echo "$folder" || echo "($folder not there)"
    done
}
before=$(folders)
cmake --install "$build" --strip >"$build.install.log" 2>&1 || { cat "$build.install.log"; fail "cmake --install $build --strip"; }
uninstalled=false
trap '$uninstalled || cmake -P "$build/uninstall.cmake" >/dev/null 2>&1 || true' EXIT
for file in /usr/local/bin/quorvex /usr/local/bin/quorvex-show; do
    [ -x "$file" ] || fail "the install put no $file"
    ! readelf -S "$file" | grep -q '\.symtab' || fail "$file is not stripped"
done

bash tests/build/board_event.sh /usr/local/share/doc/quorvex/examples/status-event /usr/local/bin "$build/board_event"

cmake -P "$build/uninstall.cmake" >"$build.uninstall.log" 2>&1 || { cat "$build.uninstall.log"; fail "cmake -P $build/uninstall.cmake"; }
uninstalled=true
left=$(find /usr/local/bin /usr/local/share -name '*quorvex*' -o -name status-event)
[ -z "$left" ] || fail "left after the uninstall: $left"
after=$(folders)
[ "$before" = "$after" ] ||
    fail "the uninstall did not leave the folders as they were: $(diff <(echo "$before") <(echo "$after") | paste -sd ' ' -)"
echo "README install: installed into /usr/local, board event run under cron's PATH, uninstalled leaving nothing"
