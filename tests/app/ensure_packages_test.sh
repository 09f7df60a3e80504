#!/usr/bin/env bash
# tools/ensure-packages.sh against stand-ins for dpkg-query, apt-get, id and sudo: what ./run.sh
# asks to install (only the [run] section), what ./test.sh adds, that apt-get never removes a
# package, how "a | b" is chosen, and the message without root and without sudo.
#
# usage: ensure_packages_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A PATH of the few real tools the script uses plus the stand-ins; sudo only when asked for.
mkdir -p "$work/bin"
for t in bash dirname grep cat; do
  ln -s "$(type -P "$t")" "$work/bin/$t"
done
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT PACKAGE...: a line "name<TAB>install ok installed" for each package
# listed in $STUB_DIR/installed, status 1 when one is not.
shift 2
status=0
for pkg in "$@"; do
  if grep -qx -- "$pkg" "$STUB_DIR/installed"; then printf '%s\tinstall ok installed\n' "$pkg"; else status=1; fi
done
exit $status
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
# Logs each call; a simulation fails when it asks for a package listed in $STUB_DIR/conflicts
# under --no-remove (that package would remove another).
echo "apt-get $*" >>"$STUB_DIR/log"
if [[ " $* " == *" -s "* ]]; then
  for a in "$@"; do grep -qx -- "$a" "$STUB_DIR/conflicts" && [[ " $* " == *" --no-remove "* ]] && exit 100; done
fi
exit 0
STUB
cat >"$work/bin/id" <<'STUB'
#!/usr/bin/env bash
echo "$STUB_UID"
STUB
printf '#!/usr/bin/env bash\necho "sudo $*" >>"$STUB_DIR/log"; exec "$@"\n' >"$work/sudo"
chmod +x "$work/bin/"* "$work/sudo"
export STUB_DIR=$work

list=$src/tools/debian-packages.txt
section() {  # the single packages of a section
  awk -v s="[$1]" '/^\[/{on=($0==s); next} on{sub(/#.*/,""); gsub(/^ +| +$/,""); if ($0 != "" && $0 !~ /\|/) print}' "$list"
}

run() {  # run [--test]: the script with the stand-ins; its status in $status, its output in $out
  : >"$work/log"
  set +e
  out=$(env -i PATH="$work/bin" STUB_DIR="$work" STUB_UID="$uid" bash "$src/tools/ensure-packages.sh" "$@" 2>&1)
  status=$?
  set -e
}
installs() { grep -- ' install -y ' "$work/log" || true; }

uid=0
# ./run.sh on a bare machine: every [run] package, no [test] package, nothing removed.
: >"$work/installed"; : >"$work/conflicts"
run
[ "$status" = 0 ] || fail "run set: status $status: $out"
line=$(installs)
[[ "$line" == *" --no-remove "* ]] || fail "install without --no-remove: $line"
for p in $(section run); do [[ " $line " == *" $p "* ]] || fail "run set misses $p: $line"; done
for p in $(section test) libreoffice-calc-nogui libreoffice-calc libreoffice-writer-nogui libreoffice-writer; do
  [[ " $line " != *" $p "* ]] || fail "run set installs the test package $p"
done

# ./test.sh then: only the [test] packages are missing; LibreOffice's headless variant.
section run >"$work/installed"
run --test
[ "$status" = 0 ] || fail "test set: status $status: $out"
line=$(installs)
for p in $(section test) libreoffice-calc-nogui libreoffice-writer-nogui; do
  [[ " $line " == *" $p "* ]] || fail "test set misses $p: $line"
done
for p in $(section run); do [[ " $line " != *" $p "* ]] || fail "test set reinstalls $p"; done
grep -q -- ' -s ' "$work/log" || fail "the alternative was not tried first: $(cat "$work/log")"

# A desktop whose LibreOffice would be removed by the headless variants gets the plain ones.
printf '%s\n' libreoffice-calc-nogui libreoffice-writer-nogui >"$work/conflicts"
run --test
line=$(installs)
[[ " $line " == *" libreoffice-calc "* && " $line " != *" libreoffice-calc-nogui "* ]] || fail "conflict: $line"
[[ " $line " == *" libreoffice-writer "* && " $line " != *" libreoffice-writer-nogui "* ]] || fail "conflict: $line"
: >"$work/conflicts"

# An installed libreoffice-calc satisfies the line; nothing missing means no apt-get at all.
{ section run; section test; echo libreoffice-calc; echo libreoffice-writer-nogui; } >"$work/installed"
run --test
[ "$status" = 0 ] && [ ! -s "$work/log" ] || fail "all present: status $status, log $(cat "$work/log")"

# Without root: through sudo when there is one; without it, the list and status 1, no apt-get.
: >"$work/installed"
uid=1000
ln -s "$work/sudo" "$work/bin/sudo"
run
[ "$status" = 0 ] && grep -q '^sudo apt-get install' "$work/log" || fail "sudo: $status $(cat "$work/log")"
rm "$work/bin/sudo"
run --test
[ "$status" = 1 ] || fail "no root, no sudo: status $status"
[ ! -s "$work/log" ] || fail "no root, no sudo: apt-get ran: $(cat "$work/log")"
[[ "$out" == *"qt6-base-dev"* && "$out" == *"libgtest-dev"* && "$out" == *"libreoffice-calc-nogui or libreoffice-calc"* ]] ||
  fail "no root, no sudo: the message does not name the packages: $out"
[[ "$out" == *"apt-get install --no-remove"* ]] || fail "no command shown: $out"
echo "ok"
