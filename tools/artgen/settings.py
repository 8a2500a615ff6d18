"""Pictures of the parents' settings screen: its button on the grown-ups page, the card, the
tabs, the sliders and switches, the cache sizes, the confirmation box and its buttons. Words
are large and plain for grown-ups; the controls are big enough for a quick thumb."""
import math
import os

import icons
from drawlib import (BLUE, Canvas, GRASS, INK, ORANGE, PURPLE, RED, SUN, TEAL, WHITE, shade)

def P(assets, rel):
    path = os.path.join(assets, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path

def icon_gear(c, cx, cy, r):
    s = r * 0.62
    for i in range(8):

        a = math.radians(i * 45)
        c.line([(cx + math.cos(a) * s * 0.55, cy + math.sin(a) * s * 0.55),
                (cx + math.cos(a) * s * 1.02, cy + math.sin(a) * s * 1.02)], WHITE, s * 0.36)
    c.circle(cx, cy, s * 0.78, WHITE)
    c.circle(cx, cy, s * 0.3, TEAL)

def icon_speaker(muted):
    def draw(c, cx, cy, r):
        s = r * 0.5
        c.poly([(cx - s * 1.1, cy - s * 0.4), (cx - s * 0.55, cy - s * 0.4), (cx + s * 0.15, cy - s),
                (cx + s * 0.15, cy + s), (cx - s * 0.55, cy + s * 0.4), (cx - s * 1.1, cy + s * 0.4)], WHITE)
        if muted:
            c.line([(cx + s * 0.45, cy - s * 0.45), (cx + s * 1.25, cy + s * 0.45)], WHITE, s * 0.24)
            c.line([(cx + s * 0.45, cy + s * 0.45), (cx + s * 1.25, cy - s * 0.45)], WHITE, s * 0.24)
        else:
            c.arc(cx + s * 0.2, cy, s * 0.6, s * 0.6, -50, 50, WHITE, s * 0.18)
            c.arc(cx + s * 0.2, cy, s * 1.05, s * 1.05, -50, 50, WHITE, s * 0.18)
    return draw

def card(w, h, radius=36):
    c = Canvas(w, h)
    lay = c.layer()
    lay.rrect(8, 8, w - 8, h - 8, radius, WHITE)
    c.shadow_of(lay, 0, 6, 8, 80)
    return c

def switch(on):
    w, h = 150, 80
    c = Canvas(w, h)
    lay = c.layer()
    color = GRASS if on else (190, 186, 205, 255)
    lay.rrect(8, 8, w - 8, h - 8, (h - 16) / 2, shade(color, 0.8))
    lay.rrect(8, 8, w - 8, h - 12, (h - 16) / 2, color)
    kx = w - 8 - (h - 16) / 2 if on else 8 + (h - 16) / 2
    lay.circle(kx, h / 2 - 2, (h - 16) / 2 - 5, WHITE)
    lay.text(w / 2 + (-22 if on else 22), h / 2 - 2, "ON" if on else "OFF", 22, WHITE,
             outline=shade(color, 0.6), stroke=1)
    c.shadow_of(lay, 0, 3, 3, 90)
    return c

def generate(assets):
    # a round gear beside the grown-ups page, clear of the page on the narrowest screens
    icons.save_button(icons.round_button(110, TEAL, icon_gear), P(assets, "settings/btn_settings.png"))
    card(960, 500).save(P(assets, "settings/panel.png"))
    card(680, 340).save(P(assets, "settings/confirm_box.png"))
    dim = Canvas(16, 16, bg=(30, 20, 50, 150))
    dim.save(P(assets, "settings/dim.png"))

    for name, label, color in (("sound", "Sound", PURPLE), ("downloads", "Downloads", BLUE),
                               ("storage", "Storage", ORANGE), ("week", "This week", TEAL)):
        icons.save_button(icons.pill_button(220, 84, color, label, 28), P(assets, "settings/tab_%s.png" % name))
    marker = Canvas(240, 104)
    marker.rrect(2, 2, 238, 102, 46, SUN)
    marker.save(P(assets, "settings/tab_marker.png"))

    # slider: the track, its coloured part (scaled by the app from the left) and the knob
    track = Canvas(380, 36)
    track.rrect(2, 4, 378, 32, 14, (225, 222, 235, 255))
    track.save(P(assets, "settings/slider_track.png"))
    fill = Canvas(380, 36)
    fill.rrect(2, 4, 378, 32, 14, PURPLE)
    fill.save(P(assets, "settings/slider_fill.png"))
    knob = Canvas(72, 72)
    lay = knob.layer()
    lay.circle(36, 34, 28, shade(PURPLE, 0.75))
    lay.circle(36, 32, 25, WHITE)
    knob.shadow_of(lay, 0, 3, 3, 100)
    knob.save(P(assets, "settings/slider_knob.png"))

    for muted in (False, True):
        icons.save_button(icons.round_button(100, RED if muted else PURPLE, icon_speaker(muted)),
                          P(assets, "settings/btn_sound_%s.png" % ("off" if muted else "on")))
    for on in (True, False):
        icons.save_button(switch(on), P(assets, "settings/switch_%s.png" % ("on" if on else "off")))

    for size in ("50 MB", "100 MB", "200 MB", "500 MB", "1 GB"):
        name = size.replace(" ", "").lower()
        icons.save_button(icons.pill_button(150, 76, BLUE, size, 26), P(assets, "settings/size_%s.png" % name))
    ring = Canvas(168, 94)
    ring.rrect(3, 3, 165, 91, 40, None, SUN, 7)
    ring.save(P(assets, "settings/size_marker.png"))

    icons.save_button(icons.pill_button(420, 90, RED, "Remove downloads", 30),
                      P(assets, "settings/btn_remove.png"))
    icons.save_button(icons.pill_button(340, 90, RED, "Clear history", 30), P(assets, "settings/btn_clear.png"))
    icons.save_button(icons.pill_button(240, 90, RED, "Yes", 32), P(assets, "settings/btn_yes.png"))
    icons.save_button(icons.pill_button(240, 90, shade(INK, 1.3), "Cancel", 32), P(assets, "settings/btn_no.png"))
