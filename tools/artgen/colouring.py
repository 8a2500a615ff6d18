"""The colours park bundle (content/PARK_COLORS): the painting and free drawing layouts with
their configuration, six line-art pages to colour, twelve paint cans, the palette shelf, the
buttons, the fill sounds and the park's music.

Pages are drawn at the design size (1 unit = 1 pixel on a 1024 x 768 screen) with thick,
anti-aliased dark lines on a transparent ground, so that on the white paper every area a
child may tap is closed. Links join areas that one line splits but that belong together (the
two wings of the butterfly, the car's body on both sides of its door): a fill that reaches one
end of a link continues at the other. They are written in design units from the screen's
centre, y up, on even numbers (the grid of the two-pixel fill step)."""
import math
import os

import numpy as np

import sounds
from drawlib import BLUE, Canvas, INK, ORANGE, PINK, RED, WHITE, darken_image, save_png, shade
from icons import icon_arrow, round_button, save_button

BUNDLE = "PARK_COLORS"
PAGE_W, PAGE_H = 860, 580
PAGE_Y = 40  # the page's centre above the screen's centre
LINE = 7
LINE_COLOUR = (40, 34, 60, 255)
PAINTS = ["ff3b30", "ff9500", "ffd60a", "8bd42a", "1fa64a", "00c7be",
          "32ade6", "2f5fe0", "8e44d6", "ff5fa2", "a0522d", "3c3c46"]
CAN_W, CAN_H = 90, 96
ROW_Y = -329  # the palette row: 55 units above the bottom of the screen
TRACE_RADIUS = 12


def page():
    return Canvas(PAGE_W, PAGE_H)


def design(px, py):
    """A page pixel (y down) as a link point: design units from the screen centre, y up."""
    x = int(round(px - PAGE_W / 2))
    y = int(round(PAGE_H / 2 - py + PAGE_Y))
    return x - x % 2, y - y % 2


def o(c, cx, cy, rx, ry):
    c.ellipse(cx, cy, rx, ry, None, LINE_COLOUR, LINE)


def poly(c, pts):
    c.poly(pts, None, LINE_COLOUR, LINE)


def line(c, pts, width=LINE):
    c.line(pts, LINE_COLOUR, width)


def dot(c, cx, cy, r):
    c.circle(cx, cy, r, LINE_COLOUR)


# ---------------------------------------------------------------- pages
def cat():
    c = page()
    o(c, 430, 420, 170, 125)  # body
    poly(c, [(595, 430), (700, 380), (760, 300), (790, 320), (735, 410), (610, 470)])  # tail
    for sx in (-1, 1):  # ears
        poly(c, [(430 + sx * 60, 130), (430 + sx * 130, 70), (430 + sx * 125, 175)])
        poly(c, [(430 + sx * 78, 138), (430 + sx * 118, 100), (430 + sx * 114, 160)])
    o(c, 430, 210, 135, 110)  # head
    for sx in (-1, 1):
        o(c, 430 + sx * 50, 195, 26, 30)  # eyes
        dot(c, 430 + sx * 50, 202, 11)
        for dy in (-12, 8):  # whiskers
            line(c, [(430 + sx * 70, 250 + dy), (430 + sx * 160, 238 + dy * 2)], 4)
    poly(c, [(412, 238), (448, 238), (430, 258)])  # nose
    c.arc(412, 262, 18, 14, 20, 160, LINE_COLOUR, 4)
    c.arc(448, 262, 18, 14, 20, 160, LINE_COLOUR, 4)
    for sx in (-1, 1):  # paws
        o(c, 430 + sx * 80, 535, 48, 28)
    o(c, 430, 430, 75, 60)  # tummy
    return c, []


