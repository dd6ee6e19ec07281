#!/usr/bin/env python3
# soak.py -- 100 chained four-player rounds of the real game in one process, on random pad
# input, with the resident memory recorded at the end of every round. Not part of CI: it
# takes an hour or more (about a minute a round on a quiet machine). Memory must stay flat once the first rounds have warmed up.
#
# usage: tools/soak/soak.py [--rounds N] [--seed S] [--step SECONDS] [--game DIR] [--keep]
# The game folder (default build/Floebrawl) is copied to a temporary folder, where the run's
# logs, results and memory table (memory.tsv) stay when --keep is given.
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--step", type=float, default=0.2)
    parser.add_argument("--game", default=os.path.join(ROOT, "build", "Floebrawl"))
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--tolerance", type=float, default=0.05,
                        help="allowed growth of resident memory from the warm-up round to the last")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="floebrawl-soak-")
    game = os.path.join(work, "game")
    shutil.copytree(args.game, game, symlinks=True)
    with open(os.path.join(game, "Settings.xml"), "w") as f:
        f.write('<?xml version="1.0" ?>\n<graphics><width value="400" /><height value="300" /></graphics>\n')
    # A round is its countdown and two minutes of play, then the scoreboard, which the
    # random buttons leave for the next round: half as many frames again is plenty.
    frames = int(args.rounds * (125.0 / args.step) * 1.6) + 100
    subprocess.run([sys.executable, os.path.join(HERE, "random-pads.py"), str(args.seed), str(frames)],
                   stdout=open(os.path.join(game, "script.txt"), "w"), check=True)
    results = os.path.join(game, "results.jsonl")
    env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"),
               LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "3"))
    log = open(os.path.join(game, "out.txt"), "w")
    process = subprocess.Popen(["./floebrawl", "--no-splash", "--seed", str(args.seed), "--fixed-step",
                                str(args.step), "--virtual-pads", "4", "--round", "4:floebrawl", "--script",
                                "script.txt", "--frames", str(frames), "--results", "results.jsonl"],
                               cwd=game, env=env, stdout=log, stderr=subprocess.STDOUT)
    table = []
    started = time.time()
    while process.poll() is None and len(table) < args.rounds:
        time.sleep(0.5)
        rounds = 0
        if os.path.exists(results):
            with open(results) as f:
                rounds = sum(1 for _ in f)
        while len(table) < rounds:
            kib = resident_kib(process.pid)
            table.append(kib)
            print("round %3d  %8.1f s  resident %s KiB" % (len(table), time.time() - started, kib), flush=True)
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
    with open(os.path.join(game, "memory.tsv"), "w") as f:
        f.write("round\tresident_kib\n")
        for i, kib in enumerate(table, 1):
            f.write("%d\t%s\n" % (i, kib))

    ok = len(table) >= args.rounds and all(k is not None for k in table)
    if not ok:
        print("soak: %d of %d rounds ended (exit %s); see %s" % (len(table), args.rounds, process.returncode, game))
    else:
        warm = table[min(4, len(table) - 1)]
        last = table[-1]
        growth = (last - warm) / float(warm)
        print("soak: resident memory %d KiB after round %d, %d KiB after round %d (%+.1f %%)"
              % (warm, min(5, len(table)), last, len(table), growth * 100))
        ok = growth <= args.tolerance
        if not ok:
            print("soak: resident memory grew by more than %.0f %%" % (args.tolerance * 100))
    if args.keep or not ok:
        print("soak: the run's folder is %s" % game)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
