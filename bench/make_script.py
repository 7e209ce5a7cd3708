#!/usr/bin/env python3
"""Writes replay scripts ("N X Y B E" lines) for tools/bench.sh and for
comparing frame digests between builds.

  make_script.py measurement   a whole measurement from the menu, then quit
  make_script.py tour          the menu hovered, practice, records, one minute, quit
"""
import math
import sys

out = []


def line(n, x, y, b, e=0):
    out.append(f"{n} {x} {y} {b} {e}")


def click(x, y, before=1):
    line(before, x, y, 0)
    line(1, x, y, 1)


def circle(radius, start, per_lap, wobble=0.0, lobes=0, clockwise=False, laps=1.25):
    """One point a frame round the centre, pressed from the first point on."""
    count = int(per_lap * laps)
    points = []
    for k in range(count + 1):
        t = 2 * math.pi * k / per_lap
        a = start + (-t if clockwise else t)
        r = radius + wobble * math.sin(lobes * t)
        points.append((320 + round(r * math.sin(a)), 320 + round(r * math.cos(a))))
    line(1, *points[0], 0)
    line(1, *points[0], 1)
    for p in points[1:]:
        line(1, *p, 1)


ROUNDS = [(63, .3, 60.4, 2, 3, False), (118, 2, 90.3, 4, 2, True),
          (184, -2.5, 120.6, 6, 5, False), (236, 3.1, 150.5, 3, 4, True),
          (305, -.7, 180.7, 9, 3, False)]


def measurement():
    click(230, 230)      # 計測
    click(320, 540)      # 開始
    for r in ROUNDS:
        circle(*r)
        click(320, 540)  # 次へ
    click(320, 540)      # 戻る


def tour():
    line(300, 20, 20, 0)                     # the menu circle grows and closes
    for x, y in [(230, 230), (410, 230), (230, 410), (410, 410), (560, 560), (100, 630)]:
        line(5, x, y, 0)                     # each button hovered, and the link
    click(230, 410)                          # 練習
    line(3, 20, 20, 0)
    click(320, 540)                          # 次へ
    line(3, 20, 20, 0)
    for x, y in [(370, 100), (320, 250), (420, 400), (220, 400), (570, 100), (70, 100)]:
        click(x, y, before=2)                # sizes, guide, result display
    click(320, 540)                          # 開始
    circle(120, 0.4, 80.3, 3, 4)             # a stroke, then its result
    click(320, 540, before=3)                # 次へ
    circle(240, 2.0, 100.7, 5, 3, True)
    click(320, 540, before=3)
    line(5, 570, 570, 0)                     # the back button hovered
    click(570, 570)                          # 戻る
    click(410, 410, before=20)               # 記録
    for x, y in [(200, 490), (100, 590), (200, 590), (100, 490)]:
        click(x, y, before=4)                # each tab
    click(540, 590, before=4)                # 戻る
    click(410, 230, before=20)               # １分
    click(320, 540, before=3)                # 次へ
    click(520, 320, before=3)                # 難
    click(320, 540, before=3)                # 開始
    circle(60, 0.2, 50.3)                    # two strokes through the ring
    circle(120, 1.0, 70.6, 2, 3, True)
    line(3700, 20, 20, 0)                    # the minute runs out
    click(320, 540)                          # 戻る


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("measurement", "tour"):
        sys.exit(__doc__)
    if sys.argv[1] == "measurement":
        measurement()
    else:
        tour()
    click(560, 560, before=3)                # 終了
    print("\n".join(out))


main()