def house():
    c = page()
    poly(c, [(250, 270), (610, 270), (610, 545), (250, 545)])  # wall
    poly(c, [(215, 280), (430, 95), (645, 280)])  # roof
    poly(c, [(530, 175), (530, 95), (580, 95), (580, 218)])  # chimney
    poly(c, [(395, 395), (465, 395), (465, 545), (395, 545)])  # door
    dot(c, 452, 472, 7)
    for x0 in (285, 505):  # windows with four panes
        poly(c, [(x0, 320), (x0 + 75, 320), (x0 + 75, 390), (x0, 390)])
        line(c, [(x0 + 37, 320), (x0 + 37, 390)], 5)
        line(c, [(x0, 355), (x0 + 75, 355)], 5)
    o(c, 430, 200, 32, 32)  # round attic window
    o(c, 745, 105, 55, 55)  # sun
    for i in range(10):
        a = math.radians(i * 36 + 10)
        line(c, [(745 + 72 * math.cos(a), 105 + 72 * math.sin(a)),
                 (745 + 98 * math.cos(a), 105 + 98 * math.sin(a))], 6)
    for cx, cy, r in ((120, 130, 38), (165, 110, 48), (215, 132, 36)):  # cloud
        o(c, cx, cy, r * 1.1, r)
    line(c, [(20, 548), (840, 548)])  # ground
    for x in (90, 160, 700, 770):  # tulips
        line(c, [(x, 548), (x, 480)], 5)
        poly(c, [(x - 22, 445), (x - 11, 470), (x, 448), (x + 11, 470), (x + 22, 445), (x + 18, 485),
                 (x - 18, 485)])
    return c, []


def car():
    c = page()
    body = [(110, 300), (255, 300), (320, 190), (560, 190), (650, 300), (760, 310), (780, 420),
            (90, 420)]
    poly(c, body)
    poly(c, [(285, 295), (335, 215), (430, 215), (430, 295)])  # windows
    poly(c, [(450, 295), (450, 215), (545, 215), (615, 295)])
    line(c, [(440, 192), (440, 418)], 6)  # the door's edge splits the body
    line(c, [(455, 330), (500, 330)], 6)  # handle
    for cx in (235, 640):  # wheels
        c.circle(cx, 430, 72, WHITE)
        o(c, cx, 430, 72, 72)
        o(c, cx, 430, 30, 30)
    o(c, 745, 345, 18, 16)  # headlight
    o(c, 112, 335, 12, 14)  # tail light
    line(c, [(20, 510), (840, 510)])  # road
    for x in (80, 300, 520, 740):
        line(c, [(x, 545), (x + 80, 545)], 6)
    # left and right of the door line belong to one body: both ends on the body's paper, clear
    # of the wheels, the lights, the windows and the handle
    return c, [design(170, 350) + design(600, 350)]


def flower():
    c = page()
    cx, cy = 430, 200
    for i in range(8):
        a = math.radians(i * 45)
        px, py = cx + 92 * math.cos(a), cy + 92 * math.sin(a)
        pts = []
        for k in range(48):
            t = k / 48 * 2 * math.pi
            ex, ey = 58 * math.cos(t), 34 * math.sin(t)
            pts.append((px + ex * math.cos(a) - ey * math.sin(a), py + ex * math.sin(a) + ey * math.cos(a)))
        poly(c, pts)
    c.circle(cx, cy, 56, WHITE)
    o(c, cx, cy, 56, 56)  # centre
    for sx in (-1, 1):
        dot(c, cx + sx * 18, cy - 8, 7)
    c.arc(cx, cy + 8, 22, 16, 20, 160, LINE_COLOUR, 5)
    poly(c, [(418, 300), (442, 300), (442, 430), (418, 430)])  # stem
    poly(c, [(418, 370), (360, 330), (300, 350), (350, 390)])  # leaves
    poly(c, [(442, 350), (500, 310), (560, 330), (510, 372)])
    poly(c, [(330, 430), (530, 430), (500, 560), (360, 560)])  # pot
    line(c, [(322, 470), (538, 470)], 6)
    for (bx, by) in ((150, 120), (700, 380)):  # ladybirds
        o(c, bx, by, 40, 32)
        line(c, [(bx, by - 32), (bx, by + 32)], 5)
        o(c, bx, by - 42, 16, 14)
    return c, []


