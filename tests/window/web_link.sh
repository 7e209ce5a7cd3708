# The menu's web link starts xdg-open with the player's own environment: the
# XCOMPOSEFILE the game sets for itself does not reach the browser, one the
# player set does. A stand-in xdg-open first on PATH writes down what it got.
# shellcheck source=common.bash
source "$(dirname "$0")/common.bash"

mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
env >"$work/opened.tmp" && mv "$work/opened.tmp" "$work/opened.env"
EOF
chmod +x "$work/bin/xdg-open"

start_xvfb
# What the player set, and what xdg-open must see.
for row in "unset:none" "$work/Compose:$work/Compose"; do
  given=${row%%:*}
  want=${row#*:}
  if [ "$given" = unset ]; then setting=(-u XCOMPOSEFILE); else setting=("XCOMPOSEFILE=$given"); fi
  rm -f "$work/opened.env"
  start_game "${setting[@]}" PATH="$work/bin:$PATH"
  find_window
  # The link is the bottom left corner; clicks before the menu is up do nothing.
  for _ in $(seq 40); do
    [ -s "$work/opened.env" ] && break
    click_at 100 630
    sleep 0.2
  done
  [ -s "$work/opened.env" ] || fail "clicking the web link started no xdg-open"
  seen=$(sed -n 's/^XCOMPOSEFILE=//p' "$work/opened.env")
  [ "${seen:-none}" = "$want" ] || fail "XCOMPOSEFILE ${given}: xdg-open saw ${seen:-none}, not $want"
  hold_key Escape
  wait_exit 15
  [ "$rc" -eq 0 ] || fail "exit code $rc after Escape, expected 0"
  echo "ok: XCOMPOSEFILE ${given}: xdg-open saw $want"
done
