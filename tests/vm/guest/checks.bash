

# The checks inside the virtual machine, sourced by its first process. Each prints one line
# "@@ check ok|FAIL NAME: detail"; "@@ note ..." lines carry measurements that decide nothing.
# The host side of every port is the simulated module: on the FTDI adapter (USB serial, ftdi_sio)
# first a module that stays (chardev c1), then for the batch a line of modules one after another
# (c2); on the 16550 (/dev/ttyS1, the 8250 driver) a module that stays.

UEVENTS=/tmp/uevents
# Timing bounds of the checks. Software emulation makes the machine some ten times slower than the
# host; each check prints its margin.
NOTICE_MS=100 # from the kernel's remove event to the batch's "waiting for the port"
PICKUP_MS=1000 # from udev's add event to the batch taking the port up again

check() { # ok|FAIL NAME DETAIL...
    local status=$1 name=$2
    shift 2
    echo "@@ check $status $name: $*"
}
note() { echo "@@ note $*"; }
phase() { echo "@@ phase $1"; }

micros() { local t=${1:-$EPOCHREALTIME}; echo "${t/./}"; }
ms_since() { echo $((($(micros) - $(micros "$1")) / 1000)); }
# Runs the command until it succeeds, for at most MS milliseconds.
wait_until() {
    local ms=$1 start=$EPOCHREALTIME
    shift
    until "$@"; do
        (($(ms_since "$start") > ms)) && return 1
        sleep 0.01
    done
}

ftdi_link() { compgen -G '/dev/serial/by-id/*PW0001*' | head -n 1; }
have_ftdi() { [ -n "$(ftdi_link)" ] && [ -e "$(ftdi_link)" ]; }
no_ftdi() { ! compgen -G '/dev/ttyUSB*' >/dev/null; }

# The device events, stamped by udevadm with CLOCK_MONOTONIC (as vm-stamp stamps program lines).
start_uevents() {
    udevadm monitor --kernel --udev --subsystem-match=tty >"$UEVENTS" &
    wait_until 5000 grep -q 'UDEV - the event' "$UEVENTS"
}
count_lines() { grep -cE "$2" "$1" 2>/dev/null || true; }
at_least() { (($(count_lines "$1" "$2") >= $3)); }
# The stamp of the Nth line of FILE that matches PATTERN, in microseconds.
stamp_of() {
    grep -E "$2" "$1" | sed -n "$3p" | sed -nE 's/^[A-Z]* *\[([0-9]+)\.([0-9]+)\].*/\1\2/p'
}
KERNEL_REMOVE='^KERNEL\[[0-9.]+\] remove .*/ttyUSB[0-9]+ \(tty\)'
UDEV_ADD='^UDEV +\[[0-9.]+\] add .*/ttyUSB[0-9]+ \(tty\)'

# Asks the host to pull the adapter (or to plug it, or to plug it on another chardev) and waits
# until the machine has seen it go and come.
adapter() { # unplug | plug | use CHARDEV
    local removes adds
    removes=$(count_lines "$UEVENTS" "$KERNEL_REMOVE")
    adds=$(count_lines "$UEVENTS" "$UDEV_ADD")
    echo "@@ $*"
    case $1 in
        unplug) wait_until 10000 at_least "$UEVENTS" "$KERNEL_REMOVE" $((removes + 1)) ;;
        plug) wait_until 10000 at_least "$UEVENTS" "$UDEV_ADD" $((adds + 1)) && wait_until 5000 have_ftdi ;;
        use)
            wait_until 10000 at_least "$UEVENTS" "$KERNEL_REMOVE" $((removes + 1)) &&
                wait_until 10000 at_least "$UEVENTS" "$UDEV_ADD" $((adds + 1)) &&
                wait_until 5000 have_ftdi
            ;;
    esac
}

