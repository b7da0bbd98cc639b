#!/usr/bin/env python3
"""Draws the four microphone pictures of the microphone page
(resources/pack/Images/Mics/Mic1..4.png, 418 x 338: twice the card's picture
area) with ImageMagick's drawing primitives. Run from the repository root."""
import math
import os
import subprocess

OUT = os.path.join("resources", "pack", "Images", "Mics")
W, H = 418, 338


def shade(rgb, k):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(c * k))) for c in rgb)


def cylinder(x0, x1, yc, r, rgb, rounded=6):
    """A horizontal cylinder lit from above: stripes of changing lightness."""
    cmds = []
    steps = max(6, int(r))
    for i in range(steps):
        t0 = -1 + 2 * i / steps
        t1 = -1 + 2 * (i + 1) / steps
        light = 0.55 + 0.65 * math.cos((t0 + t1) / 2 * math.pi / 2 + 0.45) ** 2
        y0, y1 = yc + t0 * r, yc + t1 * r
        cmds += ["-fill", shade(rgb, light), "-stroke", "none", "-draw", f"rectangle {x0},{y0:.1f} {x1},{y1:.1f}"]
    cmds += ["-fill", "none", "-stroke", shade(rgb, 0.45), "-strokewidth", "1.5",
             "-draw", f"roundrectangle {x0},{yc - r} {x1},{yc + r} {rounded},{rounded}"]
    return cmds


def grille(x0, x1, yc, r, rgb):
    cmds = cylinder(x0, x1, yc, r, rgb, r)
    for x in range(int(x0) + 4, int(x1) - 2, 5):
        cmds += ["-stroke", shade(rgb, 0.5), "-strokewidth", "1", "-draw", f"line {x},{yc - r + 3} {x},{yc + r - 3}"]
    return cmds


def ring(x, yc, r, colour, width=8):
    return ["-fill", colour, "-stroke", "none", "-draw", f"rectangle {x},{yc - r - 1} {x + width},{yc + r + 1}"]


def draw(name, cmds):
    """Drawn level, then turned by 24 degrees."""
    os.makedirs(OUT, exist_ok=True)
    subprocess.run(["convert", "-size", f"{W}x{H}", "xc:none"] + cmds
                   + ["-virtual-pixel", "transparent", "-distort", "SRT", "-24", os.path.join(OUT, name)], check=True)


yc = 169
# A house condenser: dark body, silver grille at the capsule end.
condenser = cylinder(118, 386, yc, 34, (70, 70, 72)) + grille(26, 124, yc, 38, (190, 190, 194)) \
    + cylinder(386, 400, yc, 26, (150, 150, 150), 3)
draw("Mic1.png", condenser)
draw("Mic2.png", condenser + ring(128, yc, 34, "#f26522", 14))
# The MEMS model: a slim black body, a short bright tip.
mems = cylinder(80, 384, yc, 20, (40, 40, 42)) + cylinder(30, 82, yc, 12, (200, 200, 204), 5) \
    + ring(250, yc, 20, "#5a5a5a", 4) + cylinder(384, 398, yc, 15, (120, 120, 120), 3)
draw("Mic3.png", mems)
# Any measurement microphone: a long silver tube with a thin capsule neck.
generic = cylinder(150, 398, yc, 26, (176, 176, 180)) + cylinder(66, 152, yc, 15, (160, 160, 164), 5) \
    + cylinder(26, 68, yc, 10, (120, 120, 124), 4) + ring(310, yc, 26, "#7a7a7a", 4)
draw("Mic4.png", generic)
