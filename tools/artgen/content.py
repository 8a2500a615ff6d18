"""Sources of the media bundles: the park pictures, six short story videos, six clips, and
the thumbnails. Each video is a little animated scene (320 x 240, 24 frames per second,
about 3 s) with a short tune, encoded as H.264/AAC "video.mp4"."""
import math
import os
import random
import subprocess
import tempfile

from PIL import Image

import sounds
from drawlib import (BLUE, Canvas, GRASS, INK, ORANGE, PINK, PURPLE, RED, SUN, TEAL, WHITE,
                     face, rgba, save_png, shade)
from scenery import cloud, hills, sun

VW, VH, FPS = 320, 240, 24
THUMB_W, THUMB_H = 300, 225


# ---------------------------------------------------------------- scenes: draw(c, t) on a 320 x 240 canvas
def sky(c, top=(120, 205, 245), bottom=(210, 240, 255)):
    c.vgradient(0, 0, VW, VH, top, bottom)


def story_moon_picnic(c, t):
    sky(c, (20, 24, 70), (70, 60, 140))
    rnd = random.Random(1)
    for i in range(30):
        x, y = rnd.uniform(0, VW), rnd.uniform(0, 150)
        tw = 0.5 + 0.5 * math.sin(t * 5 + i)
        c.star(x, y, 2 + 2 * tw, 1, (255, 250, 200, 255))
    my = 150 - 70 * min(t / 2.0, 1)
    c.circle(240, my, 34, (255, 245, 190, 255))
    c.circle(228, my - 8, 6, (240, 225, 160, 255))
    face(c, 240, my - 4, 0.7)
    c.rect(0, 185, VW, VH, (60, 120, 70, 255))
    c.poly([(60, 200), (200, 196), (220, 228), (40, 232)], RED)
    for k in range(4):
        c.line([(60 + k * 40, 200), (45 + k * 44, 232)], WHITE, 3)
    c.rrect(110, 180, 150, 204, 6, PINK)
    c.rect(110, 190, 150, 194, WHITE)
    c.star(130, 172 - 3 * math.sin(t * 6), 7, 3, SUN)


def story_brave_boat(c, t):
    sky(c)
    sun(c, 60, 50, 26, 10, t * 0.5)
    cloud(c, 220 + 10 * math.sin(t), 50, 22)
    bx = -60 + (VW + 120) * (t / 3.0)
    by = 160 + 6 * math.sin(t * 4)
    tilt = 0.12 * math.sin(t * 4 + 1)
    c.line([(bx, by - 5), (bx + 60 * math.sin(tilt), by - 70)], INK, 4)
    c.poly([(bx + 3, by - 66), (bx + 3, by - 14), (bx + 44, by - 18)], WHITE)
    c.poly([(bx - 45, by - 8), (bx + 45, by - 8), (bx + 30, by + 14), (bx - 30, by + 14)], RED)
    face(c, bx, by + 1, 0.4, eye_dx=10)
    for layer, col in enumerate([(60, 140, 220, 255), (40, 110, 200, 255)]):
        y0 = 170 + layer * 20
        pts = [(0, VH)] + [(x, y0 + 6 * math.sin(x / 18 + t * (3 + layer) + layer)) for x in range(0, VW + 9, 8)] + [(VW, VH)]
        c.poly(pts, col)


def story_sleepy_dragon(c, t):
    sky(c, (150, 120, 210), (230, 200, 240))
    c.rect(0, 190, VW, VH, (120, 190, 90, 255))
    br = 1 + 0.05 * math.sin(t * 2.5)
    cx, cy = 150, 165
    c.ellipse(cx + 60, cy + 12, 40, 10, (70, 160, 80, 255))
    c.ellipse(cx, cy, 70 * br, 38 * br, (90, 190, 100, 255))
    c.ellipse(cx, cy + 12, 50 * br, 20 * br, (200, 240, 170, 255))
    for k in range(4):
        x = cx - 40 + k * 26
        c.poly([(x - 10, cy - 32 * br), (x, cy - 50 * br), (x + 10, cy - 32 * br)], ORANGE)
    c.ellipse(cx - 78, cy - 8, 30, 24, (90, 190, 100, 255))
    c.line([(cx - 90, cy - 10), (cx - 80, cy - 10)], INK, 3)
    c.line([(cx - 70, cy - 10), (cx - 60, cy - 10)], INK, 3)
    c.circle(cx - 100, cy + 2, 3, INK)
    for i in range(3):
        ph = (t * 0.6 + i / 3) % 1
        c.text(cx - 90 + 40 * ph, cy - 40 - 90 * ph, "z", 18 + 14 * ph, rgba(WHITE, int(255 * (1 - ph))))


