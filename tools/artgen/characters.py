"""The three home-screen characters as frame animations: a sprite sheet PNG plus a property list
(XML plist: a "frames" dictionary, each frame with "frame" {{x,y},{w,h}}, "offset" {x,y},
"rotated" false and "sourceSize" {w,h}; "metadata" names the sheet)."""
import math
import os

from PIL import Image

from drawlib import Canvas, INK, PINK, PURPLE, RED, SUN, TEAL, WHITE, face, save_png, shade

FRAME = 150
FRAMES = 12
COLS = 4


def owl(c, k):
    """Stories: a purple owl reading a book; it hops, flaps and blinks."""
    ph = 2 * math.pi * k / FRAMES
    hop = -10 * max(0.0, math.sin(ph))
    cx, cy = 75, 82 + hop
    flap = 18 * math.sin(ph * 2)
    for sx in (-1, 1):  # wings
        c.poly([(cx + sx * 30, cy - 15), (cx + sx * 58, cy + 5 - flap), (cx + sx * 34, cy + 30)],
               shade(PURPLE, 0.75))
    c.ellipse(cx, cy, 40, 46, PURPLE)
    c.ellipse(cx, cy + 12, 27, 28, (214, 190, 245, 255))
    for sx in (-1, 1):  # ear tufts
        c.poly([(cx + sx * 18, cy - 38), (cx + sx * 36, cy - 58), (cx + sx * 36, cy - 30)], PURPLE)
        c.circle(cx + sx * 15, cy - 14, 14, WHITE)
    blink = k in (5, 6)
    for sx in (-1, 1):
        if blink:
            c.line([(cx + sx * 15 - 7, cy - 14), (cx + sx * 15 + 7, cy - 14)], INK, 3)
        else:
            c.circle(cx + sx * 15, cy - 13, 7, INK)
            c.circle(cx + sx * 15 + 2, cy - 16, 2.5, WHITE)
    c.poly([(cx - 6, cy - 2), (cx + 6, cy - 2), (cx, cy + 7)], (250, 160, 40, 255))
    # the open book held in front
    by = cy + 30
    tilt = 4 * math.sin(ph)
    c.poly([(cx - 38, by - 8 + tilt), (cx, by), (cx, by + 24), (cx - 38, by + 16 + tilt)], RED)
    c.poly([(cx + 38, by - 8 - tilt), (cx, by), (cx, by + 24), (cx + 38, by + 16 - tilt)], RED)
    c.poly([(cx - 33, by - 6 + tilt), (cx - 2, by + 1), (cx - 2, by + 19), (cx - 33, by + 12 + tilt)], WHITE)
    c.poly([(cx + 33, by - 6 - tilt), (cx + 2, by + 1), (cx + 2, by + 19), (cx + 33, by + 12 - tilt)], WHITE)
    for i in range(3):
        c.line([(cx - 28, by + i * 5 + tilt * 0.5), (cx - 8, by + 4 + i * 5)], (180, 180, 200, 255), 1.5)
        c.line([(cx + 28, by + i * 5 - tilt * 0.5), (cx + 8, by + 4 + i * 5)], (180, 180, 200, 255), 1.5)
    for sx in (-1, 1):  # feet
        c.ellipse(cx + sx * 14, 132 + hop * 0.3, 9, 5, (250, 160, 40, 255))


