#!/usr/bin/env bash
# Each service call of the status utility names its own entry of the table
# of places (status/call_addresses.h): an entry named by two calls would
# give them one address, and an entry no call names is an address that
# leads nowhere. The compiler sees to the rest: an entry for every name,
# no offset twice, and a place for every call.
#   call_places.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1

names=$(sed -n '/^enum class ServiceCall {/,/^};/s/^[[:space:]]*\(k[A-Za-z0-9]*\),.*/\1/p' status/call_addresses.h |
    grep -vx kNumberOfCalls)
if [[ -z $names ]]; then
    echo "no ServiceCall names found in status/call_addresses.h"
    exit 1
fi
uses=$(grep -ho 'At(ServiceCall::k[A-Za-z0-9]*)' status/*.cpp | sed 's/At(ServiceCall::\(.*\))/\1/')

status=0
while IFS= read -r name; do
    count=$(grep -cx "$name" <<<"$uses")
    if ((count != 1)); then
        echo "ServiceCall::$name is the place of $count calls in status/*.cpp, not of one"
        status=1
    fi
done <<<"$names"
while IFS= read -r used; do
    [[ -z $used ]] && continue
    if ! grep -qx "$used" <<<"$names"; then
        echo "ServiceCall::$used is used in status/*.cpp but is no name of status/call_addresses.h"
        status=1
    fi
done <<<"$(sort -u <<<"$uses")"
exit "$status"
