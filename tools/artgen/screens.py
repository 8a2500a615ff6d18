"""Pictures of the menu screens: transition, splash, home, gate, popup, grown-ups pages,
more apps, park selector, stories and clips."""
import math
import os
import random

from PIL import Image

import icons
import music
from drawlib import (BLUE, Canvas, CREAM, FONT_BOOK, GRASS, INK, ORANGE, PINK, PURPLE, RED,
                     SKY, SUN, TEAL, WHITE, face, rgba, save_png, shade)
from scenery import CLOUD_REACH, cloud, curtains, hills, side_margins, sky_landscape

# Full-screen backdrops cover every aspect ratio up to 20:9 (1707 units at the design height of
# 768). Their middle CORE_W units are all that a 16:9 screen shows and hold the scenery; the OX
# units on each side continue it for wider screens without changing anything in the middle.
CORE_W, BG_H = 1366, 768
BG_W = 1708
OX = (BG_W - CORE_W) // 2


def P(assets, rel):
    return os.path.join(assets, rel)


# ---------------------------------------------------------------- transition
def transition(assets):
    # The backdrop is drawn scaled 8 times: a small soft picture with wavy edges.
    w, h = 256, 112
    c = Canvas(w, h)
    body = c.layer()
    pts = [(14 + 5 * math.sin(y / 9.0), y) for y in range(0, h + 1, 4)]
    pts += [(w - 14 - 5 * math.sin(y / 9.0 + 1), y) for y in range(h, -1, -4)]
    body.poly(pts, WHITE)
    grad = c.layer()
    grad.vgradient(0, 0, w, h, (110, 70, 200), (60, 140, 230))
    rnd = random.Random(5)
    for _ in range(40):
        grad.circle(rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(0.4, 1.1), (255, 255, 255, 200))
    grad.clip_to(body)
    c.img.alpha_composite(grad.img)
    c.save(P(assets, "transitions/bg.png"))
    colors = [SUN, PINK, TEAL, ORANGE]
    for i, col in enumerate(colors, start=1):
        s = Canvas(56, 56)
        lay = s.layer()
        lay.star(28, 29, 25, 11, shade(col, 0.8))
        lay.star(28, 28, 22, 9.5, col)
        lay.circle(23, 24, 3, (255, 255, 255, 170))
        s.shadow_of(lay, 0, 1, 1.5, 80)
        s.save(P(assets, "transitions/star%d.png" % i))


# ---------------------------------------------------------------- splash
def splash(assets):
    save_png(Image.new("RGBA", (1, 1), (255, 255, 255, 255)), P(assets, "splash/pixel_white.png"))

    def logo(name, word, color, emblem):
        c = Canvas(260, 220)
        lay = c.layer()
        emblem(lay, 130, 82, color)
        lay.text(130, 188, word, 34, shade(color, 0.8))
        c.shadow_of(lay, 0, 3, 3, 60)
        c.save(P(assets, "splash/%s.png" % name))

    def bricks(c, cx, cy, col):
        c.rrect(cx - 70, cy - 62, cx + 70, cy + 62, 26, col)
        for row in range(3):
            y = cy - 38 + row * 28
            off = 0 if row % 2 == 0 else 20
            for k in range(-2, 3):
                x = cx - 50 + off + k * 40
                if cx - 62 < x < cx + 42:
                    c.rrect(x, y, x + 34, y + 20, 5, (255, 230, 220, 255))
        c.circle(cx + 46, cy - 42, 12, SUN)

    def sunwave(c, cx, cy, col):
        c.circle(cx, cy, 64, col)
        c.circle(cx, cy - 14, 26, SUN)
        for k in range(3):
            pts = [(cx - 56 + i * 4, cy + 14 + k * 14 + 6 * math.sin(i * 0.55)) for i in range(29)]
            c.line(pts, WHITE, 6)

    def fox(c, cx, cy, col):
        c.poly([(cx - 62, cy - 58), (cx - 20, cy - 30), (cx - 56, cy + 4)], col)
        c.poly([(cx + 62, cy - 58), (cx + 20, cy - 30), (cx + 56, cy + 4)], col)
        c.poly([(cx - 54, cy - 44), (cx - 32, cy - 30), (cx - 50, cy - 14)], (255, 220, 200, 255))
        c.poly([(cx + 54, cy - 44), (cx + 32, cy - 30), (cx + 50, cy - 14)], (255, 220, 200, 255))
        c.poly([(cx - 66, cy - 22), (cx + 66, cy - 22), (cx + 40, cy + 30), (cx, cy + 62), (cx - 40, cy + 30)], col)
        c.poly([(cx - 50, cy + 6), (cx, cy + 62), (cx + 50, cy + 6), (cx, cy + 22)], WHITE)
        c.circle(cx - 24, cy - 4, 7, INK)
        c.circle(cx + 24, cy - 4, 7, INK)
        c.ellipse(cx, cy + 50, 10, 7, INK)

    logo("brimwick", "Brimwick", RED, bricks)
    logo("zandu", "Zandu", BLUE, sunwave)
    logo("fennet", "Fennet", ORANGE, fox)


