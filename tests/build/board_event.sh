#!/usr/bin/env bash
# The board-event script as an install left it, set up as its comments say
# and run as cron runs it (env -i PATH=/usr/bin:/bin), whatever folder the
# programs went in: its exit status is quorvex's, the web page a step of its
# own that says on standard error when it was skipped or failed.
#   board_event.sh INSTALLED_SCRIPT PROGRAMS_FOLDER WORK_DIR
set -euo pipefail
installed=$1 programs=$2 work=$3

fail() { echo "FAILED: board event: $*" >&2; exit 1; }

grep -qxF "programs='$programs'" "$installed" ||
    fail "$installed does not name the programs' folder $programs: $(grep '^programs=' "$installed")"

rm -rf "$work"
mkdir -p "$work/c/PCB" "$work/www"
work=$(cd "$work" && pwd)
printf '\r\n' >"$work/c/PCB/QUORVEX.CFG"
chmod go-w "$work/c/PCB/QUORVEX.CFG"
# Its three settings, as a SysOp sets them.
script=$work/status-event
sed -e "s|^QUORVEX_DRIVE_C=.*|QUORVEX_DRIVE_C='$work/c'|" \
    -e "s|^web_page=.*|web_page='$work/www/status.html'|" "$installed" >"$script"
chmod 755 "$script"

# run WANTED_STATUS ARGUMENTS...: the script under cron's environment.
run() {
    local wanted=$1 status=0
    shift
    env -i PATH=/usr/bin:/bin "$script" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq "$wanted" ] || { cat "$work/err" >&2; fail "ended with $status, not $wanted ($*)"; }
    [ ! -s "$work/out" ] || fail "wrote to standard output: $(cat "$work/out")"
}
display=$work/c/PCB/QUORVEX.DAT

# The status and the web page.
run 0 2
[ ! -s "$work/err" ] || fail "a run that did all said: $(cat "$work/err")"
grep -q '^Around\.' "$display" || fail "no display file with the status"
grep -q 'Around\.' "$work/www/status.html" || fail "no web page with the status"
[ "$(stat -c %a "$work/www/status.html")" = 644 ] || fail "the web page may not be read by all"
[ "$(ls -A "$work/www")" = status.html ] || fail "the web page's folder holds more: $(ls -A "$work/www")"

# A link planted at the page's name, by anyone who may write its folder:
# not followed; the page takes its place.
printf 'root alone\n' >"$work/private"
ln -sfn "$work/private" "$work/www/status.html"
run 0 5
[ "$(cat "$work/private")" = "root alone" ] || fail "the link at the page's name was followed"
[ -f "$work/www/status.html" ] && [ ! -L "$work/www/status.html" ] || fail "the link at the page's name is still there"
grep -q 'Unavailable for chat\.' "$work/www/status.html" || fail "no web page with the status in place of the link"
[ "$(ls -A "$work/www")" = status.html ] || fail "the web page's folder holds more: $(ls -A "$work/www")"

# The web page's folder not there: skipped, said so, the status set.
rm -rf "$work/www"
run 0 3
grep -q '^At work\.' "$display" || fail "the status was not set when the web page was skipped"
grep -q "web page was skipped" "$work/err" || fail "the skipped web page was not told: $(cat "$work/err")"

# The web page not writable (a folder where it goes, even for root): told,
# the status set.
mkdir -p "$work/www/status.html"
run 0 1
grep -q '^Sleeping\.' "$display" || fail "the status was not set when the web page failed"
grep -q "web page .* could not be written" "$work/err" || fail "the failed web page was not told: $(cat "$work/err")"
[ "$(ls -A "$work/www")" = status.html ] && [ -z "$(ls -A "$work/www/status.html")" ] ||
    fail "the failed web page left a file behind: $(ls -AR "$work/www")"

# quorvex failing: its status, and its line that says what to do.
rm "$work/c/PCB/QUORVEX.CFG"
run 53 4
grep -q '^quorvex: ' "$work/err" || fail "quorvex's line is not on standard error: $(cat "$work/err")"
grep -q "quorvex ended with 53" "$work/err" || fail "the script did not say quorvex failed: $(cat "$work/err")"
grep -q '^Sleeping\.' "$display" || fail "the display file changed although quorvex failed"
echo "board event: ran from $programs under cron's PATH"
