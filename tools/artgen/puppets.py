"""The puppet park: pictures, sounds and layouts of the "PARK_PUPPETS" bundle (tic-tac-toe and
whack-a-puppet, the celebration character's sheet and cheer) and the sparkle pictures of
assets/commons/particles that the games throw."""
import math
import os
import shutil

import numpy as np
from PIL import Image

import sounds
from characters import save_sheet
from drawlib import (BLUE, Canvas, GRASS, INK, ORANGE, PINK, PURPLE, RED, SUN, TEAL, WHITE,
                     darken_image, face, rgba, save_png, shade)
from scenery import curtains

BUNDLE = "PARK_PUPPETS"
BG_W, BG_H, OX = 1708, 768, 171  # full-screen backdrops, as the other screens have them

# Token 1 (left) is blue, token 2 (right) pink: the winning strokes and the board flashes. The
# left flash is a brighter sky blue, laid on thicker: a dull blue turns grey on the yellow board.
LEFT_BLUE = (60, 140, 240, 255)
RIGHT_PINK = (255, 95, 170, 255)
LEFT_FLASH = (0, 170, 255, 255)


def out(root, rel):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


# ---------------------------------------------------------------- sparkles (assets)
def particles(assets):
    for name, col in [("pink", (255, 105, 190)), ("green", (110, 225, 90)), ("yellow", (255, 220, 60))]:
        c = Canvas(32, 32)
        c.glow(16, 16, 12, 12, rgba(col, 150), 3)
        c.star(16, 16, 15, 6, rgba(col), points=4, rot=-90)
        c.circle(16, 16, 4, WHITE)
        c.save(out(assets, "commons/particles/particle_%s.png" % name))
    # partic02 is tinted by the emitters: a white star with a soft halo.
    c = Canvas(32, 32)
    c.glow(16, 16, 11, 11, (255, 255, 255, 140), 3)
    c.star(16, 16, 15, 6.5, WHITE, points=5)
    c.save(out(assets, "commons/particles/partic02.png"))


# ---------------------------------------------------------------- shared pieces
def stage_backdrop(top, bottom, floor):
    """A puppet theatre: a gradient wall, a wooden floor and red curtains, 1708 wide."""
    c = Canvas(BG_W, BG_H, ss=1)
    c.vgradient(0, 0, BG_W, BG_H, top, bottom)
    for k in range(0, BG_W, 90):  # soft wallpaper stars
        for r, y in enumerate(range(110, 560, 110)):
            x = k + (45 if r % 2 else 0)
            c.star(x, y, 10, 4, (255, 255, 255, 40))
    c.rect(0, BG_H - 120, BG_W, BG_H, floor)
    for x in range(0, BG_W, 120):
        c.line([(x, BG_H - 120), (x - 40, BG_H)], shade(floor, 0.8), 4)
    c.rect(0, BG_H - 126, BG_W, BG_H - 114, shade(floor, 0.7))
    curtains(c, BG_W - 2 * OX, BG_H, width=150, ox=OX)
    return c


def round_button(path, color, draw_icon, size=96):
    c = Canvas(size, size)
    lay = c.layer()
    lay.circle(size / 2, size / 2, size / 2 - 6, WHITE)
    lay.circle(size / 2, size / 2, size / 2 - 12, color)
    draw_icon(lay, size / 2, size / 2, size / 2 - 22)
    c.shadow_of(lay, 0, 4, 4, 90)
    img = c.final()
    save_png(img, path)
    save_png(darken_image(img), path.replace(".png", "_pressed.png"))


def icon_home(c, cx, cy, r):
    c.poly([(cx - r, cy), (cx, cy - r), (cx + r, cy)], WHITE)
    c.rect(cx - r * 0.65, cy - 2, cx + r * 0.65, cy + r * 0.8, WHITE)
    c.rect(cx - r * 0.2, cy + r * 0.2, cx + r * 0.2, cy + r * 0.8, RED)


def x_eye(c, x, y, r):
    c.line([(x - r, y - r), (x + r, y + r)], INK, 4)
    c.line([(x - r, y + r), (x + r, y - r)], INK, 4)


def eyes(c, cx, cy, dx, r, hit):
    for sx in (-1, 1):
        ex = cx + sx * dx
        if hit:
            x_eye(c, ex, cy, r * 0.8)
        else:
            c.ellipse(ex, cy, r * 0.8, r, INK)
            c.circle(ex + r * 0.3, cy - r * 0.4, r * 0.3, WHITE)