# ---------------------------------------------------------------- home
def bubble_word(c, x, y, word, size, colors, outline=WHITE):
    total = sum(c.text_width(ch, size) for ch in word) + 4 * (len(word) - 1)
    cx = x - total / 2
    for i, ch in enumerate(word):
        wch = c.text_width(ch, size)
        yy = y + (6 if i % 2 else -6)
        c.text(cx + wch / 2, yy + 5, ch, size, shade(colors[i % len(colors)], 0.6), outline=shade(colors[i % len(colors)], 0.6), stroke=size * 0.1)
        c.text(cx + wch / 2, yy, ch, size, colors[i % len(colors)], outline=outline, stroke=size * 0.08)
        cx += wch + 4


def home(assets):
    bg = sky_landscape(CORE_W, BG_H, seed=2, sun_at=(1080, 100), clouds=5, flower_count=60, ox=OX)
    bg.save(P(assets, "home/bg.png"), opaque=True)

    c = Canvas(420, 180)
    lay = c.layer()
    bubble_word(lay, 210, 88, "TREL", 120, [RED, SUN, GRASS, BLUE])
    for x, y, r in [(40, 40, 14), (385, 50, 12), (370, 150, 9)]:
        lay.star(x, y, r, r * 0.45, SUN)
    c.shadow_of(lay, 0, 6, 5, 90)
    save_png(c.final(), P(assets, "home/logo.png"))

    ring = Canvas(580, 220)
    lay = ring.layer()
    cols = [RED, ORANGE, SUN, GRASS, TEAL, BLUE, PURPLE]
    for i, col in enumerate(cols):
        lay.ellipse(290, 110, 280 - i * 9, 100 - i * 6, None, rgba(col, 230), 9)
    for a in range(0, 360, 45):
        x = 290 + 258 * math.cos(math.radians(a))
        y = 110 + 88 * math.sin(math.radians(a))
        lay.star(x, y, 11, 5, WHITE)
    ring.shadow_of(lay, 0, 4, 4, 60)
    save_png(ring.final(), P(assets, "home/ring.png"))

    def door(name, color, word, icon):
        w, h = 230, 300
        c = Canvas(w, h)
        lay = c.layer()
        lay.rrect(10, 40, w - 10, h - 8, 30, shade(color, 0.7))
        lay.pieslice(w / 2, 120, w / 2 - 10, 180, 360, shade(color, 0.7))
        lay.rrect(22, 52, w - 22, h - 20, 22, color)
        lay.pieslice(w / 2, 120, w / 2 - 22, 180, 360, color)
        lay.rect(22, 118, w - 22, 130, color)
        lay.rrect(46, 100, w - 46, 168, 14, shade(color, 0.88))
        lay.rrect(46, 184, w - 46, h - 42, 14, shade(color, 0.88))
        lay.circle(w - 42, 200, 8, SUN)  # door knob
        lay.rrect(24, 20, w - 24, 78, 24, WHITE)
        lay.text(w / 2 + 16, 49, word, 30, shade(color, 0.75))
        icon(lay, 50, 49, color)
        c.shadow_of(lay, 0, 6, 6, 110)
        icons.save_button(c, P(assets, "home/door_%s.png" % name))

    def book(c, x, y, col):
        c.poly([(x - 18, y - 10), (x, y - 5), (x, y + 12), (x - 18, y + 7)], RED)
        c.poly([(x + 18, y - 10), (x, y - 5), (x, y + 12), (x + 18, y + 7)], RED)
        c.poly([(x - 15, y - 8), (x - 1, y - 4), (x - 1, y + 9), (x - 15, y + 5)], CREAM)
        c.poly([(x + 15, y - 8), (x + 1, y - 4), (x + 1, y + 9), (x + 15, y + 5)], CREAM)

    def film(c, x, y, col):
        c.rrect(x - 18, y - 13, x + 18, y + 13, 4, INK)
        for k in range(4):
            c.rect(x - 15 + k * 9, y - 11, x - 10 + k * 9, y - 7, WHITE)
            c.rect(x - 15 + k * 9, y + 7, x - 10 + k * 9, y + 11, WHITE)
        c.poly([(x - 5, y - 5), (x + 7, y), (x - 5, y + 5)], SUN)

    def ball(c, x, y, col):
        c.circle(x, y, 16, SUN)
        c.star(x, y, 10, 4.5, RED)

    door("video", PURPLE, "Stories", book)
    door("clips", RED, "Clips", film)
    door("games", GRASS, "Games", ball)

    more = Canvas(160, 160)
    lay = more.layer()
    lay.rrect(14, 14, 146, 146, 34, shade(PINK, 0.75))
    lay.rrect(14, 14, 146, 141, 34, PINK)
    for i, col in enumerate([SUN, TEAL, ORANGE, BLUE]):
        x = 48 + (i % 2) * 40
        y = 44 + (i // 2) * 40
        lay.rrect(x - 15, y - 15, x + 15, y + 15, 9, col)
    lay.text(80, 127, "More", 24, WHITE, outline=shade(PINK, 0.6), stroke=2)
    more.shadow_of(lay, 0, 5, 5, 110)
    icons.save_button(more, P(assets, "home/btn_moreapps.png"))

    par = Canvas(130, 130)
    lay = par.layer()
    lay.circle(65, 62, 54, shade(TEAL, 0.7))
    lay.circle(65, 59, 51, TEAL)
    icons.icon_lock(lay, 65, 48, 46)
    lay.text(65, 96, "Parents", 17, WHITE, outline=shade(TEAL, 0.55), stroke=2)
    par.shadow_of(lay, 0, 4, 4, 110)
    icons.save_button(par, P(assets, "home/btn_parents.png"))


# ---------------------------------------------------------------- gate and popup
def capcha(assets):
    save_png(Image.new("RGBA", (8, 8), (30, 16, 50, 175)), P(assets, "capcha/shade.png"))
    c = Canvas(720, 480)
    lay = c.layer()
    lay.rrect(10, 10, 710, 470, 40, TEAL)
    lay.rrect(22, 22, 698, 458, 30, CREAM)
    lay.circle(110, 84, 50, TEAL)
    icons.icon_lock(lay, 110, 86, 60)
    lay.text(390, 70, "For grown-ups", 44, shade(TEAL, 0.6))
    lay.text(390, 122, "Swipe across the screen in this order:", 24, INK, font=FONT_BOOK)
    lay.text(360, 420, "Children: tap to go back", 22, (120, 110, 150, 255), font=FONT_BOOK)
    c.shadow_of(lay, 0, 8, 8, 120)
    c.save(P(assets, "capcha/panel.png"))
    # the rules' own pictures are words only: parents.gate_rules


def popup(assets):
    save_png(Image.new("RGBA", (8, 8), (30, 16, 50, 120)), P(assets, "commons/popup/shade.png"))
    c = Canvas(660, 300)
    lay = c.layer()
    lay.rrect(10, 10, 650, 290, 44, ORANGE)
    lay.rrect(22, 22, 638, 278, 34, CREAM)
    for x, y in [(60, 60), (600, 250), (70, 250)]:
        lay.star(x, y, 16, 7, SUN)
    c.shadow_of(lay, 0, 8, 8, 120)
    c.save(P(assets, "commons/popup/box.png"))


# ---------------------------------------------------------------- grown-ups pages
def wrap(c, text, size, width, font=FONT_BOOK):
    words, lines, cur = text.split(), [], ""
    for w in words:
        t = (cur + " " + w).strip()
        if c.text_width(t, size, font) > width and cur:
            lines.append(cur)
            cur = w
        else:
            cur = t
    if cur:
        lines.append(cur)
    return lines


PAGE_W, PAGE_H = 760, 1800
# page y (from the top of the page picture) of the three buttons laid over it
PAGE_BUTTONS = {"website": 1480, "privacy": 1590, "credits": 1700}

PARENTS_TEXT = [
    ("Welcome to Trel", "Trel is a playful place for young children: animated stories, short clips and "
     "nine games in three parks - a music park, a colours park and a puppet park."
     " Everything is made for small hands and short attention spans."),
    ("Stories and clips", "Stories and clips are downloaded the first time your child plays them and are "
     "kept on this device, so they can be watched again without a connection. The app keeps its "
     "downloads within the space you choose in the settings (the gear button) and removes the "
     "oldest ones when it needs room."),
    ("Playing together", "Every game can be played with a finger or two. The music games play real notes, "
     "the colours park lets your child paint and draw, and the puppet park has a game for two "
     "players. Sit with your child now and then, and talk about what they made."),
    ("Grown-ups only", "Buttons that lead outside the app, and leaving the app itself, are protected by a "
     "small test: swipe across the screen in the order shown. Children who tap are sent back."),
]


def parents(assets):
    bg = Canvas(BG_W, BG_H)
    bg.vgradient(0, 0, BG_W, BG_H, (190, 235, 230), (240, 250, 235))
    bubble_cols = [SUN, PINK, TEAL, ORANGE, PURPLE]
    rnd = random.Random(11)
    for _ in range(26):
        col = rnd.choice(bubble_cols)
        bg.circle(OX + rnd.uniform(0, CORE_W), rnd.uniform(0, BG_H), rnd.uniform(12, 40), rgba(col, 70))
    rnd = random.Random(12)
    for x0, x1 in side_margins(OX, CORE_W, 40):
        for _ in range(3):
            col = rnd.choice(bubble_cols)
            bg.circle(rnd.uniform(x0, x1), rnd.uniform(0, BG_H), rnd.uniform(12, 40), rgba(col, 70))
    bg.save(P(assets, "for_parents/bg.png"), opaque=True)

    c = Canvas(PAGE_W, PAGE_H)
    lay = c.layer()
    lay.rrect(10, 10, PAGE_W - 10, PAGE_H - 10, 40, WHITE)
    lay.rrect(10, 10, PAGE_W - 10, 150, 40, TEAL)
    lay.rect(10, 110, PAGE_W - 10, 150, TEAL)
    icons.icon_lock(lay, 90, 80, 56)
    lay.text(PAGE_W / 2 + 30, 80, "For parents", 54, WHITE, outline=shade(TEAL, 0.6), stroke=2)
    y = 200
    for head, body in PARENTS_TEXT:
        lay.text(70, y, head, 34, shade(TEAL, 0.6), anchor="lm")
        y += 50
        for line in wrap(lay, body, 26, PAGE_W - 140):
            lay.text(70, y, line, 26, INK, font=FONT_BOOK, anchor="lm")
            y += 38
        y += 34
    assert y < PAGE_BUTTONS["website"] - 80, y
    lay.text(PAGE_W / 2, PAGE_BUTTONS["website"] - 80, "Find out more", 34, shade(TEAL, 0.6))
    # The version below it is the app's own label (ForParentsScene), read from the build.
    c.shadow_of(lay, 0, 6, 8, 80)
    c.save(P(assets, "for_parents/page.png"), colors=128)

    for name, color, label, icon in (("website", BLUE, "Our website", icons.icon_globe),
                                     ("privacy", PURPLE, "Privacy policy", icons.icon_shield),
                                     ("credits", ORANGE, "Credits", icons.icon_heart)):
        icons.save_button(icons.pill_button(440, 96, color, label, 32, icon),
                          P(assets, "for_parents/btn_%s.png" % name))


CREDITS = [
    ("title", "Trel"),
    ("gap", ""),
    ("head", "Made by"),
    ("line", "The Trel team"),
    ("gap", ""),
    ("head", "Stories and clips"),
    ("line", "The Moon Picnic"),
    ("line", "The Brave Little Boat"),
    ("line", "The Sleepy Dragon"),
    ("line", "The Rainbow Garden"),
    ("line", "The Lost Balloon"),
    ("line", "Snow Friends"),
    ("gap", ""),
    ("head", "Music and sounds"),
    ("line", "Synthesised note by note"),
    ("gap", ""),
    ("head", "Pictures"),
    ("line", "Drawn by our own little programs"),
    ("gap", ""),
    ("head", "Games"),
    ("line", "Keytar - Drum - Xylophone"),
    ("line", "Tuba - Accordion"),
    ("line", "Painting - Free drawing"),
    ("line", "Tic-tac-toe - Whack-a-puppet"),
    ("gap", ""),
    ("head", "Thank you"),
    ("line", "to every child who played"),
    ("line", "and every grown-up who helped"),
]


def credits(assets):
    bg = Canvas(BG_W, BG_H)
    bg.vgradient(0, 0, BG_W, BG_H, (40, 30, 90), (90, 60, 150))
    rnd = random.Random(4)
    for _ in range(70):
        bg.star(OX + rnd.uniform(0, CORE_W), rnd.uniform(0, BG_H), rnd.uniform(3, 8), 2, (255, 240, 160, 200))
    rnd = random.Random(5)
    for x0, x1 in side_margins(OX, CORE_W, 8):
        for _ in range(9):
            bg.star(rnd.uniform(x0, x1), rnd.uniform(0, BG_H), rnd.uniform(3, 8), 2, (255, 240, 160, 200))
    bg.save(P(assets, "credits/bg.png"), opaque=True)

    heights = {"title": 130, "gap": 40, "head": 64, "line": 46}
    h = sum(heights[k] for k, _ in CREDITS) + 40
    c = Canvas(700, h)
    lay = c.layer()
    y = 20
    for kind, text in CREDITS:
        if kind == "title":
            bubble_word(lay, 350, y + 60, "TREL", 96, [RED, SUN, GRASS, BLUE])
        elif kind == "head":
            lay.text(350, y + 34, text, 38, SUN)
        elif kind == "line":
            lay.text(350, y + 24, text, 30, WHITE, font=FONT_BOOK)
        y += heights[kind]
    c.img.alpha_composite(lay.img)
    c.save(P(assets, "credits/credits.png"), colors=128)


# ---------------------------------------------------------------- more apps
def moreapps(assets):
    bg = Canvas(BG_W, BG_H)
    bg.vgradient(0, 0, BG_W, BG_H, (255, 200, 120), (255, 150, 190))
    # slanting stripes on the same 120-unit grid as the middle part, from edge to edge
    for i in range(-(OX // 120) * 120 - 120, CORE_W + OX + 261, 120):
        bg.poly([(OX + i, 0), (OX + i + 60, 0), (OX + i - 200, BG_H), (OX + i - 260, BG_H)], (255, 255, 255, 40))
    bg.save(P(assets, "moreapps/bg.png"), opaque=True)

    c = Canvas(640, 420)
    lay = c.layer()
    lay.rrect(10, 10, 630, 410, 40, PURPLE)
    lay.rrect(22, 22, 618, 398, 30, (70, 40, 140, 255))
    rnd = random.Random(9)
    for _ in range(30):
        lay.circle(rnd.uniform(40, 600), rnd.uniform(40, 220), rnd.uniform(2, 5), rgba(rnd.choice([SUN, PINK, TEAL]), 220))
    bubble_word(lay, 320, 96, "TREL GALA", 72, [SUN, PINK, TEAL, ORANGE, GRASS, SUN, PINK, TEAL, ORANGE])
    lay.text(320, 176, "Dance, sing and dress up!", 30, WHITE)
    # three dancers on a stage
    lay.rrect(60, 330, 580, 380, 20, (250, 180, 60, 255))
    for k, col in enumerate([PINK, SKY, GRASS]):
        x = 190 + k * 130
        y = 272 + (12 if k == 1 else 0)
        lay.line([(x - 30, y - 10), (x - 46, y - 44)], shade(col, 0.8), 10)
        lay.line([(x + 30, y - 10), (x + 46, y - 44)], shade(col, 0.8), 10)
        lay.ellipse(x, y, 38, 44, col)
        face(lay, x, y - 12, 0.8)
        lay.line([(x - 14, y + 40), (x - 18, y + 60)], shade(col, 0.7), 9)
        lay.line([(x + 14, y + 40), (x + 18, y + 60)], shade(col, 0.7), 9)
    c.shadow_of(lay, 0, 8, 8, 110)
    c.save(P(assets, "moreapps/poster.png"), colors=160)

    # one store button per platform layout (moreApps<Platform>.xml)
    for platform, label in (("android", "Get it in the store"), ("linux", "See it in the store")):
        icons.save_button(icons.pill_button(440, 110, GRASS, label, 32, icons.icon_bag),
                          P(assets, "moreapps/btn_store_%s.png" % platform))


# ---------------------------------------------------------------- park selector
def game_icon(kind):
    def draw(c, cx, cy, r):
        s = r / 50
        if kind == "keytar":
            c.poly([(cx - 40 * s, cy + 10 * s), (cx + 30 * s, cy - 24 * s), (cx + 40 * s, cy - 8 * s),
                    (cx - 30 * s, cy + 26 * s)], WHITE)
            for k in range(6):
                x = cx - 28 * s + k * 10 * s
                c.line([(x, cy + 15 * s - k * 5 * s), (x + 3 * s, cy + 21 * s - k * 5 * s)], INK, 3 * s)
            c.circle(cx + 36 * s, cy - 18 * s, 6 * s, SUN)
        elif kind == "drum":
            c.ellipse(cx, cy + 6 * s, 34 * s, 26 * s, WHITE)
            c.ellipse(cx, cy - 8 * s, 34 * s, 12 * s, (255, 230, 200, 255))
            c.line([(cx - 30 * s, cy - 36 * s), (cx - 6 * s, cy - 12 * s)], SUN, 5 * s)
            c.line([(cx + 30 * s, cy - 36 * s), (cx + 6 * s, cy - 12 * s)], SUN, 5 * s)
        elif kind == "xylofon":
            cols = [RED, ORANGE, SUN, GRASS, BLUE]
            for k, col in enumerate(cols):
                x = cx - 28 * s + k * 14 * s
                hh = (30 - k * 4) * s
                c.rrect(x - 5 * s, cy - hh, x + 5 * s, cy + hh, 3 * s, col)
            c.line([(cx + 10 * s, cy - 30 * s), (cx + 34 * s, cy - 44 * s)], WHITE, 4 * s)
        elif kind == "tuba":
            music.tuba_icon(c, cx, cy, r)
        elif kind == "accordion":
            c.rrect(cx - 40 * s, cy - 22 * s, cx - 24 * s, cy + 22 * s, 4 * s, WHITE)
            c.rrect(cx + 24 * s, cy - 22 * s, cx + 40 * s, cy + 22 * s, 4 * s, WHITE)
            for k in range(5):
                x = cx - 20 * s + k * 10 * s
                c.poly([(x - 4 * s, cy - 20 * s), (x + 4 * s, cy - 24 * s), (x + 4 * s, cy + 24 * s),
                        (x - 4 * s, cy + 20 * s)], [PINK, SUN][k % 2])
        elif kind == "painting":
            c.ellipse(cx, cy, 38 * s, 30 * s, WHITE)
            for k, col in enumerate([RED, SUN, BLUE, GRASS]):
                a = math.radians(200 + k * 45)
                c.circle(cx + 22 * s * math.cos(a), cy + 16 * s * math.sin(a) + 4 * s, 7 * s, col)
            c.line([(cx + 4 * s, cy + 8 * s), (cx + 38 * s, cy - 34 * s)], (160, 100, 50, 255), 6 * s)
            c.circle(cx + 4 * s, cy + 8 * s, 6 * s, PINK)
        elif kind == "freedrawing":
            c.poly([(cx - 30 * s, cy + 30 * s), (cx - 22 * s, cy + 10 * s), (cx + 24 * s, cy - 36 * s),
                    (cx + 36 * s, cy - 24 * s), (cx - 10 * s, cy + 22 * s)], WHITE)
            c.poly([(cx - 30 * s, cy + 30 * s), (cx - 22 * s, cy + 10 * s), (cx - 10 * s, cy + 22 * s)], INK)
            pts = [(cx - 40 * s + i * 4 * s, cy + 38 * s + 5 * s * math.sin(i * 0.8)) for i in range(20)]
            c.line(pts, SUN, 4 * s)
        elif kind == "tictactoe":
            for k in (-1, 1):
                c.line([(cx + k * 12 * s, cy - 36 * s), (cx + k * 12 * s, cy + 36 * s)], WHITE, 5 * s)
                c.line([(cx - 36 * s, cy + k * 12 * s), (cx + 36 * s, cy + k * 12 * s)], WHITE, 5 * s)
            c.circle(cx - 24 * s, cy - 24 * s, 8 * s, None, SUN, 4 * s)
            c.line([(cx - 6 * s, cy - 6 * s), (cx + 6 * s, cy + 6 * s)], PINK, 4 * s)
            c.line([(cx - 6 * s, cy + 6 * s), (cx + 6 * s, cy - 6 * s)], PINK, 4 * s)
            c.circle(cx + 24 * s, cy + 24 * s, 8 * s, None, SUN, 4 * s)
        elif kind == "whack":
            c.ellipse(cx, cy + 26 * s, 36 * s, 12 * s, INK)
            c.ellipse(cx, cy + 2 * s, 20 * s, 24 * s, (255, 200, 150, 255))
            c.rect(cx - 20 * s, cy + 2 * s, cx + 20 * s, cy + 26 * s, (255, 200, 150, 255))
            c.ellipse(cx, cy + 26 * s, 36 * s, 10 * s, None, INK, 4 * s)
            face(c, cx, cy - 2 * s, 0.45 * s, eye_dx=9)
            c.line([(cx + 16 * s, cy - 36 * s), (cx + 40 * s, cy - 12 * s)], (160, 100, 50, 255), 5 * s)
            c.rrect(cx + 2 * s, cy - 48 * s, cx + 30 * s, cy - 30 * s, 5 * s, RED)
    return draw


GAMES = {"keytar": PINK, "drum": RED, "xylofon": ORANGE, "tuba": BLUE, "accordion": PURPLE,
         "painting": BLUE, "freedrawing": TEAL, "tictactoe": GRASS, "whack": ORANGE}


def worlds(assets):
    bg = Canvas(BG_W, BG_H)
    bg.vgradient(0, 0, BG_W, BG_H, (130, 210, 250), (210, 240, 255))
    for k in range(-6, 7):  # sun-ray stripes from the centre
        a0 = math.radians(-90 + k * 15)
        a1 = math.radians(-90 + k * 15 + 7)
        cx, cy = OX + CORE_W / 2, BG_H * 0.95
        bg.poly([(cx, cy), (cx + 2000 * math.cos(a0), cy + 2000 * math.sin(a0)),
                 (cx + 2000 * math.cos(a1), cy + 2000 * math.sin(a1))], (255, 255, 255, 45))
    for x, y, s in [(150, 140, 45), (1210, 170, 50), (420, 80, 30), (980, 70, 34)]:
        cloud(bg, OX + x, y, s)
    (l0, l1), (r0, r1) = side_margins(OX, CORE_W, CLOUD_REACH)
    cloud(bg, (l0 + l1) / 2, 250, 40)
    cloud(bg, (r0 + r1) / 2, 110, 42)
    hills(bg, CORE_W, BG_H, BG_H * 0.72, [(176, 222, 100, 255), (140, 200, 70, 255)], 6, OX)
    bg.save(P(assets, "worlds/bg.png"), opaque=True)

    rib = Canvas(560, 110)
    lay = rib.layer()
    lay.poly([(10, 30), (70, 30), (70, 96), (10, 96), (34, 63)], shade(RED, 0.7))
    lay.poly([(550, 30), (490, 30), (490, 96), (550, 96), (526, 63)], shade(RED, 0.7))
    lay.rrect(50, 12, 510, 88, 20, RED)
    lay.rrect(62, 20, 498, 44, 12, (255, 255, 255, 50))
    rib.shadow_of(lay, 0, 4, 4, 90)
    rib.save(P(assets, "worlds/ribbon.png"))

    for name, col in GAMES.items():
        icons.save_button(icons.round_button(120, col, game_icon(name), pad=8), P(assets, "worlds/btn_%s.png" % name))


# ---------------------------------------------------------------- stories and clips
def cinema_bg(top, bottom, curtain):
    bg = Canvas(BG_W, BG_H)
    bg.vgradient(0, 0, BG_W, BG_H, top, bottom)
    rnd = random.Random(8)
    for _ in range(50):
        bg.star(OX + rnd.uniform(300, CORE_W - 300), rnd.uniform(60, 420), rnd.uniform(3, 7), 1.6, (255, 250, 200, 160))
    bg.glow(BG_W / 2, BG_H * 0.47, 250, 170, (255, 255, 230, 90), 40)
    bg.rect(0, BG_H - 130, BG_W, BG_H, shade(curtain, 0.55))
    bg.rect(0, BG_H - 130, BG_W, BG_H - 118, (250, 200, 80, 255))
    curtains(bg, CORE_W, BG_H, curtain, (CORE_W - 1024) // 2 + 110, OX)
    return bg


def default_thumb(path, color, symbol):
    c = Canvas(300, 225)
    lay = c.layer()
    lay.rrect(4, 4, 296, 221, 24, WHITE)
    lay.rrect(14, 14, 286, 211, 16, color)
    lay.ellipse(150, 60, 120, 40, (255, 255, 255, 50))
    symbol(lay, 150, 112)
    c.shadow_of(lay, 0, 4, 4, 90)
    c.save(path)


def videos_and_clips(assets):
    cinema_bg((40, 40, 110), (90, 70, 160), (200, 40, 70, 255)).save(P(assets, "videos/bg.png"), opaque=True)
    cinema_bg((20, 110, 140), (60, 170, 170), (240, 120, 40, 255)).save(P(assets, "clips/bg.png"), opaque=True)

    def book_symbol(c, x, y):
        c.circle(x, y, 58, (255, 255, 255, 70))
        c.poly([(x - 46, y - 24), (x, y - 12), (x, y + 34), (x - 46, y + 22)], WHITE)
        c.poly([(x + 46, y - 24), (x, y - 12), (x, y + 34), (x + 46, y + 22)], CREAM)
        c.star(x, y - 50, 16, 7, SUN)

    def film_symbol(c, x, y):
        c.circle(x, y, 58, (255, 255, 255, 70))
        c.rrect(x - 50, y - 34, x + 50, y + 34, 8, INK)
        for k in range(6):
            c.rect(x - 44 + k * 16, y - 30, x - 36 + k * 16, y - 24, WHITE)
            c.rect(x - 44 + k * 16, y + 24, x - 36 + k * 16, y + 30, WHITE)
        c.poly([(x - 12, y - 14), (x + 18, y), (x - 12, y + 14)], SUN)

    default_thumb(P(assets, "videos/thumb.png"), PURPLE, book_symbol)
    default_thumb(P(assets, "clips/thumb.png"), ORANGE, film_symbol)

    for folder, col in (("videos", (255, 200, 60, 255)), ("clips", (255, 255, 255, 255))):
        plate = Canvas(640, 130)
        lay = plate.layer()
        lay.rrect(10, 10, 630, 120, 40, rgba(col, 235))
        lay.rrect(24, 20, 616, 50, 16, (255, 255, 255, 70))
        plate.shadow_of(lay, 0, 5, 5, 100)
        plate.save(P(assets, "%s/plate.png" % folder))


def generate(assets):
    icons.generate_common(assets)
    transition(assets)
    splash(assets)
    home(assets)
    capcha(assets)
    popup(assets)
    parents(assets)
    credits(assets)
    moreapps(assets)
    worlds(assets)
    videos_and_clips(assets)
