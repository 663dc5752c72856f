#!/usr/bin/env bash
# The Debian package as the README makes it: a Release build of the two
# programs alone, `cpack -G DEB`, then lintian, which must report nothing.
# With --install (as root, where no quorvex package is installed yet) it is
# installed with apt, run, and removed again.
#   tests/package/debian_package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "FAILED: $*" >&2; exit 1; }

build=build/package
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; fail "configure"; }
cmake --build "$build" -j"$jobs" >"$build.build.log" 2>&1 || { tail -n 40 "$build.build.log"; fail "build"; }
rm -f "$build"/quorvex_*.deb
(cd "$build" && cpack -G DEB) >"$build.cpack.log" 2>&1 || { cat "$build.cpack.log"; fail "cpack -G DEB"; }

version=$(sed -n 's/^project(quorvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$build/quorvex_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$build"/*.deb 2>/dev/null)"
head -n 1 package/changelog | grep -qF "quorvex ($version) " ||
    fail "package/changelog does not begin with an entry for version $version"

# What it holds: both programs, both man pages and the changelog as gzip
# files, the copyright file, the board-event script.
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quorvex ./usr/bin/quorvex-show ./usr/share/man/man1/quorvex.1.gz \
    ./usr/share/man/man1/quorvex-show.1.gz ./usr/share/doc/quorvex/copyright ./usr/share/doc/quorvex/changelog.gz \
    ./usr/share/doc/quorvex/examples/status-event; do
    grep -qxF "$file" <<<"$listing" || fail "the package has no $file"
    case $file in
        *.gz) dpkg-deb --fsys-tarfile "$deb" | tar -xO "$file" | gzip -t || fail "$file is no gzip file" ;;
    esac
done

# Every tag lintian has, down to the pedantic and the experimental ones,
# counts: its report must be empty. The one tag the package overrides, with
# its reason, is package/lintian-overrides; lintian reports an override it
# no longer needs, so that file cannot go stale unseen.
report=$(lintian --info --display-experimental --pedantic --fail-on error "$deb") ||
    { printf '%s\n' "$report"; fail "lintian reports errors in $deb"; }
[ -z "$report" ] || { printf '%s\n' "$report"; fail "lintian reports tags for $deb (the package overrides only those in package/lintian-overrides)"; }
echo "package $deb: built, lintian (pedantic and experimental tags too) reports nothing"

[ "${1:-}" = --install ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "package: not installed (installing it needs root)"
    exit 0
fi
if dpkg-query -W -f='${Status}' quorvex 2>/dev/null | grep -q "install ok installed"; then
    echo "package: not installed (a quorvex package is installed already, and stays)"
    exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y "./$deb" >"$build.apt.log" 2>&1 || { cat "$build.apt.log"; fail "apt-get install ./$deb"; }
removed=false
trap '$removed || apt-get remove -y quorvex >/dev/null 2>&1 || true' EXIT

# The installed programs, as a board event runs them.
board=$(mktemp -d)
mkdir -p "$board/PCB"
printf '\r\n' >"$board/QUORVEX.CFG"
status=0
(cd "$board" && printf '4\r' | QUORVEX_DRIVE_C="$board" quorvex >/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "the installed quorvex ended with $status"
[ "$(command -v quorvex)" = /usr/bin/quorvex ] || fail "quorvex is not /usr/bin/quorvex"
(cd "$board" && QUORVEX_DRIVE_C="$board" quorvex-show --html) | grep -q 'Available for chat\.' ||
    fail "the installed quorvex-show did not show the display file"
rm -rf "$board"
# The board-event script it holds, under cron's PATH.
bash tests/build/board_event.sh /usr/share/doc/quorvex/examples/status-event /usr/bin "$build/board_event"

apt-get remove -y quorvex >>"$build.apt.log" 2>&1 || { cat "$build.apt.log"; fail "apt-get remove quorvex"; }
removed=true
! dpkg-query -W -f='${Status}' quorvex 2>/dev/null | grep -q "install ok installed" || fail "quorvex is still installed"
for file in /usr/bin/quorvex /usr/bin/quorvex-show /usr/share/man/man1/quorvex.1.gz /usr/share/doc/quorvex/copyright \
    /usr/share/doc/quorvex/examples/status-event; do
    [ ! -e "$file" ] || fail "$file is left after apt-get remove"
done
echo "package: installed with apt-get, run, and removed"