def tv(c, k):
    """Clips: a cheerful red television; it bounces, its antennas wiggle, its screen changes colour."""
    ph = 2 * math.pi * k / FRAMES
    squash = 1 + 0.08 * math.cos(ph * 2)
    w, h = 96 / squash, 78 * squash
    cx, base = 75, 132
    cy = base - h / 2 - 10 - 8 * max(0.0, math.sin(ph))
    wig = 10 * math.sin(ph * 2)
    c.line([(cx - 8, cy - h / 2), (cx - 26 + wig, cy - h / 2 - 34)], INK, 4)
    c.line([(cx + 8, cy - h / 2), (cx + 26 + wig, cy - h / 2 - 34)], INK, 4)
    c.circle(cx - 26 + wig, cy - h / 2 - 34, 7, SUN)
    c.circle(cx + 26 + wig, cy - h / 2 - 34, 7, PINK)
    for sx in (-1, 1):
        c.line([(cx + sx * 28, cy + h / 2 - 4), (cx + sx * 34, base - 2)], INK, 6)
    c.rrect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 18, RED)
    screens = [(120, 220, 255, 255), (255, 240, 140, 255), (170, 240, 170, 255), (255, 190, 230, 255)]
    c.rrect(cx - w / 2 + 10, cy - h / 2 + 9, cx + w / 2 - 24, cy + h / 2 - 9, 12, screens[(k // 3) % 4])
    c.circle(cx + w / 2 - 13, cy - 10, 5, SUN)
    c.circle(cx + w / 2 - 13, cy + 8, 5, TEAL)
    face(c, cx - 7, cy - 8, 0.75, blink=k == 8, mouth="open" if k in (2, 3, 4) else "smile")


def monster(c, k):
    """Games: a round blue monster throwing a red ball up and catching it."""
    ph = k / FRAMES
    cx, cy = 75, 108
    sq = 1 + 0.06 * math.cos(2 * math.pi * ph)
    c.ellipse(cx, cy, 42 * sq, 40 / sq, (80, 150, 240, 255))
    c.ellipse(cx, cy + 10, 26 * sq, 22 / sq, (170, 210, 255, 255))
    for sx in (-1, 1):
        c.poly([(cx + sx * 20, cy - 34), (cx + sx * 30, cy - 56), (cx + sx * 36, cy - 28)], (80, 150, 240, 255))
    face(c, cx, cy - 12, 0.8, blink=k == 10, mouth="open" if 3 <= k <= 8 else "smile")
    up = math.sin(math.pi * ph)
    arm = 14 * up
    for sx in (-1, 1):
        c.line([(cx + sx * 36, cy + 5), (cx + sx * 50, cy - 10 - arm)], (60, 125, 215, 255), 9)
    by = cy - 52 - 38 * up
    c.circle(cx, by, 15, RED)
    c.arc(cx, by, 15, 15, 200, 340, WHITE, 3)
    c.circle(cx - 5, by - 6, 3, (255, 200, 190, 255))
    for sx in (-1, 1):
        c.ellipse(cx + sx * 16, 142, 12, 6, (60, 125, 215, 255))


def plist(frames, sheet_name, size):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', "<dict>", "    <key>frames</key>", "    <dict>"]
    for name, (x, y, w, h) in frames:
        out += ["        <key>%s</key>" % name, "        <dict>",
                "            <key>frame</key>", "            <string>{{%d,%d},{%d,%d}}</string>" % (x, y, w, h),
                "            <key>offset</key>", "            <string>{0,0}</string>",
                "            <key>rotated</key>", "            <false/>",
                "            <key>sourceSize</key>", "            <string>{%d,%d}</string>" % (w, h),
                "        </dict>"]
    out += ["    </dict>", "    <key>metadata</key>", "    <dict>",
            "        <key>format</key>", "        <integer>2</integer>",
            "        <key>textureFileName</key>", "        <string>%s</string>" % sheet_name,
            "        <key>size</key>", "        <string>{%d,%d}</string>" % size,
            "    </dict>", "</dict>", "</plist>", ""]
    return "\n".join(out)


def save_sheet(draw, sheet_path, first_path, frame_prefix, frame=FRAME):
    """Draws FRAMES frames of draw(canvas, k), frame × frame each, into the sheet picture
    sheet_path with its property list beside it (the same name with ".plist"), the frames
    named frame_prefix + k + ".png"; the first frame is also saved alone as first_path."""
    rows = (FRAMES + COLS - 1) // COLS
    sheet = Image.new("RGBA", (COLS * frame, rows * frame), (0, 0, 0, 0))
    frames = []
    for k in range(FRAMES):
        c = Canvas(frame, frame)
        lay = c.layer()
        draw(lay, k)
        c.shadow_of(lay, 0, 3, 3, 80)
        img = c.final()
        x, y = (k % COLS) * frame, (k // COLS) * frame
        sheet.alpha_composite(img, (x, y))
        frames.append(("%s%d.png" % (frame_prefix, k), (x, y, frame, frame)))
        if k == 0:
            save_png(img, first_path)
    save_png(sheet, sheet_path)
    with open(os.path.splitext(sheet_path)[0] + ".plist", "w") as f:
        f.write(plist(frames, os.path.basename(sheet_path), sheet.size))


def make_character(assets, name, draw):
    save_sheet(draw, os.path.join(assets, "home/%s.png" % name), os.path.join(assets, "home/%s_ref.png" % name),
               name + "_")


def generate(assets):
    make_character(assets, "historias", owl)
    make_character(assets, "clips", tv)
    make_character(assets, "juegos", monster)
