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
# The answers to a clean-up question.
tr '\n' ' ' <<<"$topic" | holds -F '"y" or "yes" is Yes and "n" or "no" is No' ||
  fail "help topic 20: which answers are Yes and No"
section COMMANDS | tr '\n' ' ' | holds -E 'y +or +yes +is +Yes, +n +or +no +is +No' ||
  fail "tamsel-cli(1): which answers are Yes and No"

# tamsel(1) describes what the program does now: the files it keeps (each $XDG_ path of the
# README's table of where things live), every entry of its Options and Setup menus, and each kind
# of file the editor converts (as convert --help names them).
program=$(MANWIDTH=200 man -E ascii -l "$source/data/tamsel.1" 2>/dev/null | col -b)
[ -n "$program" ] || fail "tamsel(1) cannot be read"
programSection() { printf '%s\n' "$program" | awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on'; }
paths=$(sed -n '/^| what | where |/,/^$/p' "$source/README.md" | grep -oE '`\$XDG_[^`]*`' | tr -d '`')
[ "$(printf '%s\n' "$paths" | wc -l)" -ge 3 ] || fail "too few paths read from README.md: $paths"
while IFS= read -r path; do
  programSection FILES | holds -F -- "$path" || fail "tamsel(1) FILES lacks $path"
done <<<"$paths"
captions=$(grep -oE 'Command\((OptionsMenu|SetupMenu)::[A-Za-z]+, "[^"]*"' \
  "$source/src/mainwindow/frmMain.cpp" | sed 's/.*, "//; s/"$//; s/&//g')
[ "$(printf '%s\n' "$captions" | wc -l)" -ge 8 ] || fail "too few menu entries read: $captions"
description=$(programSection DESCRIPTION | tr '\n\t' '  ' | tr -s ' ')
while IFS= read -r caption; do
  printf '%s\n' "$description" | holds -F -- "$caption" || fail "tamsel(1) does not name $caption"
done <<<"$captions"
kinds=$("$cli" convert --help | grep -oE '\(\.[a-z]+\)' | tr -d '()')
[ "$(printf '%s\n' "$kinds" | wc -l)" -ge 2 ] || fail "too few kinds read from convert --help: $kinds"
for kind in $kinds; do
  printf '%s\n' "$description" | holds -F -- "$kind" || fail "tamsel(1) does not name $kind files"
done

[ "$failures" -eq 0 ] && echo "docs check passed"
exit "$failures"
