#!/usr/bin/env bash
# The README's pictures are what the programs show now: they are made again
# from a run of the programs built here, and each must match the committed
# one pixel for pixel (the PNG's bytes may differ, its pixels may not).
#   pictures.sh SOURCE_DIR QUORVEX_BINARY WORK_DIR
# Exits 77 (skipped) where tmux, ansilove or python3 is not installed.
set -euo pipefail
source_dir=$1
export QUORVEX_BIN=$2
work=$3

for tool in tmux ansilove python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work"
"$source_dir/doc/pictures/make-pictures" "$work"

status=0
for picture in menu.png display-file.png; do
    if ! python3 - "$source_dir/tests/e2e" "$source_dir/doc/pictures/$picture" "$work/$picture" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from png_text_rows import rows_of
sys.exit(0 if rows_of(sys.argv[2]) == rows_of(sys.argv[3]) else 1)
PYTHON
    then
        echo "FAILED: doc/pictures/$picture is not what the programs show now (made again in $work);" \
            "run doc/pictures/make-pictures, look at the pictures and commit them" >&2
        status=1
    fi
done
exit "$status"
