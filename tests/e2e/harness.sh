# Shared by the end-to-end scripts (sourced): how a run names its steps and fails, its checks,
# and a virtual X display of its own. The script sets $run_name and $work before sourcing it;
# the player it starts writes its stderr to $work/stderr.

# A failure shows what the player said last, which the work folder's removal would lose.
fail() {
    echo "$run_name: FAIL: $*" >&2
    if [ -s "$work/stderr" ]; then
        echo "$run_name: the player's last lines:" >&2
        grep -v -E '^ALSA|pw.conf' "$work/stderr" | tail -n 20 >&2
    fi
    exit 1
}
step() { echo "$run_name: $*"; }
checks=0
# check <what> <command...>: the command must succeed now.
check() {
    local what=$1
    shift
    "$@" || fail "$what"
    checks=$((checks + 1))
}
# wait_for <what> <command...>: the command must succeed within 10 s.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 100); do
        if "$@"; then
            checks=$((checks + 1))
            return 0
        fi
        sleep 0.1
    done
    fail "$what"
}

# Starts Xvfb on the first free display and exports DISPLAY; its pid is $xvfb_pid.
# -noreset: the server resets when its last client leaves, and a program started in that moment
# cannot connect ("could not connect to display"); one program after another is what runs here.
start_display() {
    local fd number
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 10 number <&"$fd" || fail "Xvfb did not start"
    exec {fd}<&-
    export DISPLAY=":$number"
}
