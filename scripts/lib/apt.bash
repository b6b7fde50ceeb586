# Sourced by scripts/setup and scripts/package: apt-get as root, or through sudo for another user,
# with one line for each step and apt's own progress on a terminal instead of dpkg's wall of lines.
#   apt_update                    the package lists
#   apt_install ARGUMENT...       apt-get install -y ARGUMENT... (packages, files, options)
# On failure they show the end of apt's output and end the script.

apt_as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
        echo "$(basename "$0"): installing packages needs root or sudo; run this as root once" >&2
        exit 1
    }
    apt_as_root=(sudo)
fi
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300
         -o Dpkg::Use-Pty=0)
apt_log=""

apt_failed() {
    echo "$(basename "$0"): $1 failed; apt-get said:" >&2
    tail -n 40 "$apt_log" >&2
    rm -f "$apt_log"
    exit 1
}

apt_update() {
    echo "Updating the package lists..."
    apt_log=$(mktemp)
    "${apt_as_root[@]}" "${apt_get[@]}" -q update >"$apt_log" 2>&1 ||
        apt_failed "updating the package lists"
    rm -f "$apt_log"
}

# apt's status lines, shown in place on a terminal; nothing elsewhere.
_apt_progress() {
    local tty=0 line kind percent text shown=""
    [ -t 1 ] && tty=1
    while IFS= read -r line; do
        [ $tty -eq 1 ] || continue
        case "$line" in
            dlstatus:*|pmstatus:*)
                IFS=: read -r kind _ percent text <<<"$line"
                [ "$kind" = dlstatus ] && kind="downloading" || kind="installing "
                printf -v line '  %s %3d%%  %.60s' "$kind" "${percent%%.*}" "$text"
                [ "$line" = "$shown" ] || printf '\r\033[K%s' "$line"
                shown=$line ;;
        esac
    done
    [ $tty -eq 0 ] || printf '\r\033[K'
}

apt_install() {
    local install=(install -y "$@") plan count bytes
    apt_log=$(mktemp)
    # What apt will fetch, for the one line that says so.
    plan=$(apt-get -s "${install[@]}" 2>"$apt_log") || apt_failed "planning the installation"
    count=$(grep -c '^Inst ' <<<"$plan" || true)
    bytes=$(apt-get -qq --print-uris "${install[@]}" 2>"$apt_log" |
            awk '{ s += $3 } END { print s + 0 }')
    local noun=packages
    [ "$count" -ne 1 ] || noun=package
    echo "Installing $count $noun ($(( (bytes + 500000) / 1000000 )) MB to download)..."
    # The status lines leave on a descriptor of their own, set up after sudo (which closes any
    # other); apt's and dpkg's own output goes to the log (dpkg's scripts need a standard output).
    : >"$apt_log"
    "${apt_as_root[@]}" sh -c 'exec "$@" 3>&1 1>&2' sh "${apt_get[@]}" -qq -o APT::Status-Fd=3 \
        "${install[@]}" 2>>"$apt_log" | _apt_progress || apt_failed "installing"
    rm -f "$apt_log"
}
