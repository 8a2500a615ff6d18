"""Pictures and sounds of what a child and a parent meet around the menus: the gate's rules as
plain words, the exit gate's note, the "no internet" cloud (offline popup and empty lists) with
its sound, the stand-in park picture, the download marks on thumbnails and the grown-ups page's
scroll hint."""
import os

from drawlib import (BLUE, Canvas, CREAM, GRASS, INK, ORANGE, RED, SKY, WHITE, save_png, shade)
from scenery import cloud
from sounds import effect_notes, marimba, write_wav


def P(assets, rel):
    path = os.path.join(assets, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


# The gate's rules in words only: large, plain, dark on light, so a grown-up reads them at a
# glance and a child who cannot read has nothing to copy.
RULES = {"1L1R": "Swipe LEFT,\nthen RIGHT", "1R1L": "Swipe RIGHT,\nthen LEFT",
         "2L": "Swipe LEFT,\nthen LEFT again", "2R": "Swipe RIGHT,\nthen RIGHT again"}


def gate_rules(assets):
    for name, words in RULES.items():
        c = Canvas(600, 170)
        c.rrect(4, 4, 596, 166, 24, WHITE)
        c.text(300, 86, words, 50, INK, spacing=0.12)
        c.save(P(assets, "capcha/%s.png" % name))
    c = Canvas(560, 56)
    c.rrect(2, 2, 558, 54, 26, shade(RED, 0.9))
    c.text(280, 29, "Passing this gate closes the app", 28, WHITE)
    c.save(P(assets, "capcha/exit_note.png"))


def no_internet(c, cx, cy, s):
    """A grey-blue cloud with its plug pulled out: what "no internet" looks like to a child."""
    cloud(c, cx, cy - 0.25 * s, s, shade(SKY, 0.8))
    cloud(c, cx, cy - 0.3 * s, s * 0.92, (225, 238, 250, 255))
    # the cable from the cloud, then the plug, pulled apart from its socket
    c.line([(cx - 0.2 * s, cy + 0.3 * s), (cx - 0.2 * s, cy + 0.55 * s), (cx - 0.6 * s, cy + 0.75 * s)],
           INK, 0.09 * s)
    c.rrect(cx - 0.95 * s, cy + 0.62 * s, cx - 0.6 * s, cy + 0.9 * s, 0.06 * s, ORANGE)
    for dy in (0.68, 0.82):
        c.rect(cx - 1.12 * s, cy + (dy - 0.02) * s, cx - 0.95 * s, cy + (dy + 0.03) * s, INK)
    c.rrect(cx + 0.45 * s, cy + 0.6 * s, cx + 0.95 * s, cy + 0.92 * s, 0.08 * s, shade(BLUE, 0.9))
    for dy in (0.68, 0.82):
        c.circle(cx + 0.55 * s, cy + dy * s, 0.04 * s, INK)
    # a small sad face on the cloud
    c.circle(cx - 0.28 * s, cy - 0.3 * s, 0.07 * s, INK)
    c.circle(cx + 0.28 * s, cy - 0.3 * s, 0.07 * s, INK)
    c.arc(cx, cy - 0.02 * s, 0.22 * s, 0.12 * s, 200, 340, INK, 0.05 * s)


def offline_pictures(assets):
    c = Canvas(300, 225)
    no_internet(c, 150, 100, 92)
    c.save(P(assets, "commons/no_internet.png"))


def park_default(assets):
    c = Canvas(380, 300)
    c.rrect(4, 4, 376, 296, 42, WHITE)
    c.rrect(14, 14, 366, 286, 34, shade(GRASS, 1.05))
    c.ellipse(190, 250, 150, 40, shade(GRASS, 0.85))
    c.star(190, 140, 70, 30, (255, 220, 80, 255))
    c.save(P(assets, "worlds/park_default.png"))


def download_marks(assets):
    # the ring's track (the fill is drawn by the app over it)
    c = Canvas(120, 120)
    c.circle(60, 60, 56, (30, 20, 50, 150))
    c.circle(60, 60, 40, (0, 0, 0, 0))
    c.save(P(assets, "commons/download/ring_track.png"))
    # the bundle is on the device: a green disc with a tick
    c = Canvas(64, 64)
    c.circle(32, 32, 30, WHITE)
    c.circle(32, 32, 25, shade(GRASS, 0.85))
    c.line([(19, 33), (28, 42), (45, 23)], WHITE, 7)
    c.save(P(assets, "commons/download/badge.png"))
    # the download failed: an orange disc with a round arrow, "try again"
    c = Canvas(96, 96)
    c.circle(48, 48, 46, WHITE)
    c.circle(48, 48, 40, ORANGE)
    c.arc(48, 50, 22, 22, 220, 500, WHITE, 8)
    c.poly([(22, 30), (40, 34), (26, 48)], WHITE)
    c.save(P(assets, "commons/download/retry.png"))


def scroll_hint(assets):
    c = Canvas(96, 96)
    c.circle(48, 48, 44, (255, 255, 255, 230))
    for y in (30, 52):
        c.line([(26, y), (48, y + 18), (70, y)], shade(BLUE, 0.9), 9)
    c.save(P(assets, "for_parents/scroll_hint.png"))


def generate(assets):
    gate_rules(assets)
    offline_pictures(assets)
    park_default(assets)
    download_marks(assets)
    scroll_hint(assets)
    # "uh-oh": a soft falling third
    write_wav(P(assets, "commons/popup/offline.wav"), effect_notes(["E5", "C5"], marimba, 0.22, 0.6))