def story_rainbow_garden(c, t):
    sky(c)
    grow = min(t / 2.0, 1)
    for i, col in enumerate([RED, ORANGE, SUN, GRASS, BLUE, PURPLE]):
        r = 150 - i * 10
        if grow > 0.3:
            c.arc(160, 210, r, r * 0.9, 180, 180 + 180 * min((grow - 0.3) / 0.7, 1), col, 10)
    c.rect(0, 200, VW, VH, (110, 180, 60, 255))
    for k in range(6):
        x = 30 + k * 52
        h = 60 * min(max(t * 1.5 - k * 0.2, 0), 1)
        if h <= 0:
            continue
        c.line([(x, 205), (x, 205 - h)], (60, 140, 50, 255), 4)
        col = [PINK, SUN, RED, PURPLE, ORANGE, WHITE][k]
        for j in range(5):
            a = 2 * math.pi * j / 5 + t
            c.circle(x + math.cos(a) * 9, 205 - h + math.sin(a) * 9, 7, col)
        c.circle(x, 205 - h, 6, SUN)


def story_lost_balloon(c, t):
    sky(c)
    for i, (x, y, s) in enumerate([(60, 50, 20), (200, 90, 26), (300, 40, 18)]):
        cloud(c, (x - 30 * t) % (VW + 80) - 40, y, s)
    hills(c, VW, VH, 190, [(150, 210, 90, 255)], 3)
    bx = 90 + 120 * (t / 3.0) + 10 * math.sin(t * 2)
    by = 190 - 140 * (t / 3.0)
    c.line([(bx, by + 34), (bx - 8 + 6 * math.sin(t * 3), by + 80)], INK, 2)
    c.ellipse(bx, by, 26, 32, RED)
    c.ellipse(bx - 9, by - 12, 6, 9, (255, 170, 160, 255))
    c.poly([(bx - 5, by + 34), (bx + 5, by + 34), (bx, by + 28)], RED)
    face(c, bx, by - 4, 0.5, eye_dx=10)


def story_snow_friends(c, t):
    sky(c, (150, 190, 230), (220, 235, 250))
    c.rect(0, 190, VW, VH, WHITE)
    c.ellipse(160, 190, 200, 20, WHITE)
    c.circle(160, 170, 34, WHITE, (200, 215, 235, 255), 2)
    c.circle(160, 118, 24, WHITE, (200, 215, 235, 255), 2)
    face(c, 160, 114, 0.55, eye_dx=10)
    c.poly([(160, 122), (180, 126), (160, 128)], ORANGE)
    c.rrect(132, 90, 188, 98, 4, RED)
    c.rrect(142, 64, 178, 94, 6, RED)
    wave = 25 * math.sin(t * 6)
    c.line([(190, 160), (228, 140 - wave)], (120, 80, 50, 255), 4)
    c.line([(130, 160), (96, 150)], (120, 80, 50, 255), 4)
    rnd = random.Random(4)
    for i in range(40):
        x0, sp, ph = rnd.uniform(0, VW), rnd.uniform(30, 60), rnd.uniform(0, VH)
        y = (ph + sp * t) % VH
        c.circle(x0 + 6 * math.sin(t * 2 + i), y, rnd.uniform(2, 4), WHITE)


def clip_bouncing_balls(c, t):
    sky(c, (255, 240, 200), (255, 220, 180))
    c.rect(0, 205, VW, VH, (250, 170, 90, 255))
    for k, col in enumerate([RED, BLUE, GRASS]):
        ph = (t * 1.4 + k / 3) % 1
        h = 4 * ph * (1 - ph)
        y = 190 - 140 * h
        sq = 1 - 0.3 * max(0, 1 - h * 8)
        x = 70 + k * 90
        c.ellipse(x, 205, 26 * (1.2 - h * 0.5), 5, (200, 120, 60, 255))
        c.ellipse(x, y + 15 * (1 - sq), 20 / sq, 20 * sq, col)
        c.circle(x - 6, y - 6, 5, (255, 255, 255, 150))


