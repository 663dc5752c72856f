#!/usr/bin/env bash
# Every test case, parameterised ones included, is listed under a readable
# name: no raw bytes of a parameter and no pointer values, which change from
# build to build (a parameter type needs a PrintTo or an operator<<).
#   readable_test_names.sh TEST_BINARY...
set -uo pipefail
status=0
for binary in "$@"; do
    if ! listing=$("$binary" --gtest_list_tests); then
        echo "FAILED: $binary --gtest_list_tests" >&2
        status=1
        continue
    fi
    if unreadable=$(grep -E -e '-byte object <' -e '0x[0-9a-fA-F]{6,}' <<<"$listing"); then
        echo "FAILED: test names in $binary show raw bytes or pointers:" >&2
        echo "$unreadable" >&2
        status=1
    fi
done
exit "$status"
