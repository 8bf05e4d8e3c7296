# Shared by the end-to-end scripts and the benchmarks (sourced).

# The id of the first visible window whose title matches the regular expression $1, polled for
# 10 s: a search that meets a window while it is being made dies with BadWindow, so a failed
# search means "not yet". Prints nothing and fails when no such window appeared.
visible_window_id() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