# identify, read, write and read again on one port against a module of the given model.
exchanges() { # LABEL DEVICE MODEL
    local label=$1 device=$2 model=$3 out start
    start=$EPOCHREALTIME
    out=$(pelliwend-cli --port "$device" identify 2>&1)
    if [[ $out == *"Model         $model"* ]]; then
        check ok "identify on $label" "$model, $(ms_since "$start") ms"
    else
        check FAIL "identify on $label" "$out"
    fi
    echo "@@ line $label"
    start=$EPOCHREALTIME
    out=$(pelliwend-cli --port "$device" read 2>&1)
    if [[ $out == *"Channel       20"* && $out == *"Node ID       0000"* ]]; then
        check ok "read on $label" "the default block, $(ms_since "$start") ms"
    else
        check FAIL "read on $label" "$out"
    fi
    start=$EPOCHREALTIME
    out=$(pelliwend-cli --port "$device" write --channel 7 --node-id 0042 2>&1)
    local took
    took=$(ms_since "$start")
    if [[ $out == *"Written and verified."* ]] &&
        pelliwend-cli --port "$device" read 2>&1 | grep -q '^Channel       7$'; then
        check ok "write on $label" "channel 7, node id 0042, verified, $took ms"
    else
        check FAIL "write on $label" "$out"
    fi
}