def clip_colour_train(c, t):
    sky(c)
    hills(c, VW, VH, 150, [(150, 210, 90, 255)], 5)
    c.rect(0, 200, VW, 206, (120, 80, 50, 255))
    x0 = VW + 20 - 200 * t
    for k, col in enumerate([RED, SUN, GRASS, BLUE, PURPLE]):
        x = x0 + k * 70
        if k == 0:
            c.rrect(x, 150, x + 60, 196, 8, col)
            c.rect(x + 36, 130, x + 54, 152, shade(col, 0.8))
            c.circle(x + 18, 168, 10, WHITE)
            face(c, x + 18, 166, 0.35, eye_dx=8)
            for j in range(3):
                ph = (t * 2 + j / 3) % 1
                c.circle(x + 45 + 10 * ph, 120 - 40 * ph, 5 + 8 * ph, rgba(WHITE, int(220 * (1 - ph))))
        else:
            c.rrect(x, 160, x + 60, 196, 8, col)
        for wx in (x + 14, x + 46):
            c.circle(wx, 198, 9, INK)
            c.circle(wx, 198, 4, (200, 200, 210, 255))


def clip_counting_fish(c, t):
    sky(c, (60, 170, 220), (20, 90, 170))
    for i in range(6):
        y = (VH - (t * 40 + i * 45) % VH)
        c.circle(40 + i * 50, y, 4, (255, 255, 255, 130))
    n = min(int(t / 0.9) + 1, 3)
    for k in range(n):
        x = 60 + k * 100 + 8 * math.sin(t * 3 + k)
        y = 120 + 15 * math.sin(t * 2 + k * 2)
        col = [ORANGE, SUN, PINK][k]
        c.poly([(x - 30, y), (x - 46, y - 14), (x - 46, y + 14)], shade(col, 0.8))
        c.ellipse(x, y, 32, 20, col)
        c.circle(x + 14, y - 4, 4, INK)
        c.text(x, y + 46, str(k + 1), 30, WHITE, outline=INK, stroke=2)
    c.rect(0, 215, VW, VH, (240, 210, 140, 255))


def clip_dancing_stars(c, t):
    sky(c, (60, 30, 110), (130, 60, 170))
    for k, col in enumerate([SUN, PINK, TEAL, ORANGE, WHITE]):
        beat = abs(math.sin(t * math.pi * 2 + k))
        x = 40 + k * 60
        y = 120 + 30 * math.sin(t * 3 + k * 1.3)
        c.star(x, y, 20 + 10 * beat, 9 + 4 * beat, col, rot=-90 + t * 90 * (1 if k % 2 else -1))
    for i in range(12):
        a = i / 12 * 2 * math.pi + t
        c.circle(160 + 140 * math.cos(a), 120 + 100 * math.sin(a), 3, (255, 255, 255, 200))


def clip_happy_shapes(c, t):
    sky(c, (255, 250, 220), (255, 230, 240))
    c.rect(0, 200, VW, VH, (200, 230, 150, 255))
    for k in range(3):
        ph = (t * 1.0 - k / 3) % 1
        jump = 60 * max(0, math.sin(ph * 2 * math.pi)) if ph < 0.5 else 0
        x, y = 70 + k * 90, 170 - jump
        if k == 0:
            c.circle(x, y, 30, RED)
        elif k == 1:
            c.rrect(x - 28, y - 28, x + 28, y + 28, 6, BLUE)
        else:
            c.poly([(x, y - 34), (x + 32, y + 26), (x - 32, y + 26)], GRASS)
        face(c, x, y - 2, 0.5, eye_dx=10, mouth="open" if jump > 20 else "smile")


def clip_sunny_day(c, t):
    sky(c, (250, 200, 150), (150, 215, 250))
    sun(c, 160, 200 - 100 * min(t / 2.0, 1), 40, 12, t)
    hills(c, VW, VH, 185, [(150, 210, 90, 255), (120, 190, 70, 255)], 8)
    for k in range(3):
        x = (t * 80 + k * 110) % (VW + 40) - 20
        y = 60 + k * 20 + 6 * math.sin(t * 8 + k)
        flap = 8 * math.sin(t * 14 + k)
        c.line([(x - 12, y - flap), (x, y), (x + 12, y - flap)], INK, 3)


