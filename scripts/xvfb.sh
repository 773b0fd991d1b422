# Sourced by the scripts that need an X display: `start_xvfb WIDTHxHEIGHT` starts Xvfb, exports
# DISPLAY once the server has said it is ready, and stops the server when the script exits. Fails
# when no server comes up.
start_xvfb() {
  local n ready number
  ready=$(mktemp)
  # Numbers from 90 up: a program started with no DISPLAY falls back to :0. Xvfb names its number
  # on descriptor 3 only once it accepts clients; one that ends without naming it found the number
  # taken, and the next one is tried. Without -noreset the server resets whenever its last client
  # leaves and drops a client that connects meanwhile: a test program then dies of SIGPIPE.
  for n in $(seq 90 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    : > "$ready"
    Xvfb ":$n" -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
    xvfb_pid=$!
    number=""
    for _ in $(seq 600); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      [ "$(wc -l < "$ready")" -ge 1 ] && number=$(head -n 1 "$ready") && break
      sleep 0.1
    done
    if [ -n "$number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
      rm -f "$ready"
      trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
      export DISPLAY=":$number"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  rm -f "$ready"
  echo "Xvfb did not start on any display number from 90 to 160" >&2
  return 1
}
