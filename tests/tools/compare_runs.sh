#!/usr/bin/env bash
# Runs two builds of quorvex and quorvex-show on the same redirected cases
# and says, case by case, where they differ: standard output, standard
# error, exit status, or the board's files afterwards (names, kinds, modes,
# owners, link counts and bytes: the display file and QUORVEX.CFG among
# them). Use it to show that a change meant to keep behaviour kept it.
#
#   tests/tools/compare_runs.sh OLD_BUILD NEW_BUILD [RESULTS]
#
# OLD_BUILD and NEW_BUILD are build folders holding both programs. Each run
# gets a fresh board (C:\PCB\GEN, and QUORVEX.CFG holding an empty line) at
# the same path, with the programs copied to the same path, so that nothing
# but the programs differs. Run as root, every case runs once as root and
# once as a user of its own (uid 1234) who owns the board, so that
# permissions bind there. Each run's output is kept in RESULTS (a new
# temporary folder by default) as MODE/CASE/old and MODE/CASE/new. Ends
# with 1 when any case differs.
set -uo pipefail
if (($# < 2)); then
    echo "usage: $0 OLD_BUILD NEW_BUILD [RESULTS]" >&2
    exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
results=${3:-$(mktemp -d)}
mkdir -p "$results"
results=$(realpath "$results")
work=$(mktemp -d)
chmod 755 "$work"
board=$work/board
trap 'unmount_board; chattr -R -i "$work" 2>/dev/null; rm -rf "$work"' EXIT

modes=(own)
[ "$(id -u)" -eq 0 ] && modes+=(user)
user=1234

# Shell functions the cases may use, run as the case's user.
preamble='
# A folder where no entry can be made: immutable for root, read-only else.
unwritable() { chattr +i "$1" 2>/dev/null || chmod 555 "$1"; }
# Runs a command while another process holds a shared lock on a file.
with_reader_lock() {
    local file=$1
    shift
    (exec 9<"$file" && flock -s 9 && exec sleep 30) &
    local holder=$!
    sleep 0.5
    "$@"
    local status=$?
    kill "$holder"
    return "$status"
}
# Runs a command with standard output a pipe that nobody reads any more.
closed_pipe_out() {
    python3 -c "import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
os.execv(sys.argv[1], sys.argv[1:])" "$@"
}
# Runs a shell command on a terminal (a pseudo-terminal that answers no
# query), typing the keys given and then a key for the prompt of an error
# end, with its standard output and error in files: the bytes that reached
# the terminal, then those of the files.
typed_on_terminal() {
    (sleep 0.5 && printf "$1" && sleep 0.5 && printf k) | script -q -e -c "$2 >../OUT 2>../ERR" /dev/null
    local status=$?
    cat ../OUT ../ERR
    return "$status"
}
# Mounts over a folder a file system that is full, or that is read-only
# (as root; elsewhere the folder stays as it is).
full_disk() { mount -t tmpfs -o size=4k,mode=755 tmpfs "$1" 2>/dev/null && head -c 4096 /dev/zero >"$1/FILL"; }
read_only_disk() { mount -t tmpfs -o ro,mode=755 tmpfs "$1" 2>/dev/null; }
'

fresh_board() {
    chattr -R -i "$work" 2>/dev/null
    unmount_board
    rm -rf "$board" "$work/outside"
    mkdir -p "$board/PCB/GEN" "$work/outside"
    printf '\r\n' >"$board/PCB/QUORVEX.CFG"
    chmod 644 "$board/PCB/QUORVEX.CFG"
    [ "$mode" = user ] && chown -R "$user:$user" "$board" "$work/outside"
}

unmount_board() {
    local folder
    for folder in "$board/PCB/GEN" "$board/PCB"; do
        mountpoint -q "$folder" 2>/dev/null && umount "$folder"
    done
}

# Everything about the board's files but their times: kind, mode, owner,
# links, size, bytes and extended attributes (ACLs among them).
list_files() {
    (cd "$board" && find . -printf '%y %m %U:%G %n %s %p%l\n' | LC_ALL=C sort)
    (cd "$board" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
    if command -v getfattr >/dev/null; then
        (cd "$board" && getfattr -R -h -d -m - . 2>/dev/null)
    fi
}

run_one() {  # run_one SIDE BUILD NAME SNIPPET
    local side=$1 build=$2 name=$3 snippet=$4 out as=()
    out=$results/$mode/$name/$side
    mkdir -p "$out" "$work/bin"
    cp "$build/quorvex" "$build/quorvex-show" "$work/bin/"
    fresh_board
    [ "$mode" = user ] && as=(setpriv --reuid="$user" --regid="$user" --clear-groups)
    (cd "$board/PCB" &&
        env -i PATH=/usr/bin:/bin HOME="$work/outside" QUORVEX_DRIVE_C="$board" \
            Q="$work/bin/quorvex" S="$work/bin/quorvex-show" B="$board" W="$work/outside" \
            timeout 30 "${as[@]}" bash -c "$preamble$snippet" >"$out/stdout" 2>"$out/stderr" </dev/null)
    echo $? >"$out/status"
    list_files >"$out/files"
    chattr -R -i "$board" 2>/dev/null
    rm -rf "$out/board"
    cp -r "$board" "$out/board"
}

differing=0
same=0
# compare NAME SNIPPET: the snippet runs in C:\PCB with $Q and $S the programs,
# $B the board's folder and $W a folder on no drive.
compare() {
    local name snippet=$2 parts part
    name=$(printf '%s' "$1" | tr -c 'A-Za-z0-9.,_-' '_')
    for mode in "${modes[@]}"; do
        run_one old "$old" "$name" "$snippet"
        run_one new "$new" "$name" "$snippet"
        parts=()
        for part in status stdout stderr files; do
            cmp -s "$results/$mode/$name/old/$part" "$results/$mode/$name/new/$part" || parts+=("$part")
        done
        if ((${#parts[@]} == 0)); then
            same=$((same + 1))
            continue
        fi
        differing=$((differing + 1))
        echo "== $name [$mode]: ${parts[*]} differ"
        [[ " ${parts[*]} " = *" files "* ]] && parts+=(board)
        for part in "${parts[@]}"; do
            diff -r --text "$results/$mode/$name/old/$part" "$results/$mode/$name/new/$part" |
                cat -v | head -n 12
        done
    done
}

cfg() { printf "printf '%s' >QUORVEX.CFG; " "$1"; }

# The answers, from a file and from a pipe.
for n in 1 2 3 4 5; do
    compare "answer $n" "printf '$n\r' >../IN; \$Q <../IN"
done
compare "answer from a pipe" "printf '3\r' | \$Q"
compare "answer ended by CR LF" "printf '2\r\n' | \$Q"
compare "own text" "printf 'Gone fishing\r' | \$Q"
compare "own text of 255 bytes" "printf '%255s\r' '' | tr ' ' x | \$Q"
compare "own text of 300 bytes" "printf '%300s\r' '' | tr ' ' y | \$Q"
compare "own text with control bytes" "printf 'a\x01b\x1b[31mc\x7fd\te\x08f\x00g\r' | \$Q"
compare "own text with high bytes" "printf '\xe9t\xe9 \xfe\xff\r' | \$Q"
compare "own text of the low bytes" "printf '\\%o' 1 2 4 5 6 7 9 10 11 12 14 {15..26} {28..33} {35..43} {45..126} | xargs -0 printf >../IN; printf '\r' >>../IN; \$Q <../IN"
compare "own text of the high bytes" "printf '\\%o' {128..255} | xargs -0 printf >../IN; printf '\r' >>../IN; \$Q <../IN"
compare "own text quoted with a comma" "printf '\"Out, back\"\r' | \$Q"
compare "own text with a comma" "printf 'Out, back\r' | \$Q"
compare "empty answer" "printf '\r' | \$Q"
compare "answer without CR" "printf '3' | \$Q"
compare "no input" "\$Q"
compare "break" "printf 'ab\x03' | \$Q"
compare "answer in UTF-8 locale" "printf '3\r' | LC_ALL=C.UTF-8 \$Q"
compare "answer with TERM and NO_COLOR" "printf '3\r' | TERM=xterm NO_COLOR=1 \$Q"
compare "unknown argument" "printf '3\r' | \$Q frobnicate"
compare "stdout on /dev/full" "printf '3\r' | \$Q >/dev/full"
compare "stdout on /dev/full after an error" "rm QUORVEX.CFG; printf '3\r' | \$Q >/dev/full"
compare "setup's stdout on /dev/full" "printf 'C:\\\\X\r' | \$Q setup >/dev/full"
compare "stdout a closed pipe" "printf '3\r' | closed_pipe_out \$Q"
compare "stdout closed" "printf '3\r' | \$Q >&-"
compare "stdin closed" "\$Q <&-"
compare "stdin a folder" "\$Q <."
compare "stdout and stderr closed" "printf '3\r' | \$Q >&- 2>&-"
compare "all three closed" "\$Q <&- >&- 2>&-"
compare "stderr closed, setup's warning" "printf 'C:\\\\NOPE\\\\X\r' | \$Q setup 2>&-"
compare "stderr closed, an error end" "rm QUORVEX.CFG; printf '3\r' | \$Q 2>&-"
compare "editing keys in the input" "printf 'abc\x08\x08X\x1b[DY\x7fZ\x1aW\nV\r' | \$Q"
compare "sequences in the input" "printf '\x1b]12;rgb:1111/2222/3333\x1b\\\\\x1b[-5;3Rok\x1bP1\x07\x9b1m\r' | \$Q"
compare "file size limit" "set -o pipefail; printf '3\r' | (ulimit -f 0; exec \$Q 2>&1) | cat"
compare "display file on a full disk" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')full_disk GEN; printf '3\r' | \$Q"
compare "display file on a read-only disk" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')read_only_disk GEN; printf '3\r' | \$Q"
compare "setup on a full disk" "cd ..; full_disk PCB; cd PCB; printf 'C:\\\\X\r' | \$Q setup"
compare "setup on a read-only disk" "cd ..; read_only_disk PCB; cd PCB; printf 'C:\\\\X\r' | \$Q setup"
compare "no descriptor free" "printf '3\r' | prlimit --nofile=3 \$Q"
compare "one descriptor free" "printf '3\r' | prlimit --nofile=4 \$Q"
compare "few descriptors" "printf '3\r' | (ulimit -n 5; \$Q)"
compare "little memory" "printf '3\r' | (ulimit -v 16000; \$Q)"

# Standard output and error redirected, standard input a terminal: what
# reaches the terminal, then what reached the files.
for term in xterm screen tmux-256color linux dumb; do
    compare "terminal $term, answer 3" "typed_on_terminal '3\r' \"TERM=$term \$Q\""
done
compare "terminal xterm, truecolor" "typed_on_terminal '3\r' \"TERM=xterm COLORTERM=truecolor \$Q\""
compare "terminal xterm, XTERM_VERSION" "typed_on_terminal '3\r' \"TERM=xterm XTERM_VERSION=1 \$Q\""
compare "terminal xterm, NO_COLOR" "typed_on_terminal '3\r' \"TERM=xterm NO_COLOR=1 \$Q\""
compare "terminal, an error end" "rm QUORVEX.CFG; typed_on_terminal '' \"TERM=xterm \$Q\""
compare "terminal, setup" "typed_on_terminal 'C:\\\\X\r' \"TERM=xterm \$Q setup\""

# Setup's answers.
setup_case() { compare "setup $1" "printf '%s\r' '$2' | \$Q setup; echo \"[\$?]\"; printf '3\r' | \$Q"; }
setup_case "a file" 'C:\PCB\GEN\STATUS'
setup_case "the default" ''
setup_case "a missing folder" 'C:\NOPE\STATUS'
setup_case "an existing folder" 'C:\PCB\GEN'
setup_case "an existing folder and backslash" 'C:\PCB\GEN\'
setup_case "an unmapped drive" 'D:\STATUS'
setup_case "a refused name" 'C:\PCB\A*B.DAT'
setup_case "a long name" 'C:\PCB\GEN\LONGFILENAME.DAT'
setup_case "a long folder name" 'C:\PCB\LONGFOLDERNAME\STATUS'
setup_case "a relative name" 'GEN\STATUS'
setup_case "forward slashes" 'C:/PCB/GEN/STATUS'
compare "setup a host path" "printf '%s\r' \"\$B/PCB/GEN/STATUS\" | \$Q setup; echo \"[\$?]\"; printf '3\r' | \$Q"
compare "setup without QUORVEX.CFG" "rm QUORVEX.CFG; printf 'C:\\\\PCB\\\\X.DAT\r' | \$Q SETUP; echo \"[\$?]\"; printf '3\r' | \$Q"
compare "setup without CR" "printf 'C:\\\\X' | \$Q setup"
compare "setup in a folder refusing new files" "rm QUORVEX.CFG; unwritable .; printf 'C:\\\\X\r' | \$Q setup"
compare "setup over a read-only QUORVEX.CFG" "chmod 444 QUORVEX.CFG; printf 'C:\\\\X\r' | \$Q setup"
compare "setup through an own link" "mv QUORVEX.CFG GEN/REAL.CFG; ln -s GEN/REAL.CFG QUORVEX.CFG; printf 'C:\\\\X\r' | \$Q setup"
compare "setup with QUORVEX_DRIVE_C unset" "printf 'C:\\\\PCB\\\\GEN\\\\STATUS\r' | env -u QUORVEX_DRIVE_C \$Q setup"

# QUORVEX.CFG as found.
compare "QUORVEX.CFG missing" "rm QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG empty" ": >QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG CR LF" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '3\r' | \$Q"
compare "QUORVEX.CFG LF alone" "$(cfg 'C:\\PCB\\GEN\\STATUS\n')printf '3\r' | \$Q"
compare "QUORVEX.CFG CR alone" "$(cfg 'C:\\PCB\\GEN\\STATUS\r')printf '3\r' | \$Q"
compare "QUORVEX.CFG no line end" "$(cfg 'C:\\PCB\\GEN\\STATUS')printf '3\r' | \$Q"
compare "QUORVEX.CFG two lines" "$(cfg 'C:\\PCB\\GEN\\A\r\nC:\\PCB\\GEN\\B\r\n')printf '3\r' | \$Q"
compare "QUORVEX.CFG lower case" "$(cfg 'c:\\pcb\\gen\\status\r\n')printf '3\r' | \$Q"
compare "QUORVEX.CFG long" "printf 'C:\\\\%033000d\r\n' 0 >QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG long name" "printf 'C:\\\\PCB\\\\%0300d\r\n' 0 >QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG others may write" "chmod 666 QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG hard-linked in an open folder" "chmod 777 .; ln QUORVEX.CFG GEN/OTHER.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG of another user" "chown 4321 QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG a FIFO" "rm QUORVEX.CFG; mkfifo QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG a dangling link" "ln -sf NONE.CFG QUORVEX.CFG; printf '3\r' | \$Q"
compare "QUORVEX.CFG a folder" "rm QUORVEX.CFG; mkdir QUORVEX.CFG; printf '3\r' | \$Q"

# The display file's place.
for name in 'GEN\\STATUS' '..\\PCB\\GEN\\STATUS' 'C:GEN\\STATUS' '\\PCB\\GEN\\STATUS' 'C:\\PCB\\.\\GEN\\STATUS' 'C:\\..\\STATUS'; do
    compare "display file named $name" "$(cfg "$name\r\n")printf '3\r' | \$Q"
done
compare "display file on a missing folder" "$(cfg 'C:\\NOPE\\STATUS\r\n')printf '3\r' | \$Q"
compare "display file replaced keeps its mode" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; chmod 640 GEN/STATUS; printf '3\r' | \$Q"
compare "display file replaced keeps its ACL and attributes" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; setfacl -m u:4321:rw GEN/STATUS; setfattr -n user.board -v 1 GEN/STATUS; printf '3\r' | \$Q"
compare "display file replaced keeps its group" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; chgrp 4321 GEN/STATUS; chmod 2775 GEN; printf '3\r' | \$Q"
compare "display file of execute and set-id bits" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; chmod 6751 GEN/STATUS; printf '3\r' | \$Q"
compare "setup over QUORVEX.CFG with an ACL" "setfacl -m u:4321:r QUORVEX.CFG; setfattr -n user.board -v 1 QUORVEX.CFG; printf 'C:\\\\X\r' | \$Q setup"
compare "display file read-only" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; chmod 444 GEN/STATUS; printf '3\r' | \$Q"
compare "display file in place" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; unwritable GEN; printf '3\r' | \$Q"
compare "display file in place, none there" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')unwritable GEN; printf '3\r' | \$Q"
compare "display file in place, a reader's lock" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; unwritable GEN; printf '3\r' | with_reader_lock GEN/STATUS \$Q"
compare "display file in place, a reader's lock, stderr closed" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo old >GEN/STATUS; unwritable GEN; printf '3\r' | with_reader_lock GEN/STATUS \$Q 2>&-"
compare "display file a folder" "$(cfg 'C:\\PCB\\GEN\r\n')printf '3\r' | \$Q"
compare "display file an own link" "$(cfg 'C:\\PCB\\LINK\r\n')ln -s GEN/STATUS LINK; printf '3\r' | \$Q"
compare "display file another user's link" "$(cfg 'C:\\PCB\\GEN\\LINK\r\n')chmod 777 GEN; ln -s ../QUORVEX.CFG GEN/LINK; chown -h 4321 GEN/LINK; printf '3\r' | \$Q"
compare "display file hard-linked in an open folder" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')chmod 777 GEN; echo old >GEN/STATUS; ln GEN/STATUS OTHER; printf '3\r' | \$Q"
compare "display file a FIFO" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')mkfifo GEN/STATUS; printf '3\r' | \$Q"
compare "display file named QUORVEX.CFG" "$(cfg 'C:\\PCB\\GEN\\QUORVEX.CFG\r\n')printf '3\r' | \$Q"
compare "display file QUORVEX.CFG on a missing folder" "$(cfg 'C:\\NOPE\\QUORVEX.CFG\r\n')printf '3\r' | \$Q"
compare "display file leftovers" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')touch GEN/.STATUS.abc123 GEN/.STATUS.new GEN/.STATUS.x; printf '3\r' | \$Q"
compare "display file NUL" "$(cfg 'NUL\r\n')printf '3\r' | \$Q"
compare "display file C:\\PCB\\NUL" "$(cfg 'C:\\PCB\\NUL\r\n')printf '3\r' | \$Q"
for name in 'LPT1:' 'SCRN:' 'PRN' 'AUX' 'COM1' 'C:\\PCB\\NUL.DAT' 'CON:'; do
    compare "display file $name" "$(cfg "$name\r\n")printf '3\r' | \$Q"
done
compare "display file CON" "$(cfg 'CON\r\n')printf '3\r' | \$Q"
compare "display file on an unmapped drive" "$(cfg 'D:\\STATUS\r\n')printf '3\r' | \$Q"
compare "display file on drive D:" "$(cfg 'D:\\STATUS\r\n')printf '3\r' | QUORVEX_DRIVE_D=\$B/PCB/GEN \$Q"
compare "drive D: a missing folder" "$(cfg 'D:\\STATUS\r\n')printf '3\r' | QUORVEX_DRIVE_D=\$B/NOPE \$Q"
compare "QUORVEX_DRIVE_C with a slash at its end" "printf '3\r' | QUORVEX_DRIVE_C=\$B/ \$Q"
compare "QUORVEX_DRIVE_C through a link" "ln -s \$B \$W/link; printf '3\r' | QUORVEX_DRIVE_C=\$W/link \$Q"
compare "working directory through a link" "ln -s \$B \$W/link; cd \$W/link/PCB; printf '3\r' | QUORVEX_DRIVE_C=\$W/link \$Q"
compare "QUORVEX_DRIVE_C relative" "cd ..; printf '3\r' | QUORVEX_DRIVE_C=. \$Q"
compare "drive D: inside drive C:" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '3\r' | QUORVEX_DRIVE_D=\$B/PCB \$Q; \$S; QUORVEX_DRIVE_D=\$B/PCB \$S"
compare "a name from HOME" "$(cfg '~\\STATUS\r\n')printf '3\r' | HOME=\$B/PCB/GEN \$Q; HOME=\$B/PCB/GEN \$S '~/STATUS'"
compare "working directory on no drive" "cp QUORVEX.CFG \$W/; cd \$W; printf '3\r' | \$Q"
compare "QUORVEX_DRIVE_C unset" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '3\r' | env -u QUORVEX_DRIVE_C \$Q"

# quorvex-show on the file quorvex wrote, and on errors.
show_case() { compare "show $1" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '$2\r' | \$Q >/dev/null; \$S $3"; }
for n in 1 3 5; do
    show_case "plain, answer $n" "$n" ""
    show_case "--ansi, answer $n" "$n" "--ansi"
    show_case "--html, answer $n" "$n" "--html"
done
show_case "--html, own text" '<b>&amp;"x"\x01\xfe' "--html"
show_case "--ansi, own text" '\x1b[2J\xfe\xff' "--ansi"
show_case "a name" 3 "'C:\\PCB\\GEN\\STATUS'"
for name in 'gen\\status' 'C:GEN\\STATUS' '..\\PCB\\GEN\\STATUS' 'GEN/STATUS' '$B/PCB/GEN/STATUS' './GEN/STATUS'; do
    show_case "the name $name" 3 "\"$name\""
done
show_case "a name without backslashes" 3 "C:PCBGENSTATUS"
show_case "a missing file" 3 "'C:\\PCB\\NONE'"
show_case "a folder" 3 "'C:\\PCB\\GEN'"
show_case "an unmapped drive" 3 "'D:\\STATUS'"
show_case "a wrong option" 3 "--bogus"
show_case "two names" 3 "A B"
show_case "--help" 3 "--help"
show_case "--html to /dev/full" 3 "--html >/dev/full"
compare "show without a display file" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')\$S"
compare "show without QUORVEX.CFG" "rm QUORVEX.CFG; \$S"
compare "show with QUORVEX_DRIVE_C unset" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')env -u QUORVEX_DRIVE_C \$S"
compare "show a hard-linked file in an open folder" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '3\r' | \$Q >/dev/null; chmod 777 GEN; ln GEN/STATUS OTHER; \$S --html"
compare "show a file of odd bytes" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '@X\r\n@XZZ@X1@X0F\x01\x1b[m\x7f\xfe\r\n@@X07\n\r%0300d\x1a' 0 >GEN/STATUS; \$S; \$S --ansi; \$S --html"
compare "show a file with NUL" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf 'a\x00b\r\n' >GEN/STATUS; \$S"
compare "show a file of 70000 bytes" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')printf '%070000d' 0 >GEN/STATUS; \$S"
compare "show an empty file" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n'): >GEN/STATUS; \$S --html"
compare "show a FIFO" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')mkfifo GEN/STATUS; \$S"
compare "show an unreadable file" "$(cfg 'C:\\PCB\\GEN\\STATUS\r\n')echo x >GEN/STATUS; chmod 000 GEN/STATUS; \$S"
compare "show another user's link" "$(cfg 'C:\\PCB\\GEN\\LINK\r\n')chmod 777 GEN; ln -s ../QUORVEX.CFG GEN/LINK; chown -h 4321 GEN/LINK; \$S"
compare "show QUORVEX.CFG others may write" "chmod 666 QUORVEX.CFG; \$S 'C:\\PCB\\QUORVEX.CFG'"
compare "show an empty file named QUORVEX.CFG" ": >GEN/QUORVEX.CFG; \$S 'C:\\PCB\\GEN\\QUORVEX.CFG'"
compare "show a missing file named QUORVEX.CFG" "\$S 'C:\\PCB\\GEN\\QUORVEX.CFG'"
compare "show with one descriptor free" "prlimit --nofile=4 \$S"
compare "show on no drive" "cp QUORVEX.CFG \$W/; cd \$W; \$S"
compare "show an empty QUORVEX.CFG" ": >QUORVEX.CFG; \$S"
compare "show a QUORVEX.CFG LF alone" "$(cfg 'C:\\PCB\\GEN\\STATUS\n')\$S"

echo "compare_runs: $same runs alike, $differing differ (results in $results)"
((differing == 0))
