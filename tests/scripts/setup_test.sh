#!/usr/bin/env bash
# setup_test.sh SETUP
# scripts/setup installs what is missing as root, through sudo for another
# user, and without root or sudo names the packages and the command to run as
# root and stops, running nothing. What it says is checked whole, both
# streams as the terminal shows them: without root and sudo the one line that
# says what to run, no "installing" first.
set -uo pipefail
setup=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts"
cp "$setup" "$work/scripts/setup"
printf 'cmake\n# a comment\nxvfb\n' > "$work/scripts/packages.txt"

failures=0
# case | uid | sudo there | packages installed | exit | calls expected | output expected
for c in "root installs|0|no|cmake|0|apt-get update -qq;apt-get install -y -qq --no-install-recommends xvfb|setup: installing xvfb" \
         "user with sudo|1000|yes|cmake|0|sudo apt-get update -qq;sudo apt-get install -y -qq --no-install-recommends xvfb|setup: installing xvfb" \
         "user without sudo|1000|no||1||setup: missing packages: cmake xvfb; as root run: apt-get update && apt-get install -y --no-install-recommends cmake xvfb" \
         "nothing missing|1000|no|cmake xvfb|0||"; do
    IFS='|' read -r what uid hassudo installed expected calls message <<< "$c"
    bin="$work/bin"
    rm -rf "$bin" && mkdir "$bin"
    for tool in dirname grep; do ln -s "$(command -v $tool)" "$bin/$tool"; done
    printf '#!/bin/bash\necho %s\n' "$uid" > "$bin/id"
    printf '#!/bin/bash\nfor p in %s; do [ "$p" = "${@: -1}" ] && { echo "install ok installed"; exit 0; }; done\nexit 1\n' \
        "$installed" > "$bin/dpkg-query"
    printf '#!/bin/bash\necho "apt-get $*" >> %s/calls\n' "$work" > "$bin/apt-get"
    [ "$hassudo" = yes ] && printf '#!/bin/bash\necho -n "sudo " >> %s/calls\n"$@"\n' "$work" > "$bin/sudo"
    chmod +x "$bin"/*
    rm -f "$work/calls"
    out=$(PATH="$bin" /bin/bash "$work/scripts/setup" 2>&1)
    rc=$?
    got=$(paste -sd';' "$work/calls" 2>/dev/null)
    if [ "$rc" != "$expected" ]; then
        echo "FAIL $what: exit status $rc, expected $expected ($out)"; failures=$((failures + 1))
    elif [ "$got" != "$calls" ]; then
        echo "FAIL $what: ran '$got', expected '$calls'"; failures=$((failures + 1))
    elif [ "$out" != "$message" ]; then
        echo "FAIL $what: said '$out'"; failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
done
exit $((failures > 0))