def mouth(c, cx, cy, w, hit):
    if hit:
        c.ellipse(cx, cy + 4, w * 0.45, w * 0.5, (150, 40, 60, 255))
        c.ellipse(cx, cy + 10, w * 0.3, w * 0.2, (255, 120, 140, 255))
    else:
        c.arc(cx, cy - 6, w, w * 0.7, 20, 160, INK, 4)


def cheeks(c, dx, dy, rx=9, ry=6):
    for sx in (-1, 1):
        c.ellipse(HX + sx * dx, HY + dy, rx, ry, (255, 140, 170, 200))


def dizzy_stars(c, cx, cy):
    for k, (dx, dy) in enumerate([(-52, -10), (0, -36), (52, -10)]):
        c.star(cx + dx, cy + dy, 13, 5.5, [SUN, (255, 255, 255, 255), SUN][k], outline=INK, width=2)


# ---------------------------------------------------------------- the nine whack puppets
PW, PH = 180, 260
HX, HY, HR = 90, 122, 58  # head centre and radius: ears, horns and stars fit above it


def body(c, color, collar):
    c.rrect(34, HY + 50, 146, PH + 30, 30, color, INK, 4)
    c.rrect(28, HY + 44, 152, HY + 68, 12, collar, INK, 3)


def frog(c, hit):
    g = (95, 200, 70, 255)
    body(c, shade(g, 0.8), SUN)
    c.ellipse(HX, HY + 8, 70, 52, g, INK, 4)
    for sx in (-1, 1):
        c.circle(HX + sx * 32, HY - 34, 24, g, INK, 4)
        c.circle(HX + sx * 32, HY - 34, 15, WHITE)
        if hit:
            x_eye(c, HX + sx * 32, HY - 34, 9)
        else:
            c.circle(HX + sx * 32, HY - 32, 9, INK)
            c.circle(HX + sx * 32 + 3, HY - 36, 3, WHITE)
    if hit:
        c.ellipse(HX, HY + 22, 20, 16, (150, 40, 60, 255))
    else:
        c.arc(HX, HY + 6, 44, 28, 15, 165, INK, 5)
    cheeks(c, 48, 18)


def cat(c, hit):
    o = (250, 150, 40, 255)
    body(c, shade(o, 0.8), (60, 180, 230, 255))
    for sx in (-1, 1):
        c.poly([(HX + sx * 18, HY - 50), (HX + sx * 56, HY - 74), (HX + sx * 54, HY - 20)], o, INK, 4)
        c.poly([(HX + sx * 26, HY - 48), (HX + sx * 50, HY - 62), (HX + sx * 48, HY - 32)], (255, 170, 200, 255))
    c.circle(HX, HY, HR, o, INK, 4)
    for sx in (-1, 1):  # stripes
        c.line([(HX + sx * 12, HY - 56), (HX + sx * 8, HY - 38)], shade(o, 0.7), 5)
    eyes(c, HX, HY - 8, 22, 10, hit)
    c.poly([(HX - 8, HY + 12), (HX + 8, HY + 12), (HX, HY + 21)], (255, 110, 150, 255))
    for sx in (-1, 1):
        for dy in (-4, 6):
            c.line([(HX + sx * 18, HY + 16), (HX + sx * 60, HY + 12 + dy * 1.5)], INK, 2)
    mouth(c, HX, HY + 32, 14, hit)


def bear(c, hit):
    b = (160, 100, 60, 255)
    body(c, shade(b, 0.8), RED)
    for sx in (-1, 1):
        c.circle(HX + sx * 44, HY - 44, 22, b, INK, 4)
        c.circle(HX + sx * 44, HY - 44, 11, (240, 190, 150, 255))
    c.circle(HX, HY, HR, b, INK, 4)
    c.ellipse(HX, HY + 22, 30, 22, (240, 200, 160, 255))
    eyes(c, HX, HY - 10, 22, 9, hit)
    c.ellipse(HX, HY + 12, 11, 8, INK)
    mouth(c, HX, HY + 34, 12, hit)