# A batch on /dev/serial/by-id/* while the adapter is pulled and plugged again after each of the
# first REPLUGS modules. The host's module line plays MODULES modules one after another.
batch_with_replugs() { # MODULES REPLUGS
    local modules=$1 replugs=$2 log=/tmp/batch.log k
    adapter use c2 || { check FAIL "batch" "the adapter on the module line did not come"; return; }
    pelliwend-cli batch --port '/dev/serial/by-id/*' --from /vm/profile.json --node-id 0100 \
        --count "$modules" --log /tmp/modules.csv 2>&1 | vm-stamp >"$log" &
    local batch=$!
    local row='^\[[0-9.]+\] /dev/serial/by-id/[^ ]+  [0-9A-F-]{4}  '
    local gone='^\[[0-9.]+\] /dev/serial/by-id/[^ ]+: .*waiting for the port'
    local status='^\[[0-9.]+\] /dev/serial/by-id/[^ ]+: '
    local notices=() pickups=() worst_notice=-1000000 worst_pickup=0
    for ((k = 1; k <= replugs; k++)); do
        if ! wait_until 60000 at_least "$log" "$row" "$k"; then
            check FAIL "batch" "no row for module $k"
            break
        fi
        local removes gones
        removes=$(count_lines "$UEVENTS" "$KERNEL_REMOVE")
        gones=$(count_lines "$log" "$gone")
        adapter unplug
        if ! wait_until 5000 at_least "$log" "$gone" $((gones + 1)); then
            check FAIL "batch: adapter pulled ($k)" "the batch did not notice within 5 s"
            break
        fi
        local kernel notice
        kernel=$(stamp_of "$UEVENTS" "$KERNEL_REMOVE" $((removes + 1)))
        notice=$(stamp_of "$log" "$gone" $((gones + 1)))
        notices+=($(((notice - kernel) / 1000)))
        sleep 0.3
        local adds lines
        adds=$(count_lines "$UEVENTS" "$UDEV_ADD")
        lines=$(grep -nE "$gone" "$log" | sed -n "$((gones + 1))p" | cut -d: -f1)
        adapter plug
        # The first status line after "waiting for the port" is the port taken up again.
        if ! wait_until 10000 sh -c "tail -n +$((lines + 1)) '$log' | grep -qE '$status'"; then
            check FAIL "batch: adapter plugged ($k)" "the batch did not take the port up within 10 s"
            break
        fi
        local udev pickup
        udev=$(stamp_of "$UEVENTS" "$UDEV_ADD" $((adds + 1)))
        pickup=$(tail -n +$((lines + 1)) "$log" | grep -E "$status" | head -n 1 |
            sed -E 's/^\[([0-9]+)\.([0-9]+)\].*/\1\2/')
        pickups+=($(((pickup - udev) / 1000)))
    done
    LAST_NOTICES=("${notices[@]}") LAST_PICKUPS=("${pickups[@]}")
    for n in "${notices[@]}"; do ((n > worst_notice)) && worst_notice=$n; done
    for n in "${pickups[@]}"; do ((n > worst_pickup)) && worst_pickup=$n; done
    if ((${#notices[@]} == replugs)); then
        if ((worst_notice <= NOTICE_MS)); then
            check ok "batch: adapter pulled $replugs times" \
                "noticed ${notices[*]} ms after the kernel's remove event (bound $NOTICE_MS ms, margin $((NOTICE_MS - worst_notice)) ms)"
        else
            check FAIL "batch: adapter pulled $replugs times" \
                "noticed ${notices[*]} ms after the kernel's remove event (bound $NOTICE_MS ms)"
        fi
    fi
    if ((${#pickups[@]} == replugs)); then
        if ((worst_pickup <= PICKUP_MS)); then
            check ok "batch: adapter plugged $replugs times" \
                "taken up ${pickups[*]} ms after udev's add event (bound $PICKUP_MS ms, margin $((PICKUP_MS - worst_pickup)) ms)"
        else
            check FAIL "batch: adapter plugged $replugs times" \
                "taken up ${pickups[*]} ms after udev's add event (bound $PICKUP_MS ms)"
        fi
    fi
    if ! wait_until 120000 sh -c "! kill -0 $batch 2>/dev/null"; then
        check FAIL "batch" "did not end"
        kill "$batch" 2>/dev/null
    fi
    wait "$batch" 2>/dev/null
    local rows ids unique oks
    rows=$(count_lines "$log" "$row")
    oks=$(grep -E "$row" "$log" | grep -cE '  ok( |$)' || true)
    ids=$(grep -E "$row" "$log" | awk '{print $3}' | sort)
    unique=$(sort -u <<<"$ids" | grep -c . || true)
    local ok=no
    if ((rows == modules && oks == modules && unique == modules)); then
        ok=yes
        check ok "batch: every module one row" "$rows rows, all ok, node ids $(echo $ids)"
    else
        check FAIL "batch: every module one row" "$rows rows ($oks ok) for $modules modules, node ids $(echo $ids)"
    fi
    [ "$ok" = yes ] && [ -z "${VM_VERBOSE:-}" ] || sed -E 's/^/    /' "$log"
}

# A read whose reply the adapter's removal cuts short: the module's first burst has come, its
# second never will. The removal is told, not a short reply. The host pulls the adapter 30 ms after
# the module has taken the read; QEMU has removed it some 85 ms after (the host prints the time).
# Measured with a link that took the cut reply for a short one: pulled 20, 40 and 60 ms after the
# read (gone 85 to 115 ms after), each gave "answered the read with 8 bytes"; pulled at once (gone
# after 53 ms), none had come yet.
read_cut_short() {
    local device out status
    device=$(ftdi_link)
    echo "@@ split c1 1000"
    local removes
    removes=$(count_lines "$UEVENTS" "$KERNEL_REMOVE")
    echo "@@ unplug-mid-reply 30"
    out=$(pelliwend-cli --port "$device" read 2>&1)
    status=$?
    wait_until 10000 at_least "$UEVENTS" "$KERNEL_REMOVE" $((removes + 1))
    echo "@@ split c1"
    if ((status == 1)) && [[ $out == *"went away (unplugged or hung up)"* ]]; then
        check ok "read cut short by the adapter's removal" "$out"
    else
        check FAIL "read cut short by the adapter's removal" "status $status: $out"
    fi
    adapter plug
}

window_on_adapter() {
    adapter use c1 || { check FAIL "window" "the adapter did not come back"; return; }
    mkdir -p /tmp/xdg/pelliwend/ports
    ln -sfn "$(ftdi_link)" /tmp/xdg/pelliwend/ports/COM1
    if XDG_CONFIG_HOME=/tmp/xdg QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp vm-window-check \
        --gtest_brief=1; then
        check ok "window: OPEN on the adapter, pulled, \"Device Not Found!\"" "COM1 -> $(readlink /tmp/xdg/pelliwend/ports/COM1)"
    else
        check FAIL "window: OPEN on the adapter, pulled, \"Device Not Found!\"" "see above"
    fi
}

run_checks() {
    start_uevents || check FAIL "udev" "udevadm monitor did not start"
    if ! wait_until 20000 have_ftdi; then
        check FAIL "adapter" "no /dev/serial/by-id link for the FTDI adapter: $(ls /dev/ttyUSB* /dev/serial/by-id 2>&1)"
        return
    fi
    local tty
    tty=$(basename "$(readlink -f "$(ftdi_link)")")
    note "adapter $(ftdi_link) -> /dev/$tty, driver $(basename "$(readlink -f "/sys/class/tty/$tty/device/driver")")"
    phase exchanges
    exchanges "the FTDI adapter ($(ftdi_link))" "$(ftdi_link)" PW868
    exchanges "the 16550 (/dev/ttyS1)" /dev/ttyS1 PW433
    phase cut
    read_cut_short
    phase batch
    batch_with_replugs "${VM_MODULES:-6}" "${VM_REPLUGS:-3}"
    phase window
    window_on_adapter
}
