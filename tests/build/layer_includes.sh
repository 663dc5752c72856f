#!/usr/bin/env bash
# The layers and the platform's folders include only what they stand on:
# app/ -> status/ -> console/ -> platform/ -> dos/, and inside platform/
# the screen and the keys each stand on the terminal and neither on the
# other; and status/ takes no system header. Every project include that
# crosses the other way is listed, and any one fails the check.
#   layer_includes.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1

# folder: the folders its files may include from (besides itself).
rules=(
    "dos:"
    "platform/text:dos"
    "platform/process:dos"
    "platform/files:platform/text platform/process dos"
    "platform/terminal:platform/text platform/process dos"
    "platform/screen:platform/terminal platform/text platform/process dos"
    "platform/keys:platform/terminal platform/text platform/process dos"
    "console:platform dos"
    "status:console"
    "show:platform dos"
)

crossed=0
for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    allowed=("$folder" ${rule#*:})
    while IFS= read -r line; do
        file=${line%%:*}
        included=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${line#*:}")
        [[ $included == */* ]] || continue  # a system or same-folder header
        ok=0
        for a in "${allowed[@]}"; do
            [[ $included == "$a"/* ]] && ok=1
        done
        if ((!ok)); then
            echo "$file includes $included, outside what $folder stands on (${allowed[*]})"
            crossed=1
        fi
    done < <(grep -rH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' "$folder")
done

# The status utility is straight steps over the services: no system header
# (<unistd.h>, <sys/...>, <fcntl.h>) that would hand it descriptors or host
# calls; the C++ library's own headers only.
while IFS= read -r line; do
    echo "${line%%:*} includes a system header, ${line#*#include }: status/ stands on the services alone"
    crossed=1
done < <(grep -rH '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*\.h>' --include='*.h' --include='*.cpp' status)
exit "$crossed"
