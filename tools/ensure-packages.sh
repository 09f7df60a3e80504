#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing: those of its [run]
# section (building and running the window and the scripted search; ./run.sh), and with --test
# also those of its [test] section (the tests' toolchain and peer programs; ./test.sh).
#
# Nothing already installed is ever removed: apt-get runs with --no-remove. A line "a | b" is
# satisfied by either package; when neither is installed, the first that installs without
# removing anything is taken (libreoffice-calc-nogui would replace a desktop's libreoffice-calc).
# Fast when everything is present: it only asks dpkg. Without root and without sudo it names the
# packages to install and stops with status 1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
with_test=0
[ "${1:-}" = "--test" ] && with_test=1

# The lines of the sections wanted: a package, or alternatives "a|b".
entries=()
section=run
while read -r line; do
  line=${line%%#*}
  line=${line//[[:space:]]/}
  [ -n "$line" ] || continue
  case "$line" in
    "[run]") section=run; continue ;;
    "[test]") section=test; continue ;;
  esac
  [ "$section" = run ] || [ "$with_test" = 1 ] || continue
  entries+=("$line")
done < "$here/debian-packages.txt"

# One question to dpkg for all of them.
declare -A installed=()
while IFS=$'\t' read -r pkg status; do
  [ "$status" = "install ok installed" ] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' ${entries[@]//|/ } 2>/dev/null || true)

missing=()       # single packages not installed
alternatives=()  # "a|b" lines none of whose packages is installed
for entry in "${entries[@]}"; do
  IFS='|' read -ra alts <<<"$entry"
  any=0
  for a in "${alts[@]}"; do [ -n "${installed[$a]:-}" ] && any=1; done
  [ "$any" = 1 ] && continue
  if [ ${#alts[@]} -gt 1 ]; then alternatives+=("$entry"); else missing+=("$entry"); fi
done
[ ${#missing[@]} -gt 0 ] || [ ${#alternatives[@]} -gt 0 ] || exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    wanted=("${missing[@]}")
    for alt in "${alternatives[@]}"; do wanted+=("${alt%%|*}"); done
    echo "These Debian packages are missing: ${missing[*]} ${alternatives[*]//|/ or }"
    echo "Install them as root, for example:"
    echo "  apt-get install --no-remove --no-install-recommends ${wanted[*]}"
    echo "(\"a or b\": either will do; take the one that removes nothing.) Then run this again."
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
# Of each "a|b", the first that installs beside the rest without removing a package.
for alt in "${alternatives[@]}"; do
  IFS='|' read -ra alts <<<"$alt"
  chosen=${alts[0]}
  for a in "${alts[@]}"; do
    if apt-get install -s -qq --no-remove --no-install-recommends "${missing[@]}" "$a" >/dev/null 2>&1; then
      chosen=$a
      break
    fi
  done
  missing+=("$chosen")
done
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get install -y -qq --no-remove --no-install-recommends "${missing[@]}"
