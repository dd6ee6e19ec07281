#!/usr/bin/env bash
# round.sh -- the four-player round benchmark: fps, median and worst frame, draw and state calls per frame.
#
# Usage: bench/round.sh [GAME_DIR ...]     (default: build/Floebrawl beside this script's folder)
# Environment: FRAMES (default 600), SIZES (default "800x600 1280x720 1920x1080").
#
# Runs each game folder's automated round under its own Xvfb server (started and stopped
# here), at every size, once on all cores and once on two (taskset -c 0,1 with
# LP_NUM_THREADS=2), in a fresh directory with the content linked. Several game folders
# run in turn at each setting, so an older build and a newer one meet the same machine load.
# The figures come from the device itself (FLOEBRAWL_FRAME_STATS): it times every Present
# and counts the calls it issues; the first frames (loading) are left out.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
frames=${FRAMES:-600}
sizes=${SIZES:-"800x600 1280x720 1920x1080"}
games=("$@")
[ ${#games[@]} -gt 0 ] || games=("$here/build/Floebrawl")
for i in "${!games[@]}"; do games[$i]=$(cd "${games[$i]}" && pwd); done

command -v Xvfb >/dev/null || { echo "round.sh: Xvfb is missing (./setup.sh installs it)" >&2; exit 1; }

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d /tmp/bench_round_XXXXXX)
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

run() # game width height cores
{
	local game=$1 w=$2 h=$3 cores=$4 dir
	dir=$(mktemp -d "$work/run_XXXXXX")
	ln -s "$game/data" "$dir/data"
	ln -s "$game/textures" "$dir/textures"
	printf '<?xml version="1.0" ?>\n<graphics><width value="%s" /><height value="%s" /><vsync value="0" /></graphics>\n' \
		"$w" "$h" >"$dir/Settings.xml"
	local pin=() env=(DISPLAY=":$display" SDL_VIDEODRIVER=x11 FLOEBRAWL_FRAME_STATS=1 SDL_AUDIODRIVER=dummy)
	if [ "$cores" = 2 ]; then
		pin=(taskset -c 0,1)
		env+=(LP_NUM_THREADS=2)
	fi
	(cd "$dir" && env "${env[@]}" "${pin[@]}" "$game/floebrawl" --no-splash --round 4:floebrawl --seed 1 \
		--fixed-step 0.0166667 --frames "$frames" >out.txt 2>&1) || true
	local line
	line=$(grep -m1 '^frame stats:' "$dir/out.txt" || true)
	if [ -z "$line" ]; then
		echo "no figures (see $(tail -1 "$dir/mxError.txt" 2>/dev/null || echo 'the game did not run'))"
		return
	fi
	# frame stats: frames N fps F median_ms M worst_ms W worst_frame K draws D state_calls S
	set -- $line
	printf '%7s fps  median %6s ms  worst %7s ms (frame %s)  draws %7s  state calls %8s\n' "$6" "$8" "${10}" "${12}" "${14}" "${16}"
}

echo "four-player round, $frames frames; goals at 1280x720: >= 120 fps on all cores, >= 60 fps on two, worst <= 2 x median"
for size in $sizes; do
	w=${size%x*}
	h=${size#*x}
	for cores in all 2; do
		for game in "${games[@]}"; do
			printf '%-9s %-4s cores  %-40s ' "$size" "$cores" "$game"
			run "$game" "$w" "$h" "$cores"
		done
	done
done
