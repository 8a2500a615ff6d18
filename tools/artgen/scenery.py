"""Backdrops: sky, hills, clouds, curtains. Used by the screens and by the story videos."""
import math
import random

from drawlib import Canvas, SUN, WHITE, shade


def cloud(c, cx, cy, s, color=WHITE):
    for dx, dy, r in [(-0.9, 0.15, 0.45), (-0.35, -0.2, 0.6), (0.3, -0.1, 0.55), (0.85, 0.15, 0.42),
                      (0, 0.2, 0.5)]:
        c.circle(cx + dx * s, cy + dy * s, r * s, color)
    c.rrect(cx - 1.25 * s, cy, cx + 1.25 * s, cy + 0.55 * s, 0.27 * s, color)


def sun(c, cx, cy, r, rays=12, phase=0.0, with_face=True):
    from drawlib import face
    for i in range(rays):
        a = 2 * math.pi * i / rays + phase
        c.line([(cx + math.cos(a) * r * 1.2, cy + math.sin(a) * r * 1.2),
                (cx + math.cos(a) * r * 1.55, cy + math.sin(a) * r * 1.55)], (255, 200, 40, 255), r * 0.16)
    c.circle(cx, cy, r, (255, 210, 50, 255))
    c.circle(cx, cy - r * 0.05, r * 0.92, SUN)
    if with_face:
        face(c, cx, cy - r * 0.1, r / 40)


def hills(c, w, h, base, colors, seed=1, ox=0):
    """Rolling hills over the width w. With ox > 0 the canvas is w + 2 * ox wide: the hills of
    width w lie in its middle and roll on to both edges."""
    rnd = random.Random(seed)
    first = -(ox // 20 + 1) * 20 if ox else 0  # the same 20-unit sample grid as without margins
    for k, col in enumerate(colors):
        y0 = base + k * (h - base) / (len(colors) + 0.5)
        amp = 30 - 6 * k
        ph = rnd.random() * 6
        pts = [(ox + first, h)]
        for i in range(first, w + ox + 21, 20):
            pts.append((ox + i, y0 + amp * math.sin(i / (160 + 40 * k) + ph) + amp * 0.5 * math.sin(i / 57 + ph * 2)))
        pts.append((w + 2 * ox, h))
        c.poly(pts, col)


def flowers(c, w, y0, y1, n, seed=3, x0=0):
    """n flowers scattered over x0 .. x0 + w, y0 .. y1."""
    rnd = random.Random(seed)
    cols = [(255, 111, 181, 255), (253, 231, 76, 255), (255, 255, 255, 255), (250, 121, 33, 255),
            (142, 95, 209, 255)]
    for _ in range(n):
        x, y = x0 + rnd.uniform(0, w), rnd.uniform(y0, y1)
        s = rnd.uniform(5, 9)
        col = rnd.choice(cols)
        for i in range(5):
            a = 2 * math.pi * i / 5
            c.circle(x + math.cos(a) * s, y + math.sin(a) * s, s * 0.7, col)
        c.circle(x, y, s * 0.55, (255, 200, 40, 255))


FLOWER_REACH = 15  # a flower's petals reach this far from its centre
CLOUD_REACH = 57  # half the width of a cloud of size 45


def side_margins(ox, core_w, reach):
    """The two side strips, (x0, x1) each, of a picture 2 * ox + core_w wide whose middle core_w
    units are drawn as without margins: things `reach` units wide drawn inside the strips touch
    neither that middle part nor the picture's outer edges."""
    return [(reach, ox - reach), (ox + core_w + reach, 2 * ox + core_w - reach)]


def sky_landscape(w, h, top=(120, 205, 245), bottom=(200, 238, 255), seed=1, sun_at=None, clouds=4,
                  hill_colors=None, flower_count=40, ox=0):
    """Sky, clouds, hills and flowers, w wide. With ox > 0 the picture is w + 2 * ox wide: the
    same landscape in its middle, continued on both sides with more clouds, hills and flowers."""
    full = w + 2 * ox
    c = Canvas(full, h)
    c.vgradient(0, 0, full, h, top, bottom)
    if sun_at:
        sun(c, ox + sun_at[0], sun_at[1], 55)
    rnd = random.Random(seed)
    for i in range(clouds):
        cloud(c, ox + (i + 0.5) * w / clouds + rnd.uniform(-60, 60), rnd.uniform(h * 0.1, h * 0.35),
              rnd.uniform(35, 55))
    if ox:
        side = random.Random(seed + 100)
        for x0, x1 in side_margins(ox, w, CLOUD_REACH):
            cloud(c, side.uniform(x0, x1), side.uniform(h * 0.1, h * 0.35), side.uniform(35, 45))
    hill_colors = hill_colors or [(176, 222, 100, 255), (140, 200, 70, 255), (110, 180, 60, 255)]
    hills(c, w, h, h * 0.62, hill_colors, seed, ox)
    if flower_count:
        flowers(c, w, h * 0.8, h - 10, flower_count, seed, ox)
        for k, (x0, x1) in enumerate(side_margins(ox, w, FLOWER_REACH) if ox else []):
            flowers(c, x1 - x0, h * 0.8, h - 10, round(flower_count * (x1 - x0) / w), seed + 200 + k, x0)
    return c


def curtains(c, w, h, color=(200, 40, 70, 255), width=170, ox=0):
    """Theatre curtains on both sides of a stage w wide, with a scalloped valance at the top.
    With ox > 0 the canvas is w + 2 * ox wide: the stage lies in its middle and the curtains
    and the valance reach on to the canvas's edges, fold after fold."""
    dark = shade(color, 0.75)
    fold = width / 5
    extra = math.ceil(ox / fold)  # folds added on the outer side of each curtain
    for side in (0, 1):
        x0 = ox if side == 0 else ox + w - width
        c.rect(x0 - (ox if side == 0 else 0), 0, x0 + width + (ox if side == 1 else 0), h, color)
        for k in (range(-extra, 5) if side == 0 else range(5 + extra)):
            fx = x0 + (k + 0.5) * fold
            c.line([(fx, 40), (fx + (10 if side == 0 else -10), h)], dark, 6)
    c.rect(0, 0, w + 2 * ox, 46, dark)
    first = -(ox // 60 + 1) * 60 if ox else 0  # the same scallops as without margins
    for i in range(first, w + ox + 60, 60):
        c.circle(ox + i, 46, 30, dark)
    for i in range(first, w + ox + 60, 60):
        c.circle(ox + i + 30, 30, 10, (253, 210, 70, 255))
