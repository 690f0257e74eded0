#!/usr/bin/env bash
# A manual page and the program's --help name the same options.
#   manpage_options.sh PROGRAM PAGE
# The options of --help are the words that begin with a dash anywhere in its text; those of the
# page are the ones its OPTIONS section names (roff's \- is a dash, font changes are dropped).
set -euo pipefail
program=$1 page=$2

help_options() {
  "$program" --help | grep -oE '(^|[][ |(,])--?[a-z][a-z0-9-]*' | sed -E 's/^[][ |(,]//' | sort -u
}
page_options() {
  sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -E 's/\\f[BIRP]//g' |
    grep -oE '(^|[^A-Za-z0-9\\])(\\-){1,2}[a-z][a-z0-9]*(\\-[a-z0-9]+)*' |
    sed -E 's/^[^\\]//; s/\\-/-/g' | sort -u
}

in_help=$(help_options)
in_page=$(page_options)
[ -n "$in_help" ] || { echo "no options found in $program --help"; exit 1; }
if [ "$in_help" != "$in_page" ]; then
  echo "$program --help and $page differ in their options (< only in --help, > only in the page):"
  diff <(echo "$in_help") <(echo "$in_page") | grep '^[<>]' || true
  exit 1
fi
echo "the same $(echo "$in_help" | wc -l) options in both:" $in_help