def fish():
    c = page()
    poly(c, [(600, 300), (760, 190), (730, 300), (760, 410)])  # tail
    o(c, 400, 300, 230, 140)  # body
    poly(c, [(330, 170), (420, 90), (500, 172)])  # top fin
    for x in (440, 520):  # stripes from edge to edge: three parts of the body to colour
        pts = []
        for k in range(17):
            t = -1 + k / 8
            px = x - 28 * (1 - t * t)
            half = 140 * math.sqrt(max(0.0, 1 - ((px - 400) / 230) ** 2))
            pts.append((px, 300 + t * (half + 4)))
        line(c, pts)
    o(c, 250, 270, 34, 34)  # eye
    dot(c, 258, 272, 14)
    c.arc(205, 330, 30, 20, 10, 120, LINE_COLOUR, 5)  # smile
    poly(c, [(380, 330), (450, 380), (380, 400)])  # side fin
    for bx, by, r in ((120, 120, 26), (150, 60, 16), (90, 40, 12), (640, 500, 22), (700, 470, 14)):
        o(c, bx, by, r, r)  # bubbles
    line(c, [(20, 545), (200, 520), (420, 548), (640, 522), (840, 545)])  # sand
    for x in (90, 812):  # seaweed
        poly(c, [(x, 545), (x - 24, 470), (x + 4, 400), (x - 12, 340), (x + 14, 340), (x + 30, 400),
                 (x + 6, 470), (x + 24, 532)])
    return c, []


def butterfly():
    c = page()
    cx = 430
    wings = []
    for sx in (-1, 1):
        up = [(cx + sx * 20, 250), (cx + sx * 120, 90), (cx + sx * 300, 70), (cx + sx * 340, 170),
              (cx + sx * 260, 300), (cx + sx * 20, 300)]
        low = [(cx + sx * 20, 310), (cx + sx * 230, 330), (cx + sx * 290, 440), (cx + sx * 200, 530),
               (cx + sx * 90, 500), (cx + sx * 20, 380)]
        poly(c, up)
        poly(c, low)
        o(c, cx + sx * 215, 175, 45, 45)  # spots
        o(c, cx + sx * 180, 430, 36, 36)
        wings.append(((cx + sx * 110, 240), (cx + sx * 110, 360)))
    c.ellipse(cx, 320, 32, 160, WHITE)
    o(c, cx, 320, 32, 160)  # body
    o(c, cx, 145, 40, 38)  # head
    for sx in (-1, 1):
        dot(c, cx + sx * 15, 140, 6)
        line(c, [(cx + sx * 20, 110), (cx + sx * 60, 40)], 5)
        o(c, cx + sx * 62, 36, 14, 14)
    c.arc(cx, 152, 16, 10, 20, 160, LINE_COLOUR, 4)
    for y in (230, 300, 370, 440):  # body stripes
        c.arc(cx, y, 32, 14, 10, 170, LINE_COLOUR, 5)
    (lu, ll), (ru, rl) = wings
    return c, [design(*lu) + design(*ru), design(*ll) + design(*rl)]


PAGES = [("cat", cat), ("house", house), ("car", car), ("flower", flower), ("fish", fish),
         ("butterfly", butterfly)]


