#!/usr/bin/env bash
# The product holds no test code: no function the test-support library defines, nothing of the
# scripted user or the test drivers and nothing of GoogleTest is defined in the product's
# libraries or programs. And the seam between them stays narrow: of framework::Hooks the product
# defines only the functions that find and install the hooks (running a modal interaction and
# sleeping are pure virtual, the test support's to define: its scheduling, counts and records
# live there), and the main loop takes no flag that only a test would set.
#   product_symbols_test.sh <test-support library> <product library or program>...
set -u
support=$1; shift
[ -s "$support" ] || { echo "FAIL: no test-support library at $support"; exit 1; }

# Functions and data the test-support library defines for itself (strong symbols; weak ones are
# inline code and templates any object may carry).
own=$(nm --defined-only "$support" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u)
[ -n "$own" ] || { echo "FAIL: no symbols read from $support"; exit 1; }

status=0
for file in "$@"; do
    [ -s "$file" ] || { echo "FAIL: $file is missing"; status=1; continue; }
    defined=$(nm --defined-only "$file" 2>/dev/null | awk 'NF >= 3 {print $3}' | sort -u)
    same=$(comm -12 <(echo "$own") <(echo "$defined"))
    if [ -n "$same" ]; then
        echo "FAIL: $file defines test support:"; echo "$same" | c++filt | head -20
        status=1
    fi
    demangled=$(echo "$defined" | c++filt)
    seam=$(echo "$demangled" | grep -E '^framework::Hooks::' | grep -vE '^framework::Hooks::(Current|Install)\(' | head -20)
    if [ -n "$seam" ]; then
        echo "FAIL: $file defines more of the hooks than finding and installing them:"; echo "$seam"
        status=1
    fi
    loop=$(echo "$demangled" | grep -E '^framework::Runtime::RunMainLoop\(' | grep -vF 'framework::Runtime::RunMainLoop()')
    if [ -n "$loop" ]; then
        echo "FAIL: $file has a main loop with a parameter:"; echo "$loop"
        status=1
    fi
    named=$(echo "$defined" | c++filt | grep -E '^(framework::test::|framework::Responder|testing::)' | head -20)
    if [ -n "$named" ]; then
        echo "FAIL: $file holds test code:"; echo "$named"
        status=1
    fi
done
[ $status = 0 ] && echo "ok: $# files checked against $(echo "$own" | wc -l) test-support symbols"
exit $status
