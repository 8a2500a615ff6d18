"""Buttons and icons shared by several screens, and the small characters drawn on them."""

from drawlib import (BLUE, Canvas, GRASS, ORANGE, PURPLE, RED, WHITE,
                     darken_image, save_png, shade)


def round_button(size, color, icon, pad=10):
    """A glossy round button with a white icon; `icon(c, cx, cy, r)` draws the symbol."""
    c = Canvas(size, size)
    lay = c.layer()
    r = size / 2 - pad
    cx = cy = size / 2 - 2
    lay.circle(cx, cy, r, shade(color, 0.72))
    lay.circle(cx, cy - 3, r - 3, color)
    lay.ellipse(cx, cy - r * 0.45, r * 0.72, r * 0.38, (255, 255, 255, 60))
    icon(lay, cx, cy - 2, r)
    c.shadow_of(lay, 0, 4, 4, 110)
    return c


def pill_button(w, h, color, label, size=None, icon=None):
    c = Canvas(w, h)
    lay = c.layer()
    pad = 8
    rad = (h - 2 * pad) / 2
    lay.rrect(pad, pad, w - pad, h - pad, rad, shade(color, 0.72))
    lay.rrect(pad, pad, w - pad, h - pad - 5, rad, color)
    lay.rrect(pad + 14, pad + 5, w - pad - 14, pad + (h - 2 * pad) * 0.42, rad * 0.6, (255, 255, 255, 55))
    tx = w / 2
    if icon:
        icon(lay, pad + rad + 6, h / 2 - 3, rad * 0.9)
        tx = w / 2 + rad * 0.6
    lay.text(tx, h / 2 - 3, label, size or h * 0.36, WHITE, outline=shade(color, 0.6), stroke=2)
    c.shadow_of(lay, 0, 4, 4, 110)
    return c


def save_button(c, path):
    """Saves a button picture and its pressed variant (same name with _pressed)."""
    img = c.final()
    save_png(img, path)
    save_png(darken_image(img, 0.78), path.replace(".png", "_pressed.png"))


# -- symbols (white, drawn around a centre with a radius)
def icon_house(c, cx, cy, r):
    s = r * 0.55
    c.poly([(cx - s * 1.15, cy - s * 0.05), (cx, cy - s * 1.1), (cx + s * 1.15, cy - s * 0.05)], WHITE,
           WHITE, s * 0.18)
    c.rrect(cx - s * 0.8, cy - s * 0.2, cx + s * 0.8, cy + s * 0.95, s * 0.12, WHITE)
    c.rrect(cx - s * 0.25, cy + s * 0.25, cx + s * 0.25, cy + s * 0.95, s * 0.2, (255, 150, 60, 255))


def icon_arrow(direction):
    def draw(c, cx, cy, r):
        s = r * 0.55 * direction
        c.poly([(cx - s * 0.9, cy - r * 0.24), (cx + s * 0.05, cy - r * 0.24), (cx + s * 0.05, cy - r * 0.55),
                (cx + s * 1.0, cy), (cx + s * 0.05, cy + r * 0.55), (cx + s * 0.05, cy + r * 0.24),
                (cx - s * 0.9, cy + r * 0.24)], WHITE, WHITE, r * 0.08)
    return draw


def icon_play(c, cx, cy, r):
    s = r * 0.5
    c.poly([(cx - s * 0.6, cy - s), (cx + s * 1.0, cy), (cx - s * 0.6, cy + s)], WHITE, WHITE, r * 0.12)


def icon_close(c, cx, cy, r):
    s = r * 0.42
    c.line([(cx - s, cy - s), (cx + s, cy + s)], WHITE, r * 0.22)
    c.line([(cx - s, cy + s), (cx + s, cy - s)], WHITE, r * 0.22)


def icon_lock(c, cx, cy, r):
    s = r * 0.5
    c.arc(cx, cy - s * 0.35, s * 0.55, s * 0.65, 180, 360, WHITE, s * 0.22)
    c.line([(cx - s * 0.55, cy - s * 0.35), (cx - s * 0.55, cy)], WHITE, s * 0.22)
    c.line([(cx + s * 0.55, cy - s * 0.35), (cx + s * 0.55, cy)], WHITE, s * 0.22)
    c.rrect(cx - s * 0.85, cy - s * 0.05, cx + s * 0.85, cy + s * 1.05, s * 0.2, WHITE)
    c.circle(cx, cy + s * 0.42, s * 0.17, (250, 121, 33, 255))


def icon_star(c, cx, cy, r):
    c.star(cx, cy, r * 0.6, r * 0.27, WHITE)


def icon_bag(c, cx, cy, r):
    s = r * 0.5
    c.arc(cx, cy - s * 0.5, s * 0.45, s * 0.55, 180, 360, WHITE, s * 0.18)
    c.rrect(cx - s * 0.85, cy - s * 0.45, cx + s * 0.85, cy + s * 0.95, s * 0.25, WHITE)
    c.star(cx, cy + s * 0.25, s * 0.42, s * 0.18, (250, 121, 33, 255))


def icon_globe(c, cx, cy, r):
    s = r * 0.55
    c.circle(cx, cy, s, None, WHITE, s * 0.16)
    c.ellipse(cx, cy, s * 0.45, s, None, WHITE, s * 0.12)
    c.line([(cx - s, cy), (cx + s, cy)], WHITE, s * 0.12)


def icon_shield(c, cx, cy, r):
    s = r * 0.55
    c.poly([(cx - s * 0.8, cy - s * 0.8), (cx, cy - s * 1.05), (cx + s * 0.8, cy - s * 0.8),
            (cx + s * 0.7, cy + s * 0.3), (cx, cy + s * 1.0), (cx - s * 0.7, cy + s * 0.3)], WHITE)
    c.line([(cx - s * 0.35, cy), (cx - s * 0.05, cy + s * 0.3), (cx + s * 0.4, cy - s * 0.35)],
           (46, 196, 182, 255), s * 0.2)


def icon_heart(c, cx, cy, r):
    c.heart(cx, cy + r * 0.05, r * 1.1, WHITE)


def generate_common(assets):
    p = lambda rel: assets + "/" + rel
    save_button(round_button(110, ORANGE, icon_house), p("commons/btn_home.png"))
    save_button(round_button(110, BLUE, icon_arrow(-1)), p("commons/btn_prev.png"))
    save_button(round_button(110, BLUE, icon_arrow(1)), p("commons/btn_next.png"))
    save_button(round_button(150, GRASS, icon_play), p("commons/btn_play.png"))
    save_button(round_button(110, PURPLE, icon_arrow(-1)), p("commons/btn_back.png"))
    save_button(round_button(90, RED, icon_close), p("commons/popup/close.png"))