STORIES = [
    # (bundle id, scene, title, subtitle, tune notes)
    ("story_moon_picnic", story_moon_picnic, "The Moon Picnic", "A party under the stars",
     ["C5", "E5", "G5", "E5", "C6", "G5"]),
    ("story_brave_boat", story_brave_boat, "The Brave Little Boat", "",
     ["D5", "F#5", "A5", "F#5", "D6", "A5"]),
    ("story_sleepy_dragon", story_sleepy_dragon, "The Sleepy Dragon", "Shh... he is dreaming",
     ["A4", "C5", "E5", "C5", "A4", "E4"]),
    ("story_rainbow_garden", story_rainbow_garden, "The Rainbow Garden", "",
     ["F5", "G5", "A5", "C6", "A5", "F5"]),
    ("story_lost_balloon", story_lost_balloon, "The Lost Balloon", "Where is it going?",
     ["G5", "A5", "B5", "D6", "E6", "G6"]),
    ("story_snow_friends", story_snow_friends, "Snow Friends", "",
     ["E5", "D5", "C5", "D5", "E5", "E5"]),
]
CLIPS = [
    ("clip_bouncing_balls", clip_bouncing_balls, "Bouncing Balls", ["C5", "G5", "C5", "G5", "E5", "C6"]),
    ("clip_colour_train", clip_colour_train, "The Colour Train", ["G4", "C5", "E5", "G5", "E5", "C5"]),
    ("clip_counting_fish", clip_counting_fish, "Counting Fish", ["C5", "D5", "E5", "C5", "D5", "E5"]),
    ("clip_dancing_stars", clip_dancing_stars, "Dancing Stars", ["A5", "E5", "A5", "C6", "B5", "A5"]),
    ("clip_happy_shapes", clip_happy_shapes, "Happy Shapes", ["F5", "A5", "C6", "A5", "F5", "C5"]),
    ("clip_sunny_day", clip_sunny_day, "Sunny Day", ["D5", "E5", "F#5", "A5", "B5", "D6"]),
]
DURATION = 3.0
# A few whole frames of one known colour at a known time, so that a test or a script can tell
# that the right frame is on screen: frames MARKER_FIRST .. MARKER_LAST (inclusive), i.e.
# seconds 1.0 up to (not including) 1.25 at 24 frames per second.
MARKER_RGB = (255, 0, 255)
MARKER_FIRST, MARKER_LAST = 24, 29


def render_frame(scene, t, w=VW, h=VH, ss=2):
    c = Canvas(VW, VH, ss=ss)
    scene(c, t)
    img = c.final()
    return img if (w, h) == (VW, VH) else img.resize((w, h))


def tune(notes):
    tr = sounds.Track(DURATION, 0)
    step = DURATION / (len(notes) + 1)
    for i, n in enumerate(notes):
        tr.add(i * step, sounds.marimba(sounds.midi(sounds.m(n)), 0.6))
        tr.add(i * step, 0.5 * sounds.bell(sounds.midi(sounds.m(n) + 12), 0.6))
    root = sounds.m(notes[0]) - 24
    for k in range(3):
        tr.add(k, sounds.bass(sounds.midi(root), 0.9, 0.7))
    return sounds.fade_edges(sounds.normalise(tr.once(), 0.6), 80)


def encode_video(scene, notes, path):
    with tempfile.TemporaryDirectory() as d:
        for i in range(int(DURATION * FPS)):
            frame = render_frame(scene, i / FPS).convert("RGB")
            if MARKER_FIRST <= i <= MARKER_LAST:
                frame = Image.new("RGB", frame.size, MARKER_RGB)
            frame.save(os.path.join(d, "f%03d.png" % i))
        sounds.write_wav(os.path.join(d, "a.wav"), tune(notes))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-framerate", str(FPS), "-i", os.path.join(d, "f%03d.png"),
                        "-i", os.path.join(d, "a.wav"), "-c:v", "libx264", "-preset", "slow", "-crf", "27",
                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "48k", "-ac", "1", "-shortest",
                        "-movflags", "+faststart", "-map_metadata", "-1", "-fflags", "+bitexact", path], check=True)


