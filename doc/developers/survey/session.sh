#!/bin/sh
# Runs inside the emulator, in place of an interactive shell: draws a shell's
# prompt, starts the program as the shell would, and shows the prompt again.
# Each step waits for the driver (survey.py) to take its screenshots; the two
# sides meet through files in the control folder.
#   session.sh CONTROL_FOLDER PROGRAM BOARD_FOLDER DRIVE_C THEME_SEQUENCES LOW
# LOW 1: the shell's earlier lines fill the window, so that the prompt stands
# on its bottom row and the program's text scrolls.
ctl=$1
program=$2
board=$3
drive_c=$4
theme=$5
low=$6

step() {
    : >"$ctl/$1"
    while [ ! -e "$ctl/$1.done" ]; do sleep 0.05; done
}

env >"$ctl/env"
# A theme set by the terminal's own colour commands (st has no options for
# its colours); printf expands the escapes.
[ -n "$theme" ] && printf "$theme"

# The grid: a clear screen, then a reverse-video cell in the top-left and the
# bottom-right corner, so the driver finds where the cells stand.
set -- $(stty size)
printf '\033[?25l\033[H\033[2J'
step blank
printf '\033[7m \033[0m\033[%s;%sH\033[7m \033[0m' "$1" "$2"
step grid

printf '\033[H\033[2J\033[?25h'
if [ "$low" = 1 ]; then
    i=1
    while [ "$i" -lt "$1" ]; do
        printf 'earlier line %s\r\n' "$i"
        i=$((i + 1))
    done
fi
printf '$ '
step before
printf '\033[?25l'
step before-hidden
printf '\033[?25h'

stty -a >"$ctl/stty-before"
printf 'quorvex\r\n'
(cd "$board" && QUORVEX_DRIVE_C=$drive_c exec "$program")
echo $? >"$ctl/status"
stty size >"$ctl/size"
stty -a >"$ctl/stty-after"

printf '$ '
step after
printf '\033[?25l'
step after-hidden
printf '\033[?25h'
step quit