# ---------------------------------------------------------------- palette and buttons
def paint_can(hex_colour):
    colour = tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)) + (255,)
    c = Canvas(CAN_W, CAN_H)
    lay = c.layer()
    lay.rrect(8, 26, 82, 92, 10, shade(colour, 0.7))
    lay.rrect(10, 26, 80, 88, 9, colour)
    lay.rrect(22, 44, 68, 74, 8, WHITE)  # label (the heart sits here)
    lay.ellipse(45, 26, 37, 11, shade(colour, 0.82))
    lay.ellipse(45, 25, 31, 7, colour)
    for x, h in ((24, 18), (44, 26), (62, 14)):  # drips
        lay.rrect(x - 5, 22, x + 5, 22 + h, 5, colour)
    lay.ellipse(45, 15, 22, 6, (255, 255, 255, 70))
    c.shadow_of(lay, 0, 2, 2, 80)
    return c


def can_shadow():
    c = Canvas(96, 40)
    c.ellipse(48, 24, 40, 11, (30, 20, 60, 80))
    return c


def can_heart():
    c = Canvas(40, 36)
    c.heart(20, 19, 36, WHITE)
    c.heart(20, 19, 28, RED)
    c.ellipse(13, 13, 5, 3, (255, 255, 255, 150))
    return c


def palette_shelf():
    c = Canvas(1708, 110)
    c.vgradient(0, 0, 1708, 110, (255, 236, 200, 255), (240, 200, 150, 255))
    c.rect(0, 0, 1708, 8, (214, 160, 110, 255))
    for x in range(0, 1708, 48):
        c.circle(x + 24, 4, 3, (255, 246, 226, 255))
    return c


def page_turn():
    c = Canvas(124, 110)
    lay = c.layer()
    lay.rrect(4, 6, 120, 108, 22, (255, 255, 255, 255))
    lay.rrect(4, 6, 120, 108, 22, None, (214, 160, 110, 255), 4)
    c.shadow_of(lay, 0, 2, 3, 70)
    return c


def arrow_button(direction):
    c = Canvas(56, 86)
    lay = c.layer()
    col = BLUE if direction > 0 else ORANGE
    lay.rrect(3, 4, 53, 82, 16, shade(col, 0.72))
    lay.rrect(3, 4, 53, 78, 16, col)
    icon_arrow(direction)(lay, 28, 41, 30)
    c.shadow_of(lay, 0, 2, 2, 80)
    return c


def icon_camera(c, cx, cy, r):
    s = r * 0.55
    c.rrect(cx - s * 1.2, cy - s * 0.6, cx + s * 1.2, cy + s * 0.85, s * 0.25, WHITE)
    c.rrect(cx - s * 0.45, cy - s * 0.9, cx + s * 0.45, cy - s * 0.4, s * 0.15, WHITE)
    c.circle(cx, cy + s * 0.12, s * 0.52, PINK)
    c.circle(cx, cy + s * 0.12, s * 0.3, WHITE)


def icon_undo(c, cx, cy, r):
    """A big arrow curving back to the left: "take that back"."""
    s = r * 0.66
    c.arc(cx + s * 0.12, cy + s * 0.2, s * 0.8, s * 0.74, 185, 410, WHITE, s * 0.4)
    c.poly([(cx - s * 1.3, cy + s * 0.08), (cx - s * 0.1, cy + s * 0.08), (cx - s * 0.7, cy + s * 0.95)],
           WHITE, WHITE, s * 0.1)


def icon_exit(c, cx, cy, r):
    s = r * 0.55
    c.poly([(cx - s * 1.15, cy - s * 0.05), (cx, cy - s * 1.1), (cx + s * 1.15, cy - s * 0.05)], WHITE,
           WHITE, s * 0.18)
    c.rrect(cx - s * 0.8, cy - s * 0.2, cx + s * 0.8, cy + s * 0.95, s * 0.12, WHITE)