def thumbnail(scene, path):
    """The carousel picture: a frame of the video in a white rounded frame."""
    c = Canvas(THUMB_W, THUMB_H)
    frame = render_frame(scene, 1.5, THUMB_W - 28, THUMB_H - 28, ss=4)
    lay = c.layer()
    lay.rrect(4, 4, THUMB_W - 4, THUMB_H - 4, 24, WHITE)
    pic = c.layer()
    pic.paste(frame, 14, 14)
    mask = c.layer()
    mask.rrect(14, 14, THUMB_W - 14, THUMB_H - 14, 16, WHITE)
    pic.clip_to(mask)
    lay.img.alpha_composite(pic.img)
    c.shadow_of(lay, 0, 4, 4, 90)
    c.save(path)


# ---------------------------------------------------------------- parks
def park_music(c, w, h):
    c.vgradient(0, 0, w, h, (255, 210, 120), (255, 160, 120))
    c.ellipse(w / 2, h - 40, w / 2 - 10, 40, (200, 90, 60, 255))
    c.rrect(40, 110, w - 40, h - 50, 20, PURPLE)
    c.poly([(30, 120), (w / 2, 20), (w - 30, 120)], RED)
    for k in range(6):
        x = 40 + k * (w - 80) / 5
        c.circle(x, 122, 12, SUN)
    c.rrect(w / 2 - 60, 150, w / 2 + 60, h - 50, 60, (60, 30, 100, 255))
    for k, (x, y) in enumerate([(90, 170), (w - 90, 180), (w / 2, 190)]):
        col = [SUN, PINK, TEAL][k]
        c.circle(x, y + 30, 12, col)
        c.line([(x + 10, y + 30), (x + 10, y - 10)], col, 5)
        c.line([(x + 10, y - 10), (x + 26, y)], col, 5)
    c.star(w / 2, 45, 16, 7, SUN)


def park_colors(c, w, h):
    c.vgradient(0, 0, w, h, (170, 225, 255), (230, 250, 255))
    for i, col in enumerate([RED, ORANGE, SUN, GRASS, BLUE, PURPLE]):
        c.arc(w / 2, h - 30, w / 2 - 20 - i * 18, h - 80 - i * 18, 180, 360, col, 18)
    c.rect(0, h - 50, w, h, (140, 200, 80, 255))
    for k, col in enumerate([RED, BLUE, SUN, PINK]):
        x = 60 + k * (w - 120) / 3
        c.rrect(x - 22, h - 90, x + 22, h - 40, 8, WHITE)
        c.ellipse(x, h - 90, 22, 8, col)
        c.circle(x, h - 66, 10, col)
    c.line([(w - 80, 80), (w - 40, 40)], (160, 100, 50, 255), 8)
    c.circle(w - 84, 84, 10, PINK)


def park_puppets(c, w, h):
    c.vgradient(0, 0, w, h, (120, 80, 160), (80, 50, 120))
    c.rrect(30, 40, w - 30, h - 20, 16, (150, 90, 50, 255))
    c.rect(50, 60, w - 50, h - 80, (250, 230, 180, 255))
    for side in (0, 1):
        x0 = 50 if side == 0 else w - 110
        c.rect(x0, 60, x0 + 60, h - 80, RED)
    c.rect(50, 60, w - 50, 84, shade(RED, 0.8))
    for k, col in enumerate([GRASS, ORANGE]):
        x = w / 2 - 50 + k * 100
        y = h - 130 + (10 if k else 0)
        c.ellipse(x, y + 30, 30, 36, col)
        c.circle(x, y - 16, 26, (255, 210, 170, 255))
        face(c, x, y - 18, 0.5, eye_dx=9)
        c.poly([(x - 22, y - 34), (x, y - 66), (x + 22, y - 34)], [BLUE, PINK][k])
    c.rect(30, h - 80, w - 30, h - 20, (120, 70, 40, 255))
    c.text(w / 2, h - 50, "PUPPETS", 24, SUN)


