#!/usr/bin/env bash
# run_cleanup_test.sh RUN ZNXSIM TQSETTINGS
# scripts/run removes its scratch folder and ends with Trakmere3's own exit
# status however the run ends: the simulator still up, gone before Trakmere3
# (killed while Trakmere3 ran), or never up at all.
set -uo pipefail
run=$(realpath "$1") znxsim=$(realpath "$2") tqsettings=$(realpath "$3")
fake=$(mktemp -d /tmp/run-cleanup-test.XXXXXX)
trap 'rm -rf "$fake"' EXIT

mkdir -p "$fake/scripts" "$fake/build/logger/app" "$fake/build/tools/znxsim" "$fake/build/tools/tqsettings" \
    "$fake/logger/formula/data"
cp "$run" "$fake/scripts/run"
printf '#!/bin/sh\nexit 0\n' > "$fake/scripts/setup"
cp "$fake/scripts/setup" "$fake/scripts/build"
: > "$fake/logger/formula/data/Conversions.txt"
ln -s "$tqsettings" "$fake/build/tools/tqsettings/tqsettings"
# Trakmere3's stand-in kills the simulator first when asked, and waits until
# it is gone.
cat > "$fake/build/logger/app/Trakmere3" <<'STANDIN'
#!/usr/bin/env bash
if [ "$RUN_ACTION" = kill-simulator ]; then
    sim=""
    for s in /proc/[0-9]*/stat; do
        read -r pid comm state ppid _ < "$s" 2>/dev/null || continue
        [ "$comm" = "(znxsim)" ] && [ "$ppid" = "$PPID" ] && sim=$pid
    done
    [ -n "$sim" ] || { echo "no simulator beside Trakmere3" >&2; exit 3; }
    kill -9 "$sim"
    for _ in $(seq 200); do
        read -r _ _ state _ < "/proc/$sim/stat" 2>/dev/null || break
        [ "$state" = Z ] && break
        sleep 0.05
    done
fi
exit 7
STANDIN
# A simulator that ends before its chain is up.
printf '#!/bin/sh\nexit 1\n' > "$fake/broken-znxsim"
chmod +x "$fake/scripts/"* "$fake/build/logger/app/Trakmere3" "$fake/broken-znxsim"

failures=0
# case | RUN_ACTION | simulator | exit status expected (Trakmere3's is 7)
for c in "simulator up to the end|none|$znxsim|7" "simulator killed first|kill-simulator|$znxsim|7" \
         "simulator never up|none|$fake/broken-znxsim|1"; do
    IFS='|' read -r what action simulator expected <<< "$c"
    ln -sfn "$simulator" "$fake/build/tools/znxsim/znxsim"
    rm -rf "$fake/tmp" && mkdir "$fake/tmp"
    # The scratch folder is made in TMPDIR, so whatever is left there is the run's.
    RUN_ACTION=$action TMPDIR="$fake/tmp" DISPLAY=:0 timeout 60 bash "$fake/scripts/run" > "$fake/out" 2>&1
    rc=$?
    left=$(ls -A "$fake/tmp")
    if [ -n "$left" ]; then
        echo "FAIL $what: scratch folder $left left behind (exit $rc)"; failures=$((failures + 1))
    elif [ "$rc" != "$expected" ]; then
        echo "FAIL $what: exit status $rc, expected $expected"; cat "$fake/out"; failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
done
exit $((failures > 0))