# ---------------------------------------------------------------- layouts
def layout(kind, links):
    """The layout and configuration of one screen: "painting" or "freeDrawing"."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>']
    if kind == "painting":
        lines.append('<!-- Painting: a page of the colouring book on white paper, the canvas that shows '
                     'the\n     painted buffer above it, the paint cans on the shelf, page turns, camera '
                     'and exit.\n     Generated by tools/artgen/colouring.py. -->')
    else:
        lines.append('<!-- Free drawing: the white drawing surface, the page above it, the paint cans on '
                     'the\n     shelf, page turns, camera and exit. Generated by tools/artgen/colouring.py. '
                     '-->')
    lines.append("<ui>")
    if kind == "painting":
        # the canvas lies between the paper and the page, so the page's lines are drawn over
        # the painted areas' edges
        lines.append('  <image id="paper" file="painting/paper.png" scaleX="107" scaleY="48"/>')
        lines.append('  <group id="paintingSprite"/>')
    else:
        lines.append('  <group id="renderingTexture"/>')
    for i, (name, _) in enumerate(PAGES):
        hidden = '' if i == 0 else ' visible="false"'
        lines.append('  <image id="template%d" file="painting/pages/%s.png" y="%d"%s/>'
                     % (i, name, PAGE_Y, hidden))
    lines.append('  <image id="shelf" file="painting/shelf.png" parentAnchor="LC" anchor="LC"/>')
    lines.append('  <group id="dragList" y="%d"/>' % ROW_Y)
    lines.append('  <group id="cans">')
    for i in range(len(PAINTS)):
        lines.append('    <image id="paintCan%d" file="painting/cans/can%d.png"/>' % (i, i))
    lines.append('  </group>')
    lines.append('  <image id="paintCanShadow" file="painting/can_shadow.png"/>')
    lines.append('  <image id="paintCanHeart" file="painting/can_heart.png"/>')
    lines.append('  <image id="pageTurn" file="painting/page_turn.png" parentAnchor="LR" anchor="LR"/>')
    lines.append('  <menu id="buttons">')
    lines.append('    <item id="exit" normal="painting/btn_exit.png" pressed="painting/btn_exit_pressed.png" '
                 'callback="exit" parentAnchor="UL" anchor="UL" x="12" y="-2"/>')
    lines.append('    <item id="screenshot" normal="painting/btn_camera.png" '
                 'pressed="painting/btn_camera_pressed.png" callback="screenshot" parentAnchor="UR" '
                 'anchor="UR" x="-12" y="-2"/>')
    lines.append('    <item id="undo" normal="painting/btn_undo.png" pressed="painting/btn_undo_pressed.png" '
                 'callback="undo" parentAnchor="UL" anchor="UL" x="116" y="-2"/>')
    lines.append('    <item id="prev" normal="painting/btn_prev.png" pressed="painting/btn_prev_pressed.png" '
                 'callback="changeBackground" parentAnchor="LR" anchor="LR" x="-64" y="12"/>')
    lines.append('    <item id="next" normal="painting/btn_next.png" pressed="painting/btn_next_pressed.png" '
                 'callback="changeBackground" parentAnchor="LR" anchor="LR" x="-6" y="12"/>')
    lines.append('  </menu>')
    lines.append("</ui>")
    lines.append("<config>")
    for i, colour in enumerate(PAINTS):
        lines.append('  <string id="color_%d" value="%s"/>' % (i, colour))
    if kind == "painting":
        lines.append("  <!-- links: ax ay bx by, design units from the centre of the screen, y up -->")
        for i, page_links in enumerate(links):
            text = " ".join(" ".join(str(v) for v in link) for link in page_links)
            lines.append('  <string id="neighbors_%d" value="%s"/>' % (i, text))
    else:
        lines.append('  <float id="traceRadius" value="%d"/>' % TRACE_RADIUS)
    lines.append("</config>")
    lines.append("")
    return "\n".join(lines)


# ---------------------------------------------------------------- sounds
def splash(notes, inst):
    return sounds.effect_notes(notes, inst, 0.06, 0.45)


def page_swish():
    rng = np.random.default_rng(12)
    n = int(0.35 * sounds.RATE)
    t = np.linspace(0, 1, n)
    noise = rng.standard_normal(n)
    # a band of noise whose colour rises and falls, like a page being turned
    smooth = np.convolve(noise, np.ones(6) / 6, mode="same")
    x = (smooth - np.roll(smooth, 1)) * np.sin(np.pi * t) ** 2
    return sounds.fade_edges(sounds.normalise(x, 0.6))


def shutter():
    rng = np.random.default_rng(3)
    n = int(0.18 * sounds.RATE)
    x = np.zeros(n)
    for start, length in ((0, 0.02), (0.07, 0.03)):
        a, b = int(start * sounds.RATE), int((start + length) * sounds.RATE)
        x[a:b] += rng.standard_normal(b - a) * np.linspace(1, 0, b - a)
    return sounds.fade_edges(sounds.normalise(x, 0.7))


def cant():
    """Nothing left to take back: two soft low notes going down."""
    return sounds.effect_notes(["E4", "C4"], sounds.marimba, 0.16, 0.35, 0.8)


def park_music():
    mel = [(0, "C5", 1), (1, "E5", 1), (2, "G5", 1), (3, "E5", 1), (4, "F5", 1), (5, "A5", 1),
           (6, "C6", 2), (8, "B4", 1), (9, "D5", 1), (10, "G5", 1), (11, "F5", 1), (12, "E5", 1),
           (13, "D5", 1), (14, "C5", 2)]
    return sounds.song(96, ["C", "F", "G", "C"], mel, sounds.bell, drums=False, pad_vel=0.8)


# ---------------------------------------------------------------- generation
def generate(content):
    root = os.path.join(content, BUNDLE)

    def p(rel):
        return os.path.join(root, rel)

    all_links = []
    for name, draw in PAGES:
        c, links = draw()
        save_png(c.final(), p("painting/pages/%s.png" % name))
        all_links.append(links)
    for i, colour in enumerate(PAINTS):
        paint_can(colour).save(p("painting/cans/can%d.png" % i))
    can_shadow().save(p("painting/can_shadow.png"))
    can_heart().save(p("painting/can_heart.png"))
    palette_shelf().save(p("painting/shelf.png"), opaque=True)
    page_turn().save(p("painting/page_turn.png"))
    Canvas(16, 16, bg=WHITE, ss=1).save(p("painting/paper.png"), opaque=True)
    save_button(arrow_button(-1), p("painting/btn_prev.png"))
    save_button(arrow_button(1), p("painting/btn_next.png"))
    save_button(round_button(96, RED, icon_exit), p("painting/btn_exit.png"))
    save_button(round_button(96, BLUE, icon_camera), p("painting/btn_camera.png"))
    save_button(round_button(96, ORANGE, icon_undo), p("painting/btn_undo.png"))
    for kind, folder in (("painting", "painting"), ("freeDrawing", "freeDrawing")):
        os.makedirs(p(folder), exist_ok=True)
        with open(p("%s/%s.xml" % (folder, kind)), "w") as f:
            f.write(layout(kind, all_links))

    fills = [["C5", "E5", "G5"], ["D5", "F5", "A5"], ["E5", "G5", "B5"], ["G5", "C6", "E6"]]
    for i, notes in enumerate(fills):
        sounds.write_wav(p("painting/snd/relleno_figuras_%d.wav" % i), splash(notes, sounds.marimba))
    sounds.write_wav(p("painting/snd/relleno_fondo.wav"),
                     sounds.effect_notes(["C5", "E5", "G5", "C6", "E6", "G6"], sounds.bell, 0.09, 0.9))
    sounds.write_wav(p("painting/snd/colores.wav"), splash(["G5", "C6"], sounds.pluck))
    sounds.write_wav(p("painting/snd/hoja.wav"), page_swish())
    sounds.write_wav(p("commons/snd/camara.wav"), shutter())
    sounds.write_wav(p("painting/snd/cant.wav"), cant())
    sounds.write_mp3(p("music/music.mp3"), park_music())
