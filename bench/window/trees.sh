# shellcheck shell=bash
# Sourced by the window benchmarks: make_tree NAME KIND ARGS... writes the tree NAME under $trees
# with make_trees.py (KIND and ARGS as it takes them) once, and keeps it for later runs; $here is
# the folder of the benchmark scripts.
# shellcheck disable=SC2154  # $trees and $here are the sourcing script's
make_tree() {
  [ -f "$trees/$1/.complete" ] && return
  rm -rf "${trees:?}/$1"
  /usr/bin/python3 "$here/make_trees.py" "${@:2}"
  touch "$trees/$1/.complete"
}
