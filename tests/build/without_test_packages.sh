#!/usr/bin/env bash
# The build a user who wants only the program makes: configured with
# GoogleTest and libvterm out of reach, it must configure without asking for
# them, build both programs, install them (stripped) with their man pages
# into a prefix where some folders are there already, uninstall again
# leaving those folders and removing the ones it made, and the installed
# program and board-event script must run, the script under cron's PATH.
# Asking for the tests there must fail at configure time, naming what is
# missing.
#   without_test_packages.sh SOURCE_DIR WORK_DIR CXX_COMPILER
set -euo pipefail
source_dir=$1 work=$2 cxx=$3

rm -rf "$work"
mkdir -p "$work"
# An empty PKG_CONFIG_LIBDIR hides every .pc file, libvterm's included.
hidden=(env PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH=)
configure=(cmake -S "$source_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx"
           -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

fail() { echo "FAILED: $*" >&2; exit 1; }

"${hidden[@]}" "${configure[@]}" -B "$work/build" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure without the test packages"; }
grep -q "Tests not built" "$work/configure.log" || fail "configure did not say the tests are left out"
[ ! -e "$work/build/tests" ] || fail "the tests were configured although their packages are missing"

cmake --build "$work/build" -j2 >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "build"; }
# The prefix holds its programs' folder and the manual's already, with a
# page of another program in it, as /usr/local holds them.
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/share/man"
echo other >"$prefix/share/man/other.txt"
cmake --install "$work/build" --strip --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "install"; }
# The man pages go in compressed where gzip is there, as they are otherwise.
man=.1
! command -v gzip >/dev/null || man=.1.gz
for file in bin/quorvex bin/quorvex-show share/man/man1/quorvex$man share/man/man1/quorvex-show$man; do
    [ -s "$work/prefix/$file" ] || fail "install left out $file"
done
[ "$man" = .1 ] || gzip -t "$work/prefix/share/man/man1/quorvex$man" || fail "the man page is no gzip file"
# The uninstall the README gives removes every file the install put in and
# each folder it made, and leaves what was there before. An install made
# twice is uninstalled as one.
uninstall() {
    cmake -P "$work/build/uninstall.cmake" >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "uninstall"; }
    local left
    left=$(cd "$prefix" && find . | sort | paste -sd ' ' -)
    [ "$left" = ". ./bin ./share ./share/man ./share/man/other.txt" ] || fail "after the uninstall the prefix holds: $left"
}
uninstall
for pass in 1 2; do
    cmake --install "$work/build" --strip --prefix "$prefix" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; fail "install again"; }
done
uninstall
cmake --install "$work/build" --strip --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "install again"; }
bash "$(dirname "$0")/board_event.sh" "$prefix/share/doc/quorvex/examples/status-event" "$prefix/bin" "$work/event"

# The installed program, run as the README's scripting section shows.
mkdir -p "$work/board/PCB"
printf '\r\n' >"$work/board/QUORVEX.CFG"
chmod go-w "$work/board/QUORVEX.CFG"  # one others may write is refused
status=0
(cd "$work/board" && printf '2\r' | QUORVEX_DRIVE_C="$work/board" "$work/prefix/bin/quorvex" >/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "the installed quorvex ended with $status"
grep -q '^Around\.' "$work/board/PCB/QUORVEX.DAT" || fail "the installed quorvex wrote no display file"

# Asked for, the tests are required.
if "${hidden[@]}" "${configure[@]}" -B "$work/asked" -DQUORVEX_TESTS=ON >"$work/asked.log" 2>&1; then
    fail "-DQUORVEX_TESTS=ON configured without GoogleTest"
fi
grep -q "GTest" "$work/asked.log" || { cat "$work/asked.log"; fail "the configure error does not name GoogleTest"; }
echo "built, installed and ran without the test packages"
