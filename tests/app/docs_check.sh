#!/usr/bin/env bash
# Every command and every exit status that `tamsel-cli --help` names is described in the manual
# page tamsel-cli(1) and in the help file's topic about the tool, so neither falls behind.
# usage: docs_check.sh TAMSEL-CLI SOURCE-DIR
# No pipefail: grep -q ends as soon as it has found its line, and the writer before it may then
# die of SIGPIPE, which must not count as the line not found.
set -eu
cli=$1
source=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# grep -q for the end of a pipe: it reads its input to the end, so that the writer before it never
# meets a closed pipe (which pipefail would count as a failure).
holds() { grep "$@" >/dev/null; }

usage=$("$cli" --help)
page=$(MANWIDTH=200 man -E ascii -l "$source/data/tamsel-cli.1" 2>/dev/null | col -b)
topic=$(awk '/^@@ / { on = ($2 == 20) } on' "$source/data/Tamsel400.hlp")
[ -n "$topic" ] || fail "the help file has no topic 20"
# The text of one section of the manual page: from its heading to the next one.
section() { printf '%s\n' "$page" | awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on'; }

# The commands: the first word after "tamsel-cli" on each usage line, every option of a line of
# options.
commands=$(printf '%s\n' "$usage" | sed -n 's/^\(Usage:\)\{0,1\} *tamsel-cli \(.*\)/\2/p' |
  awk '$1 ~ /^--/ { for (i = 1; i <= NF; i++) if ($i ~ /^--/) print $i; next } { print $1 }')
[ "$(printf '%s\n' "$commands" | wc -l)" -ge 5 ] || fail "too few commands read from --help: $commands"
for command in $commands; do
  section SYNOPSIS | holds -F -- "$command" || fail "tamsel-cli(1) SYNOPSIS lacks $command"
  printf '%s\n' "$topic" | holds -E -- "^    tamsel-cli $command( |\$)" ||
    fail "help topic 20 does not list tamsel-cli $command"
  case $command in
    --*) ;;
    *)
      section COMMANDS | holds -E -- "^ +$command( |\$)" || fail "tamsel-cli(1) COMMANDS lacks $command"
      printf '%s\n' "$topic" | holds -F -- "**$command" || fail "help topic 20 does not describe $command"
      ;;
  esac
done

# The exit statuses: each number that the usage's "Exit status:" sentence gives a meaning.
statuses=$(printf '%s\n' "$usage" | sed -n '/^Exit status:/,/^$/p' | tr '\n' ' ' |
  grep -oE '(: |, )[0-9]+ ' | grep -oE '[0-9]+')
[ "$(printf '%s\n' "$statuses" | wc -l)" -ge 4 ] || fail "too few exit statuses read from --help: $statuses"
for status in $statuses; do
  section "EXIT STATUS" | holds -E "^ +$status( |\$)" || fail "tamsel-cli(1) EXIT STATUS lacks $status"
  printf '%s\n' "$topic" | sed -n '/^Exit status:/,/^$/p' | holds -E "(: |, )$status " ||
    fail "help topic 20 does not give exit status $status"
done
# The answer to a clean-up question.
tr '\n' ' ' <<<"$topic" | holds -F 'only "y" or "Y"' || fail "help topic 20: which answer is Yes"
section COMMANDS | tr '\n' ' ' | holds -E 'only +y +or +Y' || fail "tamsel-cli(1): which answer is Yes"

[ "$failures" -eq 0 ] && echo "docs check passed"
exit "$failures"
