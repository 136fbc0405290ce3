# What the shell tests share, sourced by each: a failed check is counted and
# told, and the test ends by saying how it went.
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Ends the test: the failures counted, or that every check of `what` passed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failed"
        exit 1
    fi
    echo "$1: all passed"
    exit 0
}

# Ends the test as skipped (ctest's SKIP_RETURN_CODE 77), with the line that
# says why.
skip() {
    echo "skipped: $*"
    exit 77
}
