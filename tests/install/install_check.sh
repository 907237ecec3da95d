#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop reads there: the files
# are in place and pass the desktop's own validators, the manual pages render without warnings,
# an event file is known by its header, and the installed tool runs, exports and sets up its
# start at login.
# usage: install_check.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
id=org.tamsel.Tamsel
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tamsel bin/tamsel-cli libexec/tamsel/tamsel-cli-desktop share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/mime/packages/$id.xml share/icons/hicolor/scalable/apps/$id.svg \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/256x256/apps/$id.png \
         share/man/man1/tamsel.1.gz share/man/man1/tamsel-cli.1.gz \
         share/doc/tamsel/copyright share/doc/tamsel/changelog.gz; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
# The help file is installed once the source tree has it.
if [ -e "$source/data/Tamsel400.hlp" ]; then
  cmp -s "$source/data/Tamsel400.hlp" "$prefix/share/tamsel/Tamsel400.hlp" || fail "help file not installed"
else
  [ ! -e "$prefix/share/tamsel/Tamsel400.hlp" ] || fail "a help file from nowhere"
fi

for size in 48 256; do
  file "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size} px icon is not $size x $size"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/as.txt" 2>&1 ||
  { cat "$work/as.txt"; fail "metainfo"; }
for page in tamsel tamsel-cli; do
  MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" >"$work/man.txt" 2>"$work/man.err" ||
    fail "man $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man $page warns"; }
  grep -q "^NAME" "$work/man.txt" || fail "man $page renders no NAME"
done

# The file type: a sample event file without its extension is known by its header alone.
cli=$prefix/bin/tamsel-cli
"$cli" --version | grep -qx "Tamsl 4.00" || fail "tamsel-cli --version"
"$cli" sample "$work/events" || fail "tamsel-cli sample"
# The install itself has rebuilt the file-type database of its prefix.
[ -s "$prefix/share/mime/mime.cache" ] || fail "the install did not update the file types"
type=$(XDG_DATA_HOME=$work/none XDG_DATA_DIRS=$prefix/share:/usr/share \
       gio info -a standard::content-type "$work/events" | sed -n 's/.*standard::content-type: //p')
[ "$type" = application/x-tamsel-events ] || fail "event file detected as '$type'"

"$cli" export "$work/events" >"$work/events.ics" || fail "tamsel-cli export"
head -c 17 "$work/events.ics" | grep -q "^BEGIN:VCALENDAR" || fail "export is no calendar"
set +e
"$cli" export "$work/missing" >/dev/null 2>&1; [ $? -eq 1 ] || fail "export of a missing file: not 1"
"$cli" export >/dev/null 2>&1; [ $? -eq 2 ] || fail "export without a file: not 2"
# publish and notify are run by the installed desktop tool: its own usage error, not a start that
# failed.
XDG_CONFIG_HOME=$work/config "$cli" publish "$work/events" >/dev/null 2>"$work/publish.err"; status=$?
[ $status -eq 2 ] && grep -q "publish needs the calendar collection's address" "$work/publish.err" ||
  { cat "$work/publish.err"; fail "publish did not reach the desktop tool: $status"; }

# Start at login, in a configuration folder of its own.
export XDG_CONFIG_HOME=$work/config
entry=$XDG_CONFIG_HOME/autostart/$id.desktop
[ "$("$cli" autostart status)" = off ] || fail "status before on"
"$cli" autostart status >/dev/null; [ $? -eq 1 ] || fail "status off: not 1"
"$cli" autostart on || fail "autostart on"
grep -qx "Exec=$prefix/bin/tamsel" "$entry" || fail "the entry does not start the installed program"
grep -qx "Icon=$id" "$entry" || fail "the entry's icon"
desktop-file-validate "$entry" || fail "autostart entry"
[ "$("$cli" autostart status)" = on ] || fail "status after on"
"$cli" autostart off || fail "autostart off"
[ ! -e "$entry" ] || fail "autostart off left the entry"
[ "$("$cli" autostart status)" = off ] || fail "status after off"
"$cli" autostart sometimes >/dev/null 2>&1; [ $? -eq 2 ] || fail "autostart sometimes: not 2"
# With the publish: a second entry that runs the installed tool's publish, and nothing of the
# server's in it; on without it and off take it away again.
publishEntry=$XDG_CONFIG_HOME/autostart/$id.Publish.desktop
# Without a server and a file chosen in the settings it is refused, and nothing is written.
"$cli" autostart on --publish 2>/dev/null; [ $? -eq 1 ] || fail "autostart on --publish unset: not 1"
[ ! -e "$publishEntry" ] && [ ! -e "$entry" ] || fail "autostart on --publish unset wrote an entry"
mkdir -p "$XDG_CONFIG_HOME/Tamsl 4.00"
printf '[Publish]\nURL=https://cal.example/c/\nFile=%s\n' "$work/events" \
  >"$XDG_CONFIG_HOME/Tamsl 4.00/Tamsl 4.00.ini"
"$cli" autostart on --publish || fail "autostart on --publish"
[ -e "$entry" ] || fail "autostart on --publish: no entry for the program"
grep -qx "Exec=$prefix/bin/tamsel-cli publish" "$publishEntry" || fail "the publish entry's Exec"
desktop-file-validate "$publishEntry" || fail "publish entry"
"$cli" autostart on || fail "autostart on after --publish"
[ ! -e "$publishEntry" ] || fail "autostart on left the publish entry"
"$cli" autostart on --publish && "$cli" autostart off || fail "autostart off after --publish"
[ ! -e "$publishEntry" ] && [ ! -e "$entry" ] || fail "autostart off left an entry"
# With the sync: the same entry runs the tool's sync instead.
"$cli" autostart on --sync || fail "autostart on --sync"
grep -qx "Exec=$prefix/bin/tamsel-cli sync" "$publishEntry" || fail "the sync entry's Exec"
desktop-file-validate "$publishEntry" || fail "sync entry"
"$cli" autostart off && [ ! -e "$publishEntry" ] || fail "autostart off left the sync entry"
set -e

[ "$failures" -eq 0 ] && echo "install check passed"
exit "$failures"
