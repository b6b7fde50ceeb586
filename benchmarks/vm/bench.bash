# The benchmark inside the virtual machine of tests/vm (scripts/vm-test --bench), sourced by its
# first process after tests/vm/guest/checks.bash: the same exchanges and the same batch on the FTDI
# adapter (the host's simulated module behind ftdi_sio and QEMU's USB stack) and on a
# pseudo-terminal inside the machine (the same simulator, run there), side by side; then the
# adapter pulled and plugged during a batch, with the time from the kernel's remove event to the
# batch's notice and from udev's add event to its pickup. Each figure is an "@@ bench ..." line.

bench() { echo "@@ bench $*"; }

# "median worst" of the numbers given.
median_worst() {
    printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s %s", m, v[NR]}'
}

# A simulated module on a pseudo-terminal inside the machine; prints its device.
guest_sim() { # LOG OPTION...
    local log=$1
    shift
    pelliwend-sim "$@" >"$log" 2>&1 &
    wait_until 10000 sh -c "head -n 1 '$log' | grep -q '^/dev/'" && head -n 1 "$log"
}

# Each command RUNS times on DEVICE, the wall time of each (the program's start included).
time_exchanges() { # LABEL DEVICE RUNS
    local label=$1 device=$2 runs=$3 name
    for name in identify read write; do
        local times=() start i
        for ((i = 0; i < runs; i++)); do
            local command=("$name")
            [ "$name" = write ] && command=(write --channel $((i % 40 + 1)) --node-id 00$((10 + i)))
            start=$EPOCHREALTIME
            pelliwend-cli --port "$device" "${command[@]}" >/dev/null 2>&1 ||
                bench "$label: $name failed"
            times+=("$(ms_since "$start")")
        done
        bench "exchange $name on $label: median, worst $(median_worst "${times[@]}") ms over $runs"
    done
}

# A batch of MODULES modules on DEVICE; per module the time from its first read to its row.
time_batch() { # LABEL PORT MODULES
    local label=$1 port=$2 modules=$3 log=/tmp/bench-batch.log start
    start=$EPOCHREALTIME
    pelliwend-cli batch --port "$port" --from /vm/profile.json --node-id 0200 \
        --count "$modules" 2>&1 | vm-stamp >"$log"
    local whole
    whole=$(ms_since "$start")
    local times
    mapfile -t times < <(awk '
        /: a module: reading$/ { sub(/^\[/, "", $1); sub(/\]$/, "", $1); began = $1 }
        /  [0-9A-F][0-9A-F][0-9A-F][0-9A-F]  .*  ok/ && began { sub(/^\[/, "", $1); sub(/\]$/, "", $1);
            printf "%d\n", ($1 - began) * 1000; began = 0 }' "$log")
    # A module's going: from its row (it leaves with its last answer) to the station's looking
    # for the next, the looks that went unanswered in between.
    local going
    mapfile -t going < <(awk '
        /; remove the module$/ { sub(/^\[/, "", $1); sub(/\]$/, "", $1); row = $1 }
        /: .*waiting for a module$/ && row { sub(/^\[/, "", $1); sub(/\]$/, "", $1);
            printf "%d\n", ($1 - row) * 1000; row = 0 }' "$log")
    bench "batch on $label: $modules modules in $whole ms; a module from its first read to its" \
        "row: median, worst $(median_worst "${times[@]}") ms; from its row to its going told:" \
        "median, worst $(median_worst "${going[@]}") ms"
}

# Modules that stay behind the adapter for some twenty looks after their row, while a second batch
# keeps the 16550 busy: each look it takes for the module's going while the module is still there
# gives the module a second row ("already programmed").
time_staying() { # MODULES
    local modules=$1 log=/tmp/bench-staying.log start
    adapter use c3
    pelliwend-cli batch --port /dev/ttyS1 --from /vm/profile.json --node-id 0900 --count 1000 \
        >/dev/null 2>&1 &
    local load=$!
    start=$EPOCHREALTIME
    pelliwend-cli batch --port '/dev/serial/by-id/*' --from /vm/profile.json --node-id 0300 \
        --count "$modules" 2>&1 | vm-stamp >"$log"
    local whole
    whole=$(ms_since "$start")
    kill "$load" 2>/dev/null
    wait "$load" 2>/dev/null
    local rows already
    rows=$(grep -cE '/dev/serial/by-id/[^ ]+  [0-9A-F-]{4}  ' "$log" || true)
    already=$(grep -c 'already programmed' "$log" || true)
    bench "modules staying for some 20 looks after their row, a batch on /dev/ttyS1 meanwhile:" \
        "$modules modules, $rows rows, $already of them \"already programmed\" (a look taken for" \
        "the module's going), $whole ms"
    [ "$already" -gt 0 ] && grep -B3 'already programmed' "$log" | sed -E 's/^/    /'
}

run_benchmark() {
    start_uevents
    wait_until 20000 have_ftdi || { bench "no adapter"; return; }
    phase bench
    local pty
    pty=$(guest_sim /tmp/sim-exchanges.log --model PW868)
    time_exchanges "the FTDI adapter" "$(ftdi_link)" "${VM_RUNS:-10}"
    time_exchanges "a pseudo-terminal" "$pty" "${VM_RUNS:-10}"

    local line=()
    for ((i = 0; i < ${VM_BATCH:-5} + 2; i++)); do line+=(--next same); done
    pty=$(guest_sim /tmp/sim-batch.log --model PW868 --leave-after 4 --swap --gap 2000 "${line[@]}")
    adapter use c2
    time_batch "the FTDI adapter" '/dev/serial/by-id/*' "${VM_BATCH:-5}"
    time_batch "a pseudo-terminal" "$pty" "${VM_BATCH:-5}"

    time_staying "${VM_STAYING:-10}"

    # The adapter pulled after each module, then plugged again (checks.bash tells each time).
    batch_with_replugs "${VM_MODULES:-22}" "${VM_REPLUGS:-20}"
    bench "re-plugs: removal to notice: median, worst $(median_worst "${LAST_NOTICES[@]}") ms;" \
        "udev's add to pickup: median, worst $(median_worst "${LAST_PICKUPS[@]}") ms" \
        "(${#LAST_NOTICES[@]} re-plugs)"
}