def bunny(c, hit):
    w = (250, 250, 255, 255)
    body(c, (120, 200, 240, 255), SUN)
    for sx in (-1, 1):
        c.ellipse(HX + sx * 24, HY - 70, 16, 46, w, INK, 4)
        c.ellipse(HX + sx * 24, HY - 68, 8, 34, (255, 160, 200, 255))
    c.circle(HX, HY, HR, w, INK, 4)
    eyes(c, HX, HY - 8, 22, 10, hit)
    c.ellipse(HX, HY + 12, 9, 6, (255, 110, 150, 255))
    if not hit:
        c.rrect(HX - 9, HY + 24, HX + 9, HY + 40, 3, WHITE, INK, 2)
        c.line([(HX, HY + 24), (HX, HY + 40)], INK, 2)
    mouth(c, HX, HY + 26, 14, hit)
    cheeks(c, 38, 14)


def owl(c, hit):
    p = (140, 90, 210, 255)
    body(c, shade(p, 0.8), (255, 200, 60, 255))
    for sx in (-1, 1):
        c.poly([(HX + sx * 20, HY - 52), (HX + sx * 58, HY - 78), (HX + sx * 52, HY - 30)], p, INK, 4)
    c.circle(HX, HY, HR, p, INK, 4)
    c.ellipse(HX, HY + 30, 32, 22, (200, 170, 240, 255))
    for sx in (-1, 1):
        c.circle(HX + sx * 24, HY - 8, 22, WHITE, INK, 3)
        if hit:
            x_eye(c, HX + sx * 24, HY - 8, 10)
        else:
            c.circle(HX + sx * 24, HY - 6, 11, INK)
            c.circle(HX + sx * 24 + 4, HY - 10, 4, WHITE)
    c.poly([(HX - 10, HY + 12), (HX + 10, HY + 12), (HX, HY + 30 + (8 if hit else 0))], ORANGE, INK, 2)


def pig(c, hit):
    p = (255, 160, 185, 255)
    body(c, (90, 200, 120, 255), WHITE)
    for sx in (-1, 1):
        c.poly([(HX + sx * 22, HY - 50), (HX + sx * 58, HY - 60), (HX + sx * 46, HY - 22)], shade(p, 0.85), INK, 4)
    c.circle(HX, HY, HR, p, INK, 4)
    eyes(c, HX, HY - 16, 24, 9, hit)
    c.ellipse(HX, HY + 12, 24, 17, (255, 120, 155, 255), INK, 3)
    for sx in (-1, 1):
        c.ellipse(HX + sx * 8, HY + 12, 4, 6, (150, 50, 80, 255))
    mouth(c, HX, HY + 38, 12, hit)


def lion(c, hit):
    y = (255, 205, 60, 255)
    mane = (235, 120, 30, 255)
    body(c, shade(y, 0.85), RED)
    for k in range(14):
        a = 2 * math.pi * k / 14
        c.circle(HX + 62 * math.cos(a), HY + 62 * math.sin(a), 22, mane, INK, 3)
    c.circle(HX, HY, HR - 4, y, INK, 4)
    for sx in (-1, 1):
        c.circle(HX + sx * 38, HY - 40, 12, y, INK, 3)
    eyes(c, HX, HY - 10, 20, 9, hit)
    c.poly([(HX - 10, HY + 8), (HX + 10, HY + 8), (HX, HY + 20)], (120, 60, 40, 255))
    mouth(c, HX, HY + 32, 14, hit)


def monster(c, hit):
    b = (40, 170, 230, 255)
    body(c, shade(b, 0.8), (250, 120, 190, 255))
    for sx in (-1, 1):
        c.poly([(HX + sx * 22, HY - 46), (HX + sx * 40, HY - 88), (HX + sx * 46, HY - 38)], SUN, INK, 3)
    c.circle(HX, HY, HR, b, INK, 4)
    for dx, dy in [(-34, 24), (30, 30), (-10, 40), (36, -2)]:
        c.circle(HX + dx, HY + dy, 5, shade(b, 0.8))
    c.circle(HX, HY - 12, 26, WHITE, INK, 3)
    if hit:
        x_eye(c, HX, HY - 12, 12)
    else:
        c.circle(HX, HY - 10, 13, (60, 160, 60, 255))
        c.circle(HX, HY - 10, 7, INK)
        c.circle(HX + 4, HY - 14, 3, WHITE)
    if hit:
        c.ellipse(HX, HY + 32, 14, 12, (150, 40, 60, 255))
    else:
        c.arc(HX, HY + 22, 26, 16, 10, 170, INK, 4)
        for dx in (-10, 10):
            c.poly([(HX + dx - 5, HY + 34), (HX + dx + 5, HY + 34), (HX + dx, HY + 44)], WHITE)