PARKS = [("PARK_MUSIC", park_music, "Music Park", "music.png"),
         ("PARK_COLORS", park_colors, "Colours Park", "colors.png"),
         ("PARK_PUPPETS", park_puppets, "Puppet Park", "puppets.png")]
PARK_W, PARK_H = 380, 300
PARK_THUMBS = "PARK_THUMBS"
THUMBS = "thumbs"


def park_picture(draw):
    c = Canvas(PARK_W, PARK_H)
    lay = c.layer()
    inner = c.layer()
    draw(inner, PARK_W, PARK_H)
    mask = c.layer()
    mask.rrect(12, 12, PARK_W - 12, PARK_H - 12, 36, WHITE)
    inner.clip_to(mask)
    lay.rrect(4, 4, PARK_W - 4, PARK_H - 4, 42, WHITE)
    lay.img.alpha_composite(inner.img)
    c.shadow_of(lay, 0, 6, 6, 100)
    return c.final()


# ---------------------------------------------------------------- bundle descriptions
# Stories and clips that also stream from the server, and the one story fetched at once.
STREAMED = {"story_brave_boat", "clip_dancing_stars", "clip_sunny_day"}
AUTOLOAD = {"story_moon_picnic"}
# One story and one clip ship inside the app as well (with their own thumbnail), so that a
# first start without the server never shows an empty stage.
SHIPPED = {"story_brave_boat", "clip_sunny_day"}
SHIPPED_THUMB = "thumb.png"
SERIAL = "1"


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def write_bundle_xml(root, bid, ship, elements, stream=False):
    """content/<ID>/bundle.xml: the bundle's manifest entry for the bundle tool."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<bundle ship="%s" stream="%s">' % (ship, "true" if stream else "false")]
    lines += ["  <%s>%s</%s>" % (k, escape(str(v)), k) for k, v in elements]
    lines += ["</bundle>", ""]
    os.makedirs(os.path.join(root, bid), exist_ok=True)
    with open(os.path.join(root, bid, "bundle.xml"), "w") as f:
        f.write("\n".join(lines))


def describe(root):
    # Parks and their pictures ship inside the app and are also listed on the server, so
    # that the server's manifest keeps them in the catalogue.
    for bid, _, title, thumb in PARKS:
        write_bundle_xml(root, bid, "both", [("type", "park"), ("serial", SERIAL), ("title", title),
                                             ("thumbBundle", PARK_THUMBS), ("thumbFile", thumb)])
    write_bundle_xml(root, PARK_THUMBS, "both", [("type", "thumbs"), ("serial", SERIAL),
                                                 ("title", "Park pictures")])
    write_bundle_xml(root, THUMBS, "server", [("type", "thumbs"), ("serial", SERIAL),
                                              ("title", "Story and clip pictures"), ("priority", 100),
                                              ("autoload", "true")])
    for kind, entries in (("video", STORIES), ("clip", CLIPS)):
        for entry in entries:
            bid, title = entry[0], entry[2]
            subtitle = entry[3] if kind == "video" else ""
            el = [("type", kind), ("serial", SERIAL), ("title", title)]
            if subtitle:
                el.append(("subtitle", subtitle))
            if bid in AUTOLOAD:
                el += [("autoload", "true"), ("priority", 10)]
            if bid in SHIPPED:
                el += [("thumbBundle", bid), ("thumbFile", SHIPPED_THUMB)]
            else:
                el += [("thumbBundle", THUMBS), ("thumbFile", bid + ".png")]
            write_bundle_xml(root, bid, "both" if bid in SHIPPED else "server", el,
                             stream=bid in STREAMED)


def generate(root):
    for bid, draw, _, thumb in PARKS:
        img = park_picture(draw)
        save_png(img, os.path.join(root, bid, "park.png"), colors=200)
        save_png(img, os.path.join(root, PARK_THUMBS, thumb), colors=200)
    for bid, scene, *_rest in STORIES + CLIPS:
        notes = _rest[-1]
        encode_video(scene, notes, os.path.join(root, bid, "video.mp4"))
        thumbnail(scene, os.path.join(root, THUMBS, bid + ".png"))
        if bid in SHIPPED:
            thumbnail(scene, os.path.join(root, bid, SHIPPED_THUMB))
    describe(root)
