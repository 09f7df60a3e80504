# Shared by the peer benchmarks (sourced by run.sh here and in ../xls_peers, and by tree.sh).
declare -A SECS PEAK

# measure LABEL COMMAND...: runs the command RUNS times (default 5), each timed by the shell's own
# clock (microseconds, no process of its own between the two readings), and PEAKRUNS more times
# (default 2) under /usr/bin/time -v for the peak resident size (its timer counts hundredths, too
# coarse for runs of a few hundredths); keeps the median wall time and the largest peak in
# SECS[LABEL] and PEAK[LABEL]; prints them with the command's first line that tells a result
# ("found", "hit", "absent", "searched").
measure() {
  local label=$1; shift
  local log out walls="" kb peak=0 run t0 t1
  log=$(mktemp) out=$(mktemp)
  for ((run = 0; run < ${RUNS:-5}; ++run)); do
    t0=$EPOCHREALTIME
    if ! "$@" > "$out" 2> "$out.err"; then
      echo "FAILED: $label: $(head -c 300 "$out.err")" >&2
    fi
    t1=$EPOCHREALTIME
    walls+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') "
  done
  for ((run = 0; run < ${PEAKRUNS:-2}; ++run)); do
    /usr/bin/time -v -o "$log" "$@" > /dev/null 2>&1 || true
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    [ "${kb:-0}" -gt "$peak" ] && peak=$kb
  done
  SECS[$label]=$(median $walls) PEAK[$label]=$peak
  printf '%-34s %8.4f s %9d KB  %s\n' "$label" "${SECS[$label]}" "$peak" \
    "$(grep -m 1 -E '^(found|hit|absent|searched)' "$out" | cut -f1-2 | cut -c1-50)"
  rm -f "$log" "$out" "$out.err"
}

# median NUMBER...: the middle value (the mean of the two middle ones for an even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# measure_start LABEL_A COMMAND_A -- LABEL_B COMMAND_B: the two commands run alternately STARTS
# times (default 21), each timed by the shell's own clock; the medians go to SECS.
measure_start() {
  local la=$1; shift
  local a=() b=() lb
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift; lb=$1; shift; b=("$@")
  local ta="" tb="" run t0 t1
  for ((run = 0; run < ${STARTS:-21}; ++run)); do
    t0=${EPOCHREALTIME/./}; "${a[@]}" > /dev/null 2>&1; t1=${EPOCHREALTIME/./}; ta+="$((t1 - t0)) "
    t0=${EPOCHREALTIME/./}; "${b[@]}" > /dev/null 2>&1; t1=${EPOCHREALTIME/./}; tb+="$((t1 - t0)) "
  done
  SECS[$la]=$(awk -v m="$(median $ta)" 'BEGIN { print m / 1e6 }') SECS[$lb]=$(awk -v m="$(median $tb)" 'BEGIN { print m / 1e6 }')
  PEAK[$la]=0 PEAK[$lb]=0
  printf '%-34s %8.4f s (median of %d, alternating)\n' "$la" "${SECS[$la]}" "${STARTS:-21}"
  printf '%-34s %8.4f s (median of %d, alternating)\n' "$lb" "${SECS[$lb]}" "${STARTS:-21}"
}

# compare PEER OURS: time and peak-memory ratios of two measured labels.
compare() {
  awk -v p="$1" -v o="$2" -v ps="${SECS[$1]}" -v os="${SECS[$2]}" -v pk="${PEAK[$1]}" -v ok="${PEAK[$2]}" \
    'BEGIN { printf "%-26s / %-16s %7.2f x time  %6.2f x peak memory\n", p, o, (os > 0 ? ps / os : 0), (ok > 0 ? pk / ok : 0) }'
}

# goal TEXT NUMERATOR_SECS DENOMINATOR_SECS OP TARGET: prints the ratio and whether it meets the goal
# (OP is <= or >=).
goal() {
  awk -v t="$1" -v n="$2" -v d="$3" -v op="$4" -v g="$5" 'BEGIN {
    r = d > 0 ? n / d : 0; ok = (op == "<=") ? r <= g : r >= g
    printf "GOAL %-52s %7.2f (%s %s) %s\n", t, r, op, g, ok ? "met" : "NOT met" }'
}

# goal_memory TEXT OURS_KB PEER_KB: ours below the peer's peak memory.
goal_memory() {
  awk -v t="$1" -v o="$2" -v p="$3" 'BEGIN {
    printf "GOAL %-52s %7.1f MB against %.1f MB %s\n", t, o / 1024, p / 1024, o < p ? "met" : "NOT met" }'
}

# prepare MAKE_SCRIPT BOOK_NAME BUILD_DIR [WORK_DIR]: sets OURS, WORK and BOOK (WORK/tree/BOOK_NAME,
# made by MAKE_SCRIPT when missing) and installs the npm package "xlsx" into WORK/npm once.
prepare() {
  OURS=$(cd "$3" && pwd)/bench
  WORK=${4:-/tmp/kws-${2%%.*}-peers}
  BOOK=$WORK/tree/$2
  mkdir -p "$WORK/tree"
  [ -f "$BOOK" ] || /usr/bin/python3 "$1" "$BOOK"
  [ -d "$WORK/npm/node_modules/xlsx" ] ||
    npm install --prefix "$WORK/npm" --no-audit --no-fund --loglevel=error xlsx > /dev/null
  echo "workbook: $BOOK ($(stat -c %s "$BOOK") bytes); keyword: needlework"
  echo "machine: $(nproc) cores; load:$(uptime | sed 's/.*load average://')"
}

# measure_ours_and_npm MASK: our xls_find, search_tree over the folder (when built) and the npm peer.
measure_ours_and_npm() {
  measure "ours: xls_find" "$OURS/xls_find" "$BOOK" needlework
  if [ -x "$OURS/search_tree" ]; then
    measure "ours: search_tree" "$OURS/search_tree" "$WORK/tree" "$1" needlework
  fi
  measure "npm xlsx" node "$PEERS_DIR/find_npm_xlsx.js" "$WORK/npm" "$BOOK" needlework
}
PEERS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