def elephant(c, hit):
    g = (150, 165, 190, 255)
    body(c, (250, 200, 60, 255), (120, 90, 200, 255))
    for sx in (-1, 1):
        c.ellipse(HX + sx * 56, HY - 4, 30, 40, g, INK, 4)
        c.ellipse(HX + sx * 56, HY - 4, 18, 27, (240, 180, 200, 255))
    c.circle(HX, HY, HR - 6, g, INK, 4)
    eyes(c, HX, HY - 16, 20, 8, hit)
    c.line([(HX, HY + 2), (HX + 2, HY + 34), (HX + 16, HY + 46)], INK, 20)
    c.line([(HX, HY + 2), (HX + 2, HY + 34), (HX + 16, HY + 46)], g, 13)
    if hit:
        c.ellipse(HX - 26, HY + 30, 7, 8, (150, 40, 60, 255))
    else:
        c.arc(HX - 26, HY + 22, 10, 8, 20, 160, INK, 3)
    cheeks(c, 30, 8, 7, 5)


# Wave 0 shows kinds 0–2, wave 1 kinds 3–5, wave 2 kinds 6–8.
PUPPETS = [frog, cat, bear, bunny, owl, pig, lion, monster, elephant]


def puppet_pictures(root):
    for k, draw in enumerate(PUPPETS):
        base = "whackAPuppet/puppet%d" % k
        looks = []
        for hit in (False, True):
            c = Canvas(PW, PH)
            lay = c.layer()
            draw(lay, hit)
            if hit:
                dizzy_stars(lay, HX, HY - HR - 8)
            c.shadow_of(lay, 0, 4, 3, 80)
            looks.append(c.final())
        save_png(looks[0], out(root, base + "_1.png"))
        save_png(looks[1], out(root, base + "_2.png"))
        # The item under the two looks: the same size, a faint glow that marks where to touch.
        c = Canvas(PW, PH)
        c.glow(PW / 2, PH / 2, PW * 0.42, PH * 0.45, (255, 255, 255, 50), 12)
        c.save(out(root, base + ".png"))


# ---------------------------------------------------------------- whack-a-puppet stage
def whack_pictures(root):
    bg = stage_backdrop((255, 200, 120), (255, 150, 90), (170, 100, 50, 255))
    bg.save(out(root, "whackAPuppet/bg.png"), opaque=True)

    c = Canvas(220, 70)
    c.ellipse(110, 35, 104, 30, (60, 30, 40, 255))
    c.ellipse(110, 40, 92, 22, (30, 15, 25, 255))
    c.save(out(root, "whackAPuppet/hole_back.png"))

    # The front of a hole: a little striped booth counter the puppet rises from behind.
    c = Canvas(250, 170)
    lay = c.layer()
    lay.rrect(8, 16, 242, 166, 22, (250, 90, 80, 255), INK, 5)
    for x in range(30, 240, 44):
        lay.rect(x, 40, x + 20, 160, (255, 200, 80, 255))
    lay.rrect(8, 16, 242, 166, 22, None, INK, 5)
    lay.rrect(0, 4, 250, 46, 16, (120, 80, 200, 255), INK, 5)
    lay.star(125, 104, 26, 11, WHITE, outline=INK, width=3)
    c.shadow_of(lay, 0, 5, 4, 90)
    c.save(out(root, "whackAPuppet/hole_front.png"))

    # One ray of the celebration fan: narrow at its foot (the bottom centre), wide far out.
    c = Canvas(180, 760)
    c.poly([(86, 760), (94, 760), (180, 0), (0, 0)], (255, 250, 200, 150))
    c.poly([(88, 760), (92, 760), (130, 0), (50, 0)], (255, 255, 235, 150))
    c.save(out(root, "whackAPuppet/ray.png"))

    for name, fill, edge in [("heart", (255, 60, 110, 255), INK), ("heartbg", (255, 230, 120, 255), None),
                             ("heart_slot", (255, 255, 255, 120), INK)]:
        c = Canvas(96, 96)
        lay = c.layer()
        if name == "heartbg":
            lay.glow(48, 50, 40, 40, fill, 6)
            lay.heart(48, 50, 84, fill)
        else:
            lay.heart(48, 50, 80, edge)
            lay.heart(48, 50, 68, fill)
            if name == "heart":
                lay.ellipse(34, 36, 9, 6, (255, 255, 255, 160))
        if name == "heartbg":
            c.paste(lay, 0, 0)
        else:
            c.shadow_of(lay, 0, 3, 3, 70)
        c.save(out(root, "whackAPuppet/%s.png" % name))


