#!/usr/bin/env bash
# startup.sh -- start-up and memory: program start to the first presented frame of a round and of the main menu,
# each loading step's time, and the peak resident memory of a four-player round, next to their goals.
#
# Usage: bench/startup.sh [GAME_DIR ...]     (default: build/Floebrawl beside this script's folder)
# Environment: RUNS (default 3; the median is printed), FRAMES (round length for memory, default 600).
#
# Runs offscreen (SDL_VIDEODRIVER=offscreen) with the sound off, in a fresh directory with the
# content linked. The figures come from the device (FLOEBRAWL_FRAME_STATS): the time of each
# Present since the process started (by the kernel's clock), and the process's peak resident
# set. With --frames 2 the last Present is the first frame drawn by the frame loop.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
frames=${FRAMES:-600}
games=("$@")
[ ${#games[@]} -gt 0 ] || games=("$here/build/Floebrawl")
for i in "${!games[@]}"; do games[$i]=$(cd "${games[$i]}" && pwd); done
work=$(mktemp -d /tmp/bench_startup_XXXXXX)
trap 'rm -rf "$work"' EXIT

# Runs the game; prints its "process stats" line (and keeps its whole error output in $work/out.txt).
play() # game args...
{
	local game=$1 dir
	shift
	dir=$(mktemp -d "$work/run_XXXXXX")
	ln -s "$game/data" "$dir/data"
	ln -s "$game/textures" "$dir/textures"
	printf '<?xml version="1.0" ?>\n<graphics><width value="800" /><height value="600" /><vsync value="0" /></graphics>\n' \
		>"$dir/Settings.xml"
	(cd "$dir" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy FLOEBRAWL_FRAME_STATS=all \
		"$game/floebrawl" --no-splash --seed 1 "$@" >"$work/out.txt" 2>&1) || true
	grep -m1 '^process stats:' "$work/out.txt" || echo "process stats: none"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "-") }'; }

for game in "${games[@]}"; do
	echo "== $game"
	round=() menu=()
	for _ in $(seq "$runs"); do
		# process stats: first_present_ms A last_present_ms B peak_rss_mb C
		set -- $(play "$game" --round 4:floebrawl --frames 2)
		round+=("${6:--}")
		set -- $(play "$game" --frames 2)
		menu+=("${6:--}")
	done
	printf 'start to the first frame of a --round round: %6s ms   (goal <= 500 ms)\n' "$(printf '%s\n' "${round[@]}" | median)"
	printf 'start to the first frame of the main menu:  %6s ms   (goal <= 500 ms)\n' "$(printf '%s\n' "${menu[@]}" | median)"
	# Each loading step's frame is presented before its work: the time to the next Present is the step's.
	play "$game" --round 4:floebrawl --frames 2 >/dev/null
	echo "loading screen frames of the last round start (each: the work after that frame's step):"
	grep '^frame [0-9]' "$work/out.txt" | awk '{ printf "  present %3d: %8s ms\n", $2, $3 }' | sed 's/://2'
	set -- $(play "$game" --round 4:floebrawl --fixed-step 0.0166667 --frames "$frames")
	printf 'peak resident memory of a %d-frame round:  %6s MB   (goal <= 150 MB)\n' "$frames" "${8:--}"
done
