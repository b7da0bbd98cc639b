#!/usr/bin/env python3
"""Draws the measurement program's room, microphone and layer drawings of the
resource pack as SVG. Room drawings share the room canvas's 489 x 449 area:
every one fills it with its floor, so the program places the listening zones
and measuring points (content coordinates) on the chairs drawn here.
Run from the repository root: python3 resources/drawings/draw_pack.py"""
import math
import os

W, H = 489, 449
ROOT = os.path.join("resources", "pack", "SVG")

FLOOR = "#222222"
WALL = "#3a3a3a"
FURNITURE = "#333333"
EDGE = "#4d4d4d"
SEAT = "#3b3b3b"
HEAD = "#8a8a8a"
MONITOR = "#b3b3b3"
ORANGE = "#f26522"
GREEN = "#549152"
GREY = "#b3b3b3"


def svg(body, w=W, h=H):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            + body + '</svg>\n')


def write(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def rect(x, y, w, h, fill, stroke=None, r=0, sw=1.5, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" ry="{r}" fill="{fill}"{s}{extra}/>\n'


def circle(cx, cy, r, fill, stroke=None, sw=1.5):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"{s}/>\n'


def group(content, transform):
    return f'  <g transform="{transform}">\n{content}  </g>\n'


def room(x0, y0, x1, y1):
    return rect(0, 0, W, H, FLOOR) + rect(x0, y0, x1 - x0, y1 - y0, "#262626", WALL, 4, 3)


def monitor(cx, cy, towards, size=1.0):
    """A monitor seen from above, its front turned to the point `towards`, with
    a faint beam towards it."""
    angle = math.degrees(math.atan2(towards[1] - cy, towards[0] - cx)) - 90
    distance = math.hypot(towards[0] - cx, towards[1] - cy)
    w, d = 30 * size, 24 * size
    beam = (f'  <path d="M{-w / 2} {d / 2} L{-w * 1.2} {distance * 0.8} L{w * 1.2} {distance * 0.8} L{w / 2} {d / 2} Z" '
            f'fill="{ORANGE}" fill-opacity="0.06"/>\n')
    body = rect(-w / 2, -d / 2, w, d, "#1b1b1b", "#8a8a8a", 3 * size, 1.5)
    body += rect(-w / 2 + 3 * size, d / 2 - 4, w - 6 * size, 4, MONITOR, None, 1)
    return group(beam + body, f"translate({cx} {cy}) rotate({angle:.1f})")


def back_wall(x0, x1, y):
    """Diffusers on the back wall and a door in the corner."""
    body = ""
    x = x0
    while x + 26 <= x1:
        body += rect(x, y, 26, 12, "#2e2e2e", EDGE, 2, 1)
        x += 32
    return body


def door(x, y):
    return (rect(x, y - 3, 60, 6, "#262626") + f'  <path d="M{x} {y} A60 60 0 0 0 {x + 60} {y - 60}" fill="none" stroke="{EDGE}" '
            f'stroke-width="1.2" stroke-dasharray="4 3"/>\n  <path d="M{x + 60} {y} V{y - 60}" stroke="{EDGE}" stroke-width="3"/>\n')


def chair(cx, cy, scale=1.0, head=True):
    """An office chair from above, the listener facing up (towards the monitors)."""
    s = scale
    body = rect(-24 * s, -20 * s, 48 * s, 44 * s, SEAT, EDGE, 8 * s)           # seat
    body += rect(-26 * s, 18 * s, 52 * s, 14 * s, "#444444", EDGE, 6 * s)      # backrest
    body += rect(-31 * s, -12 * s, 8 * s, 30 * s, "#444444", EDGE, 3 * s)      # arm rests
    body += rect(23 * s, -12 * s, 8 * s, 30 * s, "#444444", EDGE, 3 * s)
    if head:
        body += f'  <ellipse cx="0" cy="{8 * s}" rx="{19 * s}" ry="{9 * s}" fill="#555555"/>\n'  # shoulders
        body += circle(0, -3 * s, 11 * s, HEAD)
        body += f'  <path d="M{-4 * s} {-13.5 * s} L0 {-18 * s} L{4 * s} {-13.5 * s} Z" fill="{HEAD}"/>\n'  # nose
    return group(body, f"translate({cx} {cy})")


def seat(cx, cy, scale=0.8):
    """A cinema seat from above."""
    s = scale
    body = rect(-22 * s, -20 * s, 44 * s, 40 * s, SEAT, EDGE, 6 * s)
    body += rect(-24 * s, 16 * s, 48 * s, 12 * s, "#444444", EDGE, 5 * s)
    return group(body, f"translate({cx} {cy})")


def desk(x, y, w, h):
    return rect(x, y, w, h, FURNITURE, EDGE, 5, 1.5) + rect(x + w / 2 - 50, y + 8, 100, 12, "#2a2a2a", EDGE, 2, 1)


def couch(cx, cy, w):
    body = rect(-w / 2, -26, w, 52, SEAT, EDGE, 10)
    body += rect(-w / 2, 16, w, 16, "#444444", EDGE, 8)
    body += rect(-w / 2 - 4, -24, 16, 56, "#444444", EDGE, 6)
    body += rect(w / 2 - 12, -24, 16, 56, "#444444", EDGE, 6)
    third = (w - 24) / 3
    for i in range(3):
        body += rect(-w / 2 + 12 + i * third + 2, -20, third - 4, 34, "#404040", EDGE, 5, 1)
    return group(body, f"translate({cx} {cy})")


# Every scenario: (file name, room drawing, listening point of the microphone)
def studio1():
    p = (244, 221)
    return (room(14, 14, 475, 435) + back_wall(150, 340, 414) + door(24, 435) + desk(140, 102, 209, 48)
            + monitor(158, 78, p) + monitor(330, 78, p) + chair(244, 226)), p


def studio2():
    p = (244, 221)
    return (room(14, 14, 475, 435) + back_wall(118, 372, 414) + door(24, 435) + desk(100, 102, 289, 48)
            + monitor(124, 76, p) + monitor(364, 76, p)
            + chair(196, 230) + chair(292, 230)), p


def studio1_couch():
    p = (244, 221)
    return (room(14, 14, 475, 435) + desk(140, 100, 209, 46)
            + monitor(158, 74, p) + monitor(330, 74, p) + chair(244, 226)
            + couch(244, 386, 244)
            + circle(172, 378, 10, HEAD) + circle(244, 378, 10, HEAD) + circle(316, 378, 10, HEAD)), p


def movie():
    p = (244, 234)
    body = room(14, 14, 475, 435)
    body += rect(54, 26, 381, 9, "#4a4a4a", GREY, 2, 1)                    # screen
    for x in (110, 244, 378):
        body += monitor(x, 56, (x, 400))
    body += monitor(30, 250, (244, 292), 0.8) + monitor(459, 250, (244, 292), 0.8)   # surrounds
    body += rect(150, 176, 188, 36, FURNITURE, EDGE, 5) + rect(164, 182, 160, 20, "#2a2a2a", EDGE, 2, 1)  # console
    body += chair(244, 240, 0.85)
    for x in (87, 165, 244, 323, 401):
        body += seat(x, 300)
    body += seat(244, 344)
    return body, p


def project():
    p = (244, 191)
    body = room(14, 14, 475, 435)
    body += rect(370, 260, 90, 160, "#2e2e2e", EDGE, 6)                     # bed
    body += rect(380, 270, 70, 30, "#3a3a3a", EDGE, 6)
    body += rect(30, 300, 40, 120, FURNITURE, EDGE, 3)                      # shelf
    body += door(100, 435)
    body += desk(150, 76, 189, 44)
    body += monitor(186, 60, p, 0.8) + monitor(302, 60, p, 0.8)
    body += chair(244, 196)
    return body, p


SCENARIOS = [
    ("Studio1Chair.svg", studio1),
    ("Studio2Chair.svg", studio2),
    ("Studio1ChairPlusClient.svg", studio1_couch),
    ("MovieMixing.svg", movie),
    ("ProjectStudio.svg", project),
]


def mic_from_above(p, vertical):
    x, y = p
    ring = (f'  <circle cx="{x}" cy="{y}" r="24" fill="none" stroke="{ORANGE}" stroke-width="1.5" '
            'stroke-dasharray="5 3"/>\n')
    if vertical:
        # Upright: seen from above, the capsule is a disc over the stand's cross.
        mic = (f'  <path d="M{x - 14} {y} H{x + 14} M{x} {y - 14} V{y + 14}" stroke="{GREY}" stroke-width="2"/>\n'
               + circle(x, y, 7, ORANGE, "#1b1b1b", 1.5) + circle(x, y, 2.5, "#1b1b1b"))
    else:
        # Level: the body lies along the axis, the capsule towards the monitors.
        mic = (rect(x - 4, y - 18, 8, 34, ORANGE, "#1b1b1b", 3, 1.5)
               + rect(x - 3, y - 20, 6, 5, "#1b1b1b") + f'  <path d="M{x} {y + 16} V{y + 30}" stroke="{GREY}" stroke-width="2"/>\n')
    return ring + mic


def room_drawings():
    for name, make in SCENARIOS:
        body, p = make()
        write("Scenarios/" + name, svg(body))
        # The microphone over the listener's head, at the listening position.
        write("MicVertical/" + name, svg(body + mic_from_above(p, True)))
        write("MicHorizontal/" + name, svg(body + mic_from_above(p, False)))


# Side views: a seated listener facing a monitor on the left.
def side_listener(x, y):
    body = f'  <path d="M{x - 6} {y + 40} Q{x + 30} {y + 36} {x + 34} {y + 100} L{x + 34} {y + 150} L{x - 30} {y + 150} L{x - 30} {y + 70} Q{x - 30} {y + 42} {x - 6} {y + 40} Z" fill="#555555"/>\n'
    body += circle(x, y, 26, HEAD)
    body += f'  <path d="M{x - 25} {y - 4} L{x - 35} {y + 6} L{x - 24} {y + 10} Z" fill="{HEAD}"/>\n'  # nose
    body += circle(x + 4, y + 2, 5, "#6e6e6e")                                                        # ear
    return body


def side_chair(x, y):
    return (rect(x - 50, y, 100, 14, SEAT, EDGE, 5) + rect(x + 36, y - 110, 14, 118, SEAT, EDGE, 5)
            + f'  <path d="M{x} {y + 14} V{y + 70} M{x - 40} {y + 74} H{x + 40}" stroke="{EDGE}" stroke-width="5" stroke-linecap="round"/>\n')


def side_mic(x, y, vertical, colour):
    if vertical:
        return (rect(x - 4, y - 30, 8, 38, colour, "#1b1b1b", 3, 1.5)
                + f'  <path d="M{x} {y + 8} V{y + 40}" stroke="{GREY}" stroke-width="2"/>\n')
    return (rect(x - 30, y - 4, 38, 8, colour, "#1b1b1b", 3, 1.5)
            + f'  <path d="M{x + 8} {y} H{x + 36}" stroke="{GREY}" stroke-width="2"/>\n')


def layer_drawing(done, current, vertical):
    """Layers at ear height (1), above (2) and below (3); done ones green."""
    heights = {1: 210, 2: 150, 3: 270}
    body = rect(0, 0, W, H, FLOOR) + rect(14, 14, 461, 421, "#262626", WALL, 4, 3)
    body += f'  <path d="M14 400 H475" stroke="{WALL}" stroke-width="3"/>\n'
    body += rect(40, 180, 44, 64, "#2b2b2b", MONITOR, 3, 1.5) + circle(62, 224, 12, "none", MONITOR)   # monitor
    body += f'  <path d="M62 244 V400 M42 400 H82" stroke="{EDGE}" stroke-width="5"/>\n'
    body += side_chair(300, 300) + side_listener(290, 214)
    for layer, y in heights.items():
        colour = GREEN if layer in done else ORANGE if layer == current else "#5a5a5a"
        dash = '' if layer in done or layer == current else ' stroke-dasharray="8 6"'
        body += f'  <path d="M110 {y} H440" stroke="{colour}" stroke-width="2"{dash}/>\n'
        body += circle(456, y, 11, colour) + (
            f'  <path d="M{450} {y} l4 4 l8 -8" fill="none" stroke="#1b1b1b" stroke-width="2.2"/>\n' if layer in done
            else circle(456, y, 3.5, "#1b1b1b"))
        if layer == current:
            body += side_mic(220, y, vertical, ORANGE)
    return svg(body)


def layer_drawings():
    write("Layers/RoomAnalysis.svg", layer_drawing(set(), 1, True))
    write("Layers/Layer1_Vertical_Done.svg", layer_drawing({1}, 2, True))
    write("Layers/Layer1_Horizontal_Done.svg", layer_drawing({1}, 2, False))
    write("Layers/Layer2_Vertical_Done.svg", layer_drawing({1, 2}, 3, True))
    write("Layers/Layer2_Horizontal_Done.svg", layer_drawing({1, 2}, 3, False))


def head_drawings():
    """A head from the side, facing the monitors on the left, with the microphone at ear height."""
    def head(mic):
        body = f'  <path d="M60 230 Q60 170 120 165 Q180 170 180 230 Z" fill="#4a4a4a"/>\n'       # shoulders
        body += circle(120, 100, 48, HEAD)
        body += f'  <path d="M73 92 L58 108 L75 114 Z" fill="{HEAD}"/>\n'                            # nose
        body += f'  <ellipse cx="128" cy="104" rx="8" ry="12" fill="#6e6e6e"/>\n'                    # ear
        # Towards the monitors.
        body += f'  <path d="M48 40 H8" stroke="{GREY}" stroke-width="1.5"/><path d="M16 34 L8 40 L16 46" fill="none" stroke="{GREY}" stroke-width="1.5"/>\n'
        return svg(body + mic, 200, 240)

    vertical_generic = (rect(191, 100, 14, 78, ORANGE, "#1b1b1b", 5, 1.5) + rect(193, 94, 10, 10, "#1b1b1b", None, 3)
                        + f'  <path d="M198 178 V236" stroke="{GREY}" stroke-width="3"/>\n')
    horizontal_mems = (rect(18, 97, 46, 14, ORANGE, "#1b1b1b", 5, 1.5) + rect(12, 99, 8, 10, "#1b1b1b", None, 2)
                       + f'  <path d="M64 104 H70 V236" stroke="{GREY}" stroke-width="3" fill="none"/>\n')
    horizontal_generic = (rect(8, 96, 62, 16, ORANGE, "#1b1b1b", 6, 1.5) + rect(2, 98, 9, 12, "#1b1b1b", None, 3)
                          + rect(46, 96, 24, 16, "#c9531b", None, 6)
                          + f'  <path d="M70 104 H74 V236" stroke="{GREY}" stroke-width="3" fill="none"/>\n')
    write("HeadWithVerGenericMic.svg", head(vertical_generic))
    write("HeadWithHorMic.svg", head(horizontal_mems))
    write("HeadWithHorGenericMic.svg", head(horizontal_generic))


def icons():
    black = "#000000"
    write("Plus.svg", svg(f'  <path d="M12 3 V21 M3 12 H21" stroke="{black}" stroke-width="2.4" stroke-linecap="round"/>\n', 24, 24))
    write("Done.svg", svg(f'  <circle cx="40" cy="40" r="36" fill="none" stroke="{black}" stroke-width="5"/>\n'
                          f'  <path d="M23 41 L35 53 L58 29" fill="none" stroke="{black}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>\n', 80, 80))
    write("Info2.svg", svg(f'  <circle cx="9" cy="9" r="8" fill="none" stroke="{black}" stroke-width="1.5"/>\n'
                           f'  <circle cx="9" cy="5" r="1.2" fill="{black}"/>\n'
                           f'  <path d="M9 8 V13.5" stroke="{black}" stroke-width="1.8" stroke-linecap="round"/>\n', 18, 18))


if __name__ == "__main__":
    room_drawings()
    layer_drawings()
    head_drawings()
    icons()
