#!/bin/bash
# Runs a command on an X display of its own (Xvfb) under a real window manager (openbox, with the
# configuration and theme Debian installs, an inactive window drawn as the active one), so that
# the command's windows are framed, placed and titled as on a user's desktop:
#
#   under_openbox.sh WIDTHxHEIGHT COMMAND [ARG...]
#
# The command runs with DISPLAY set to that display, QT_QPA_PLATFORM=xcb and
# KWS_WINDOW_MANAGER=openbox; its exit status is this script's. Where Xvfb or openbox is not
# installed, it says so and exits with 77 (CTest's SKIP_RETURN_CODE); a server or window manager
# that does not start is tried again, three times in all. The server and the window manager are
# ended by their process ids when the command ends.
set -u
size=$1
shift
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian packages xvfb and openbox)"
    exit 77
  fi
done
work=$(mktemp -d)
server=
wm=
stop() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  wm=
  server=
}
trap 'stop; rm -rf "$work"' EXIT
# Starts the server and the window manager in $work/$1; on failure says why and ends what it started.
start() {
  local try=$work/$1
  mkdir -p "$try"
  # Xvfb picks a free display number and writes it to the descriptor it is given.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$try/display" >"$try/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 200); do
    [ -s "$try/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$try/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$try/xvfb.log" >&2
    stop
    return 1
  fi
  display=:$(head -n1 "$try/display")
  # openbox's own settings and its Clearlooks theme as Debian installs them (never the user's),
  # but for one change: an inactive window is drawn as the active one, so that a test compares the
  # title bars of two windows whichever of them has the focus.
  local theme=$try/data/themes/KwsClearlooks/openbox-3
  mkdir -p "$theme"
  local clearlooks=/usr/share/themes/Clearlooks/openbox-3/themerc
  {
    grep -v '^window\.inactive\.' "$clearlooks"
    sed -n 's/^window\.active\./window.inactive./p' "$clearlooks"
  } >"$theme/themerc"
  sed 's|<name>Clearlooks</name>|<name>KwsClearlooks</name>|' /etc/xdg/openbox/rc.xml >"$try/rc.xml"
  # openbox runs its start-up command once it manages the screen.
  XDG_CONFIG_HOME="$try/config" XDG_DATA_HOME="$try/data" DISPLAY=$display \
    openbox --sm-disable --config-file "$try/rc.xml" --startup "touch $try/ready" >"$try/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 200); do
    [ -e "$try/ready" ] && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -e "$try/ready" ]; then
    echo "openbox did not start:" >&2
    cat "$try/openbox.log" >&2
    stop
    return 1
  fi
}
# A start that fails now and then on a loaded machine is tried again, three times in all.
started=
for try in 1 2 3; do
  if start "$try"; then
    started=1
    break
  fi
done
[ -n "$started" ] || exit 1
DISPLAY=$display QT_QPA_PLATFORM=xcb KWS_WINDOW_MANAGER=openbox XDG_RUNTIME_DIR="$work" "$@"
status=$?
exit "$status"
