#!/usr/bin/env bash
# Runs install-deps with a search path that finds no program at all, as on a machine without dpkg
# or apt-get: it must stop with status 1 and list the packages, the test-only ones with --test.
#   without_dpkg.sh INSTALL_DEPS
set -uo pipefail
script=$1
shell=$(command -v bash)
fail() { echo "install-deps without dpkg: $*" >&2; exit 1; }

check() {  # ARGS... then: expected-present words, "--", expected-absent words
  local args=() present=() absent=() mode=args
  for a in "$@"; do
    case "$mode:$a" in
      args:+) mode=present ;;
      present:-) mode=absent ;;
      args:*) args+=("$a") ;;
      present:*) present+=("$a") ;;
      absent:*) absent+=("$a") ;;
    esac
  done
  out=$(env -i PATH=/nonexistent "$shell" "$script" "${args[@]}" 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "status $status with '${args[*]}', expected 1: $out"
  for w in "${present[@]}"; do
    grep -qw -- "$w" <<<"$out" || fail "'${args[*]}' does not list $w: $out"
  done
  for w in "${absent[@]}"; do
    ! grep -qw -- "$w" <<<"$out" || fail "'${args[*]}' lists $w: $out"
  done
}

check + libre2-dev libutf8proc-dev cmake libgtest-dev python3-pygments README.md - chromium nodejs etcd-server clang
check --test + libre2-dev chromium nodejs npm etcd-server clang
echo "install-deps without dpkg: stops and lists the packages"
