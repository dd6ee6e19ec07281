#!/usr/bin/env python3
# random-pads.py -- writes an input script of random stick, hat and button moves for four
# virtual pads (every few frames), for freeze hunts and soak runs.
# usage: random-pads.py SEED FRAMES [PADS] > script.txt
import random
import sys

seed = int(sys.argv[1])
frames = int(sys.argv[2])
pads = int(sys.argv[3]) if len(sys.argv) > 3 else 4
rng = random.Random(seed)
out = ["# random pad moves, seed %d" % seed]
frame = 1
held = {}
while frame < frames:
    for _ in range(rng.randint(1, 3)):
        pad = rng.randrange(pads)
        kind = rng.random()
        if kind < 0.45:
            out.append("%d pad %d axis %d %.2f" % (frame, pad, rng.choice((0, 1)), rng.uniform(-1, 1)))
        elif kind < 0.55:
            out.append("%d pad %d hat %s" % (frame, pad, rng.choice(("up", "down", "left", "right", "centre"))))
        else:
            button = rng.choice((0, 1, 2, 0, 1, 2, 3))
            down = not held.get((pad, button), False)
            held[(pad, button)] = down
            out.append("%d pad %d button %d %s" % (frame, pad, button, "down" if down else "up"))
    frame += rng.randint(1, 6)
print("\n".join(out))