# ---------------------------------------------------------------- tic-tac-toe
CELL = 140
CHIP = 112


def chip_shape(c, design, cx, cy, r, col):
    if design == 0:  # a star
        c.star(cx, cy, r, r * 0.48, col, outline=INK, width=4)
    elif design == 1:  # a heart
        c.heart(cx, cy + 4, r * 2.05, INK)
        c.heart(cx, cy + 4, r * 1.8, col)
    elif design == 2:  # a flower
        for k in range(6):
            a = 2 * math.pi * k / 6
            c.circle(cx + r * 0.55 * math.cos(a), cy + r * 0.55 * math.sin(a), r * 0.45, col, INK, 4)
        c.circle(cx, cy, r * 0.4, SUN, INK, 4)
    else:  # a moon with a smile
        c.circle(cx, cy, r * 0.92, col, INK, 4)
        face(c, cx, cy - r * 0.12, r / 60, eye_dx=r * 0.28)


CHIP_COLOURS = [(255, 200, 40, 255), (255, 80, 120, 255), (80, 200, 90, 255), (90, 170, 255, 255)]


def chip(design, lit, size=CHIP):
    c = Canvas(size, size)
    lay = c.layer()
    col = CHIP_COLOURS[design] if lit else shade(CHIP_COLOURS[design], 1.4)
    chip_shape(lay, design, size / 2, size / 2, size * 0.42, col)
    if lit:
        lay.ellipse(size * 0.38, size * 0.3, size * 0.1, size * 0.06, (255, 255, 255, 170))
    c.shadow_of(lay, 0, 3, 3, 90 if lit else 40)
    img = c.final()
    if not lit:
        r, g, b, a = img.split()
        img = Image.merge("RGBA", (r, g, b, a.point(lambda v: v * 190 // 255)))
    return img


def indicator(design, lit):
    s = 110
    c = Canvas(s, s)
    lay = c.layer()
    ring = (255, 240, 150, 255) if lit else (200, 200, 215, 255)
    lay.circle(s / 2, s / 2, s / 2 - 4, ring, INK, 4)
    lay.circle(s / 2, s / 2, s / 2 - 16, WHITE if lit else (235, 235, 240, 255))
    c.shadow_of(lay, 0, 3, 3, 80)
    c.paste(chip(design, lit, 86), 12, 12)
    return c


def hand_puppet(c, cx, cy, color, hat, hit=False):
    """A big friendly glove puppet: sleeve, arms, round head, a hat."""
    c.rrect(cx - 70, cy + 40, cx + 70, cy + 190, 40, color, INK, 5)
    c.rrect(cx - 78, cy + 40, cx + 78, cy + 70, 16, shade(color, 1.35), INK, 4)
    for sx in (-1, 1):
        c.ellipse(cx + sx * 88, cy + 70, 24, 20, (255, 210, 175, 255), INK, 4)
    c.circle(cx, cy - 20, 72, (255, 215, 180, 255), INK, 5)
    c.ellipse(cx, cy - 84, 86, 26, hat, INK, 4)
    c.rrect(cx - 50, cy - 150, cx + 50, cy - 84, 20, hat, INK, 4)
    c.rect(cx - 48, cy - 104, cx + 48, cy - 92, SUN)
    face(c, cx, cy - 24, 1.9, eye_dx=15)
    c.circle(cx, cy - 8, 10, (245, 110, 90, 255))


def tictactoe_pictures(root):
    bg = stage_backdrop((120, 200, 250), (180, 230, 255), (150, 95, 60, 255))
    bg.save(out(root, "tictactoe/bg.png"), opaque=True)

    size = 3 * CELL + 40  # the squares are CELL apart
    c = Canvas(size, size)
    lay = c.layer()
    lay.rrect(6, 6, size - 6, size - 6, 44, (255, 248, 225, 255), INK, 6)
    lay.rrect(22, 22, size - 22, size - 22, 30, (255, 228, 160, 255))
    for k in (1, 2):
        p = 20 + k * CELL
        lay.line([(p, 40), (p, size - 40)], (190, 120, 200, 255), 11)
        lay.line([(40, p), (size - 40, p)], (190, 120, 200, 255), 11)
    c.shadow_of(lay, 0, 8, 8, 100)
    c.save(out(root, "tictactoe/board.png"))
    for name, col, alpha in [("board_left", LEFT_FLASH, 150), ("board_right", RIGHT_PINK, 90)]:
        c = Canvas(size, size)
        c.rrect(6, 6, size - 6, size - 6, 44, rgba(col, alpha))
        c.rrect(6, 6, size - 6, size - 6, 44, None, rgba(col), 14)
        c.save(out(root, "tictactoe/%s.png" % name))

    for name, alpha in [("square", 0), ("square_pressed", 70)]:
        c = Canvas(CELL - 10, CELL - 10)
        c.rrect(4, 4, CELL - 14, CELL - 14, 22, (255, 255, 255, max(alpha, 1)))
        c.save(out(root, "tictactoe/%s.png" % name))

    for d in range(4):
        save_png(chip(d, True), out(root, "tictactoe/chip_0%d.png" % d))
        save_png(chip(d, False), out(root, "tictactoe/chip_0%d_off.png" % d))
        indicator(d, True).save(out(root, "tictactoe/indicator_0%d.png" % d))
        indicator(d, False).save(out(root, "tictactoe/indicator_0%d_off.png" % d))

    for name, col in [("blue", LEFT_BLUE), ("pink", RIGHT_PINK)]:
        c = Canvas(440, 44)
        c.rrect(2, 2, 438, 42, 20, WHITE)
        c.rrect(8, 8, 432, 36, 14, col)
        c.rrect(20, 11, 420, 18, 4, (255, 255, 255, 110))
        c.save(out(root, "tictactoe/line_%s.png" % name))

    for name, col, hat in [("puppet_left", BLUE, (255, 200, 40, 255)), ("puppet_right", PINK, TEAL)]:
        c = Canvas(260, 360)
        lay = c.layer()
        hand_puppet(lay, 130, 170, col, hat)
        c.shadow_of(lay, 0, 6, 5, 90)
        img = c.final()
        save_png(img.resize((img.width * 4 // 5, img.height * 4 // 5), Image.LANCZOS),
                 out(root, "tictactoe/%s.png" % name))

    for name, lit in [("lamp_on", True), ("lamp_off", False)]:
        c = Canvas(56, 56)
        if lit:
            c.glow(28, 28, 22, 22, (255, 240, 120, 200), 6)
        c.star(28, 28, 24, 10, SUN if lit else (190, 190, 205, 255), outline=INK, width=3)
        c.save(out(root, "tictactoe/%s.png" % name))


# ---------------------------------------------------------------- celebration character
FRAME = 160  # the sheet has the home characters' 12 frames


def trel(c, k):
    """The park's cheering sun: it jumps, throws its arms up and shouts."""
    ph = 2 * math.pi * k / 12
    jump = -16 * abs(math.sin(ph))
    cx, cy = 80, 92 + jump
    arm = 0.6 + 0.5 * abs(math.sin(ph))
    for sx in (-1, 1):
        hx, hy = cx + sx * (44 + 18 * arm), cy - 20 - 34 * arm
        c.line([(cx + sx * 30, cy + 4), (hx, hy)], ORANGE, 10)
        c.circle(hx, hy, 9, SUN, INK, 3)
    for i in range(10):
        a = 2 * math.pi * i / 10 + ph / 4
        c.poly([(cx + 44 * math.cos(a - 0.2), cy + 44 * math.sin(a - 0.2)),
                (cx + 60 * math.cos(a), cy + 60 * math.sin(a)),
                (cx + 44 * math.cos(a + 0.2), cy + 44 * math.sin(a + 0.2))], ORANGE)
    c.circle(cx, cy, 44, SUN, INK, 4)
    face(c, cx, cy - 8, 1.2, mouth="open" if k % 4 < 2 else "smile", eye_dx=14)
    for sx in (-1, 1):
        c.line([(cx + sx * 14, cy + 42), (cx + sx * 18, cy + 62 - jump * 0.4)], INK, 6)
    for i in range(3):
        a = ph + i * 2.1
        c.star(cx + 66 * math.cos(a), 30 + 20 * math.sin(a), 8, 3.5, [PINK, TEAL, PURPLE][i])


def celebration(root):
    os.makedirs(os.path.join(root, "commons/anims"), exist_ok=True)
    save_sheet(trel, os.path.join(root, "commons/anims/festejo.png"), os.path.join(root, "commons/anims/trel.png"),
               "claro_q_si_", frame=FRAME)


# ---------------------------------------------------------------- sounds
def whack_sound():
    """A soft cartoon bonk: a falling woody tone with a little squeak on top."""
    x = sounds.t(0.35)
    f = 520 * np.exp(-x / 0.08) + 160
    tone = np.sin(2 * np.pi * np.cumsum(f) / sounds.RATE) * sounds.env(len(x), 0.002, 0.09, 0, 0.03)
    knock = sounds.rng.standard_normal(len(x)) * np.exp(-x / 0.012) * 0.5
    tr = sounds.Track(0.5, 0)
    tr.add(0, tone + knock)
    tr.add(0.05, sounds.marimba(sounds.midi(sounds.m("G6")), 0.25, 0.4))
    return sounds.fade_edges(sounds.normalise(tr.once(), 0.75))


def cheer_sound():
    """The celebration's cheer: a bright rising fanfare with a sung 'yay' of two voices."""
    tr = sounds.Track(1.6, 0)
    for i, n in enumerate(["C5", "E5", "G5", "C6"]):
        tr.add(i * 0.09, sounds.bell(sounds.midi(sounds.m(n)), 0.8, 0.6))
    x = sounds.t(0.9)
    for n, vel in [("E5", 0.5), ("C6", 0.4)]:
        f = sounds.midi(sounds.m(n)) * (1 + 0.03 * np.sin(2 * np.pi * 6 * x))  # a little vibrato
        ph = 2 * np.pi * np.cumsum(f) / sounds.RATE
        voice = sum(np.sin(h * ph) / h for h in range(1, 6)) * sounds.env(len(x), 0.05, 0.5, 0.4, 0.2)
        tr.add(0.4, vel * voice)
    for k in range(6):  # claps
        clap = sounds.rng.standard_normal(int(0.05 * sounds.RATE)) * np.exp(-np.arange(int(0.05 * sounds.RATE)) / 300)
        tr.add(0.45 + k * 0.16, 0.35 * clap)
    return sounds.fade_edges(sounds.normalise(tr.once(), 0.8), 20)


def draw_sound():
    """A draw: each player's little rising run, answered together on one happy chord."""
    tr = sounds.Track(1.4, 0)
    for i, n in enumerate(["C5", "E5", "G5"]):  # the left player, on the marimba
        tr.add(i * 0.1, sounds.marimba(sounds.midi(sounds.m(n)), 0.4, 0.8))
    for i, n in enumerate(["E5", "G5", "B5"]):  # the right player, on the bell, in between
        tr.add(0.05 + i * 0.1, sounds.bell(sounds.midi(sounds.m(n)), 0.4, 0.5))
    for n in ["C5", "E5", "G5", "C6"]:
        tr.add(0.4, sounds.marimba(sounds.midi(sounds.m(n)), 0.9, 0.5))
        tr.add(0.4, sounds.bell(sounds.midi(sounds.m(n)), 0.9, 0.35))
    return sounds.fade_edges(sounds.normalise(tr.once(), 0.7), 10)


# ---------------------------------------------------------------- entry
def generate(assets, content):
    root = os.path.join(content, BUNDLE)
    particles(assets)
    # The layouts of the bundle name their pictures inside the bundle: the exit button too.
    for rel in ("commons/btn_home.png", "commons/btn_home_pressed.png"):
        shutil.copyfile(os.path.join(assets, rel), out(root, rel))
    tictactoe_pictures(root)
    whack_pictures(root)
    puppet_pictures(root)
    celebration(root)
    sounds.write_wav(out(root, "whackAPuppet/whack.wav"), whack_sound())
    sounds.write_wav(out(root, "tictactoe/draw.wav"), draw_sound())
    sounds.write_mp3(out(root, "commons/claroquesi.mp3"), cheer_sound())
