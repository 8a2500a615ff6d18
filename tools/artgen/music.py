"""The music park's bundle (content/PARK_MUSIC): the five instruments' layouts, pictures and
notes, and the tuba of the park selector's button (the sparkle picture of the games,
commons/particles/partic02.png, comes from puppets.py).

Layout numbers and pictures come from the same geometry here, so a key's picture, its node
and (for the xylophone) its ring sector always agree. Layout coordinates are design units
from the centre of the screen, y up; picture coordinates are pixels, y down.

Notes are real pitches (equal temperament, A4 = 440 Hz) with harmonics and an attack/decay
envelope, peak-normalised below full scale. The tuba's notes are loops: each holds a whole
number of periods of its tone, so it repeats without a seam; they are MP3s whose header
(the LAME tag) gives the encoder's delay and padding, which the app's decoder trims.
"""
import math
import os
import shutil
import subprocess
import tempfile
import wave

import numpy as np
from PIL import Image

import icons
from drawlib import (BLUE, GRASS, INK, ORANGE, PINK, PURPLE, RED, SUN, TEAL, WHITE, Canvas,
                     darken_image, save_png, shade, star_points)
from scenery import cloud, hills

BUNDLE = "PARK_MUSIC"
BG_W, BG_H, CORE_W = 1708, 768, 1366
OX = (BG_W - CORE_W) // 2
RATE = 22050        # the notes and the accordion tune
LOOP_RATE = 44100   # the tuba loops: the mixer's own rate, so they are never resampled
# Peaks of one sound: a child plays with every finger and the mixer adds the sounds up, so
# three notes or drums together, or all four tuba notes, still stay below full scale.
NOTE_PEAK = 0.3
DRUM_PEAK = 0.3
TUBA_PEAK = 0.24
RAINBOW = [RED, ORANGE, SUN, GRASS, TEAL, BLUE, PURPLE, PINK, RED]
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def hz(name):
    """'C5' -> frequency."""
    n = 12 * (int(name[-1]) + 1) + NAMES.index(name[:-1])
    return 440.0 * 2 ** ((n - 69) / 12)


# Pitches the notes are generated at (the disk-audio test reads the same table from here).
KEYTAR_KEYS = ["C5", "D5", "E5", "F5", "G5", "A5", "B5", "C6"]  # a major scale
KEYTAR_SMALL = ["C6", "D6", "E6", "G6", "A6"]
KEYTAR_FLOWERS = ["G4", "C5", "E5", "G5"]
XYLOFON_KEYS = ["C6", "D6", "E6", "F6", "G6", "A6", "B6", "C7"]
TUBA_KEYS = ["A#1", "C2", "D2", "F2"]


# ---------------------------------------------------------------- sound
def timeline(seconds, rate=RATE):
    return np.arange(int(seconds * rate)) / rate


def envelope(x, attack, decay, release=0.03, rate=RATE):
    e = np.clip(x / attack, 0, 1) * np.exp(-np.maximum(x - attack, 0) / decay)
    r = int(release * rate)
    e[-r:] *= np.linspace(1, 0, r)
    return e


def partials(f, x, amps):
    """sum of (amp, ratio, decay seconds) sine partials."""
    return sum(a * np.sin(2 * np.pi * f * ratio * x) * np.exp(-x / d) for a, ratio, d in amps)


def normal(s, peak=0.7):
    return s * (peak / np.max(np.abs(s)))


def keytar_note(f, dur=1.1):
    x = timeline(dur)
    s = partials(f, x, [(1.0, 1, 0.9), (0.5, 2, 0.5), (0.3, 3, 0.3), (0.15, 4, 0.2), (0.08, 5, 0.15)])
    return normal(s * envelope(x, 0.006, 0.6), NOTE_PEAK)


def chime(f, dur=1.2):
    x = timeline(dur)
    s = partials(f, x, [(1.0, 1, 0.8), (0.4, 2.0, 0.4), (0.25, 3.0, 0.25), (0.12, 4.2, 0.12)])
    return normal(s * envelope(x, 0.004, 0.7), NOTE_PEAK)


def flower_note(f):
    """A little rising sparkle: the flower's root, its fifth and its octave."""
    out = np.zeros(int(1.3 * RATE))
    for k, ratio in enumerate([1, 1.5, 2]):
        n = chime(f * ratio, 1.0)
        start = int(k * 0.09 * RATE)
        out[start:start + len(n)] += n * (1 - 0.2 * k)
    return normal(out, NOTE_PEAK)


def xylofon_note(f, dur=0.9):
    x = timeline(dur)
    # Tuned bars: the third partial is tuned to three times the fundamental.
    s = partials(f, x, [(1.0, 1, 0.35), (0.35, 3, 0.06), (0.1, 6.0, 0.02)])
    return normal(s * envelope(x, 0.002, 0.3), NOTE_PEAK)


def noise(n, seed):
    return np.random.default_rng(seed).uniform(-1, 1, n)


def drum_sound(kind):
    if kind == "kick":
        x = timeline(0.6)
        f = 45 + 80 * np.exp(-x / 0.04)
        s = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-x / 0.25)
        s += 0.2 * noise(len(x), 1) * np.exp(-x / 0.01)
        return normal(s * envelope(x, 0.002, 10), DRUM_PEAK)
    if kind in ("snare", "tom"):
        x = timeline(0.5)
        f0 = 190 if kind == "snare" else 130
        f = f0 + 40 * np.exp(-x / 0.03)
        tone = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-x / (0.12 if kind == "snare" else 0.2))
        rattle = noise(len(x), 2) * np.exp(-x / 0.09) * (0.8 if kind == "snare" else 0.15)
        return normal((tone + rattle) * envelope(x, 0.002, 10), DRUM_PEAK)
    x = timeline(1.4 if kind == "crash" else 0.5)
    metal = sum(np.sign(np.sin(2 * np.pi * f * x)) for f in (540, 800, 1250, 1700, 2460, 3300)) / 6
    s = (0.5 * metal + noise(len(x), 3)) * np.exp(-x / (0.45 if kind == "crash" else 0.08))
    s = np.diff(s, prepend=0)  # brighter: cymbals live in the high end
    return normal(s * envelope(x, 0.002, 10), DRUM_PEAK * 0.8)


def loop_lengths(f, rate, seconds=1.0):
    """Lengths near `seconds` holding a whole number of periods of f (to 0.003 cycles), the
    nearest to whole first."""
    lengths = range(int(rate * seconds * 0.8), int(rate * seconds * 1.2))
    err = lambda n: abs(n * f / rate - round(n * f / rate))
    return sorted((n for n in lengths if err(n) < 0.003), key=err)


def tuba_loop(f, n):
    """A warm brass tone of n samples in which every partial completes whole periods."""
    cycles = round(n * f / LOOP_RATE)
    x = np.arange(n) / n  # one loop = 1
    s = sum((0.8 ** k) / (1 + 0.15 * k) * np.sin(2 * np.pi * cycles * (k + 1) * x + 0.3 * k) for k in range(8))
    s *= 1 + 0.08 * np.sin(2 * np.pi * 5 * x)  # a slow swell, five to a loop
    return normal(s, TUBA_PEAK)


def decoded_length(path):
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"],
                         check=True, capture_output=True).stdout
    return len(raw) // 2


def write_tuba_note(path, f):
    """The first loop length whose MP3 a gapless decoder gives back sample for sample."""
    for n in loop_lengths(f, LOOP_RATE):
        write_loop_mp3(path, tuba_loop(f, n))
        if decoded_length(path) == n:
            return
    raise RuntimeError(path + ": no loop length decodes exactly")


def accordion_tune():
    """A waltz for two reeds (the second tuned a little sharp, a musette), bass and chords,
    16 bars at 132 beats per minute; its tail wraps to its start, so it loops."""
    beat = 60 / 132
    melody = ("E5 2 G5 1 C6 2 B5 1 A5 2 G5 1 E5 3 F5 2 A5 1 D6 2 C6 1 B5 2 A5 1 G5 3 "
              "E5 2 G5 1 C6 2 E6 1 D6 2 C6 1 A5 3 B5 2 D6 1 G5 2 A5 1 B5 2 D6 1 C6 3 ").split()
    chords = ["C", "C", "F", "G", "G", "G", "C", "C", "C", "C", "F", "F", "G", "G", "G", "C"]
    roots = {"C": "C3", "F": "F3", "G": "G3"}
    triads = {"C": ["C4", "E4", "G4"], "F": ["F4", "A4", "C5"], "G": ["G4", "B4", "D5"]}
    length = int(len(chords) * 3 * beat * RATE)
    out = np.zeros(length + RATE)

    def reed(f, dur, vel):
        x = timeline(dur)
        saw = sum(np.sin(2 * np.pi * f * k * x) / k for k in range(1, 7))
        saw2 = sum(np.sin(2 * np.pi * f * 1.004 * k * x) / k for k in range(1, 7))
        return vel * (saw + 0.7 * saw2) * envelope(x, 0.03, 3.0, 0.06)

    t = 0.0
    for i in range(0, len(melody), 2):
        dur = int(melody[i + 1]) * beat
        start = int(t * RATE)
        n = reed(hz(melody[i]), dur * 0.95, 0.5)
        out[start:start + len(n)] += n
        t += dur
    for bar, chord in enumerate(chords):
        t0 = bar * 3 * beat
        b = reed(hz(roots[chord]), beat * 0.9, 0.45)
        s = int(t0 * RATE)
        out[s:s + len(b)] += b
        for k in (1, 2):
            for note in triads[chord]:
                c = reed(hz(note), beat * 0.5, 0.12)
                s = int((t0 + k * beat) * RATE)
                out[s:s + len(c)] += c
    looped = out[:length].copy()
    looped[:len(out) - length] += out[length:]
    return normal(looped, 0.7)


def write_wav(path, x, rate=RATE):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    assert np.max(np.abs(x)) < 0.95, path + " would clip"
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((x * 32767).astype("<i2").tobytes())


LEAD = 1152  # samples of context encoded on each side of a loop, trimmed again by the decoder


def crc16(data):
    """The LAME tag's CRC-16 (polynomial 0x8005, bits in reverse order, start 0)."""
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def write_loop_mp3(path, x):
    """An MP3 that a gapless decoder gives back as exactly the loop `x`. The encoder is handed
    the loop's tail, the loop and its head, so the edges are coded with the music around them
    (an MP3 frame's content depends on its neighbours); then the LAME tag's encoder delay and
    padding are raised by that context, and the decoder trims it with the encoder's own delay
    and padding."""
    wrapped = np.concatenate([x[-LEAD:], x, x[:LEAD]])
    with tempfile.TemporaryDirectory() as d:
        tmp = os.path.join(d, "loop.wav")
        write_wav(tmp, wrapped, LOOP_RATE)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", tmp, "-codec:a", "libmp3lame",
                        "-b:a", "128k", "-ac", "1", "-ar", str(LOOP_RATE), "-write_xing", "1", "-id3v2_version", "0",
                        "-map_metadata", "-1", path], check=True)
    data = bytearray(open(path, "rb").read())
    frame = 0
    assert data[:2] == b"\xff\xfb", path + ": does not start with an MPEG-1 layer III frame"
    tag = max(data.find(b"Xing", frame, frame + 64), data.find(b"Info", frame, frame + 64))
    assert tag > 0, path + ": no Xing/Info frame"
    flags = int.from_bytes(data[tag + 4:tag + 8], "big")
    lame = tag + 8 + 4 * bool(flags & 1) + 4 * bool(flags & 2) + 100 * bool(flags & 4) + 4 * bool(flags & 8)
    assert data[lame:lame + 4] == b"LAME" or data[lame:lame + 4] == b"Lavc", path + ": no LAME tag"
    at = lame + 21
    packed = int.from_bytes(data[at:at + 3], "big")
    delay, padding = packed >> 12, packed & 0xFFF
    delay, padding = delay + LEAD, padding + LEAD
    assert delay < 4096 and padding < 4096
    data[at:at + 3] = ((delay << 12) | padding).to_bytes(3, "big")
    data[lame + 34:lame + 36] = crc16(data[frame:frame + 190]).to_bytes(2, "big")
    open(path, "wb").write(bytes(data))


def sounds(root):
    snd = lambda game, name: os.path.join(root, game, "snd", name)
    for i, n in enumerate(KEYTAR_KEYS):
        write_wav(snd("keytar", "key%d.wav" % i), keytar_note(hz(n)))
    for i, n in enumerate(KEYTAR_SMALL):
        write_wav(snd("keytar", "smallkey%d.wav" % i), chime(hz(n)))
    for i, n in enumerate(KEYTAR_FLOWERS):
        write_wav(snd("keytar", "flowerkey%d.wav" % i), flower_note(hz(n)))
    for i, kind in enumerate(["kick", "snare", "crash", "tom", "hat"]):
        write_wav(snd("drum", "body%d.wav" % i), drum_sound(kind))
    for i, n in enumerate(XYLOFON_KEYS):
        write_wav(snd("xylofon", "key%d.wav" % i), xylofon_note(hz(n)))
    for i, n in enumerate(TUBA_KEYS):
        write_tuba_note(snd("tuba", "key%d.mp3" % i), hz(n))
    write_wav(os.path.join(root, "accordion", "music.wav"), accordion_tune())


# ---------------------------------------------------------------- pictures
def backdrop(path, top, bottom, hill_colors, seed):
    c = Canvas(BG_W, BG_H)
    c.vgradient(0, 0, BG_W, BG_H, top, bottom)
    for x, y, s in [(120, 110, 40), (1230, 90, 46), (700, 60, 28)]:
        cloud(c, OX + x, y, s)
    rnd = np.random.default_rng(seed)
    for _ in range(14):  # floating music notes
        x, y = rnd.uniform(0, BG_W), rnd.uniform(40, 420)
        col = (255, 255, 255, 110)
        c.ellipse(x, y, 11, 8, col)
        c.line([(x + 9, y), (x + 9, y - 34)], col, 4)
    hills(c, CORE_W, BG_H, BG_H * 0.8, hill_colors, seed, OX)
    c.save(path, opaque=True)


def save(c, root, rel, colors=None):
    save_png(c.final() if isinstance(c, Canvas) else c, os.path.join(root, rel), colors)


def key_picture(w, h, color, pressed=False, radius=14):
    """A key; pressed, it lights up: brighter, framed in white, a white star in its middle."""
    c = Canvas(w, h)
    lay = c.layer()
    body = shade(color, 1.1) if pressed else color
    lay.rrect(3, 3, w - 3, h - 3, radius, shade(color, 0.7))
    lay.rrect(3, 3, w - 3, h - (3 if pressed else 12), radius, body)
    if pressed:
        lay.rrect(8, 8, w - 8, h - 8, radius - 4, None, WHITE, 6)
        lay.star(w / 2, h * 0.62, w * 0.32, w * 0.14, WHITE)
    lay.rrect(10, 8, w - 10, h * 0.3, radius - 6, (255, 255, 255, 70))
    c.img.alpha_composite(lay.img)
    return c


def note_symbol(c, cx, cy, size, fill, outline=None):
    """An eighth note: a round head, its stem and a flag, within about size × size."""
    s = size / 100
    width = 6 * s if outline else 0
    c.line([(cx + 18 * s, cy + 30 * s), (cx + 18 * s, cy - 42 * s)], outline or fill, 16 * s if outline else 10 * s)
    c.poly([(cx + 14 * s, cy - 46 * s), (cx + 44 * s, cy - 22 * s), (cx + 40 * s, cy - 8 * s),
            (cx + 14 * s, cy - 26 * s)], fill, outline, width)
    c.ellipse(cx, cy + 32 * s, 24 * s, 18 * s, fill, outline, width)
    if outline:
        c.line([(cx + 18 * s, cy + 28 * s), (cx + 18 * s, cy - 40 * s)], fill, 8 * s)


def feedback_pictures(root):
    """The pictures every instrument shares: the note that flies from a touch, the ripple
    around it, the glow over the next key of a song, and the song button."""
    n = Canvas(80, 90)
    note_symbol(n, 34, 46, 80, WHITE, INK)
    save(n, root, "commons/note.png")
    r = Canvas(160, 160)
    r.glow(80, 80, 64, 64, (255, 255, 255, 90), 10)
    r.circle(80, 80, 66, None, WHITE, 10)
    save(r, root, "commons/ripple.png")
    g = Canvas(200, 200)  # the light stays well inside the picture: no edge shows
    g.glow(100, 100, 62, 62, (255, 250, 170, 230), 16)
    g.circle(100, 100, 76, None, (255, 255, 255, 230), 8)
    save(g, root, "commons/glow.png")
    for pressed in (False, True):
        b = Canvas(110, 110)
        col = shade(SUN, 1.15) if pressed else SUN
        b.circle(55, 58, 50, shade(ORANGE, 0.8))
        b.circle(55, 53 if not pressed else 56, 48, col)
        note_symbol(b, 48, 56 if not pressed else 59, 62, PURPLE)
        save(b, root, "commons/btn_song%s.png" % ("_pressed" if pressed else ""))


def song_menu(x, y):
    """The small song button (id "song") at (x, y) from the top right corner."""
    return ('  <menu id="songmenu">\n    <item id="song" normal="commons/btn_song.png" '
            'pressed="commons/btn_song_pressed.png" callback="song"\n'
            '          parentAnchor="UR" anchor="UR" x="%g" y="%g"/>\n  </menu>\n' % (x, y))


def flower(c, cx, cy, r, petal, center=SUN, rainbow=False):
    for k in range(6):
        a = math.radians(k * 60)
        col = RAINBOW[k] if rainbow else petal
        c.circle(cx + r * 0.55 * math.cos(a), cy + r * 0.55 * math.sin(a), r * 0.45, col)
    c.circle(cx, cy, r * 0.38, center)
    c.circle(cx - r * 0.1, cy - r * 0.1, r * 0.12, (255, 255, 255, 160))


def exit_button(root):
    img = Image.open(os.path.join(ASSETS, "commons", "btn_home.png"))
    save(img, root, "commons/btn_exit.png")
    save(darken_image(img, 0.78), root, "commons/btn_exit_pressed.png")


def exit_menu():
    return ('  <menu id="buttons">\n    <item id="exit" normal="commons/btn_exit.png" '
            'pressed="commons/btn_exit_pressed.png" callback="exit"\n'
            '          parentAnchor="UL" anchor="UL" x="16" y="-16"/>\n  </menu>\n')


def write_layout(root, game, comment, body, config):
    with open(os.path.join(root, game, game + ".xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<!-- %s\n     Generated by tools/artgen/music.py '
                'with its pictures: edit the geometry there. -->\n<ui>\n' % comment)
        f.write('  <image id="background" file="%s/bg.png"/>\n' % game)
        f.write(body)
        f.write(exit_menu())
        f.write('</ui>\n<config>\n')
        for kind, key, value in config:
            f.write('  <%s id="%s" value="%s"/>\n' % (kind, key, value))
        f.write('</config>\n')


def img(id_, file, x, y, visible=True):
    return '<image id="%s" file="%s" x="%g" y="%g"%s/>' % (id_, file, x, y, "" if visible else ' visible="false"')


# -- keytar
KEY_W, KEY_H, KEY_STEP, KEY_Y = 66, 220, 72, -70


def keytar(root):
    d = "keytar"
    backdrop(os.path.join(root, d, "bg.png"), (255, 170, 210), (255, 230, 240),
             [(250, 140, 190, 255), (230, 110, 170, 255)], 3)
    bw, bh = 1000, 470
    c = Canvas(bw, bh)
    lay = c.layer()
    # A guitar-shaped body: a round end on the left, the keyboard in the middle, the neck and
    # its head on the right.
    lay.ellipse(150, 250, 150, 205, PURPLE)
    lay.rrect(110, 90, 830, 410, 60, PURPLE)
    lay.rrect(800, 195, 985, 300, 30, shade(PURPLE, 0.8))
    lay.rrect(905, 165, 995, 330, 24, PINK)
    for k in range(3):
        lay.circle(950, 190 + k * 55, 10, SUN)
    lay.rrect(178, 118, 790, 392, 24, shade(PURPLE, 0.6))
    for x, y in [(95, 150), (95, 350)]:  # where the left flower keys sit
        flower(lay, x, y, 44, PINK)
    for x, y in [(862, 110), (862, 390)]:  # the right ones; the top one is the rainbow
        flower(lay, x, y, 44, SUN, rainbow=(y == 110))
    c.shadow_of(lay, 0, 8, 8, 110)
    save(c, root, d + "/body.png")
    body_x, body_y = 0, -20
    px = lambda x: body_x - bw / 2 + x
    py = lambda y: body_y + bh / 2 - y

    parts = ['  <image id="body" file="keytar/body.png" x="%g" y="%g"/>\n' % (body_x, body_y)]
    first_x = -((len(KEYTAR_KEYS) - 1) * KEY_STEP) / 2 - 60
    for group, colors in (("keynormal", None), ("keycolor", RAINBOW)):
        prefix = "key" if group == "keynormal" else "keycolor"
        parts.append('  <group id="%s">\n' % group)
        for i in range(len(KEYTAR_KEYS)):
            col = colors[i] if colors else WHITE
            name = "%s/%s%d" % (d, prefix, i)
            save(key_picture(KEY_W, KEY_H, col), root, name + ".png", 200)
            # Pressed, a plain key lights up in the colour its coloured twin has.
            save(key_picture(KEY_W, KEY_H, RAINBOW[i], True), root, name + "p.png", 200)
            x = first_x + i * KEY_STEP
            parts.append('    %s\n    %s\n' % (img("%s%d" % (prefix, i), name + ".png", x, KEY_Y),
                                                img("%s%dp" % (prefix, i), name + "p.png", x, KEY_Y)))
        parts.append('  </group>\n')
    # The small keys: round buttons above the keyboard, each its own colour.
    for i in range(len(KEYTAR_SMALL)):
        for pressed in (False, True):
            s = Canvas(70, 70)
            col = RAINBOW[i + 1]
            s.circle(35, 37, 31, shade(col, 0.7))
            s.circle(35, 33 if not pressed else 36, 29, shade(col, 1.15) if pressed else col)
            if pressed:
                s.circle(35, 36, 29, None, WHITE, 5)
            s.star(35, 34 if not pressed else 37, 16 if not pressed else 20, 7 if not pressed else 9, WHITE)
            save(s, root, "%s/smallkey%d%s.png" % (d, i, "p" if pressed else ""))
        x = first_x + 40 + i * 110
        parts.append('  %s\n  %s\n' % (img("smallkey%d" % i, "%s/smallkey%d.png" % (d, i), x, 105),
                                        img("smallkey%dp" % i, "%s/smallkey%dp.png" % (d, i), x, 105)))
    # The flower keys glow over the flowers of the body while they are held.
    for i, (x, y) in enumerate([(95, 150), (95, 350), (862, 110), (862, 390)]):
        g = Canvas(120, 120)
        g.glow(60, 60, 56, 56, (255, 255, 255, 200), 8)
        flower(g, 60, 60, 50, PINK if i < 2 else SUN, rainbow=(i == 2))
        save(g, root, "%s/flowerkey%d.png" % (d, i))
        parts.append('  %s\n' % img("flowerkey%d" % i, "%s/flowerkey%d.png" % (d, i), px(x), py(y)))
    parts.append(song_menu(-16, -16))
    write_layout(root, d, "Keytar: a body with four key groups; flower key 2 (the rainbow one) "
                 "switches between the plain and the coloured keyboard; the song button plays a tune "
                 "to follow.", "".join(parts),
                 [("float", "RowTime", 0.4), ("int", "KeysInRowToParticle", 4)])


# -- drum
DRUMS = [  # kind, x, y, w, h, plain colour
    ("bass", 0, -175, 330, 330, RED),
    ("snare", -300, -100, 250, 190, BLUE),
    ("cymbal", 330, 150, 280, 120, SUN),
    ("tom", 300, -100, 250, 190, GRASS),
    ("hat", -330, 150, 280, 120, ORANGE),
]


def drum_picture(kind, w, h, col):
    c = Canvas(w, h)
    lay = c.layer()
    if kind == "bass":
        lay.circle(w / 2, h / 2, w / 2 - 6, shade(col, 0.7))
        lay.circle(w / 2, h / 2, w / 2 - 22, (255, 245, 230, 255))
        lay.circle(w / 2, h / 2, w / 2 - 22, None, col, 10)
        for k in range(8):
            a = k * math.pi / 4
            lay.circle(w / 2 + (w / 2 - 14) * math.cos(a), h / 2 + (w / 2 - 14) * math.sin(a), 7, SUN)
        lay.star(w / 2, h / 2, 60, 26, col)
    elif kind in ("snare", "tom"):
        lay.rrect(16, h * 0.35, w - 16, h - 8, 20, col)
        for k in range(6):
            x = 30 + k * (w - 60) / 5
            lay.line([(x, h * 0.42), (x + 12, h - 16)], (255, 255, 255, 150), 5)
        lay.ellipse(w / 2, h * 0.35, w / 2 - 16, h * 0.22, shade(col, 0.7))
        lay.ellipse(w / 2, h * 0.33, w / 2 - 22, h * 0.19, (255, 245, 230, 255))
    else:
        lay.ellipse(w / 2, h / 2, w / 2 - 6, h / 2 - 20, shade(col, 0.75))
        lay.ellipse(w / 2, h / 2 - 6, w / 2 - 10, h / 2 - 26, col)
        lay.ellipse(w / 2 - w * 0.12, h / 2 - 14, w * 0.18, h * 0.08, (255, 255, 255, 140))
        lay.circle(w / 2, h / 2 - 6, 9, shade(col, 0.6))
    c.shadow_of(lay, 0, 5, 5, 100)
    return c


def drum(root):
    d = "drum"
    backdrop(os.path.join(root, d, "bg.png"), (255, 190, 120), (255, 236, 200),
             [(240, 150, 80, 255), (220, 120, 60, 255)], 4)
    # The stands behind the kit.
    st = Canvas(1000, 560)
    for x in (170, 830):
        st.line([(x, 120), (x, 540)], (120, 120, 140, 255), 10)
        st.line([(x - 60, 540), (x, 480), (x + 60, 540)], (120, 120, 140, 255), 8)
    save(st, root, d + "/stands.png", 64)
    parts = ['  <image id="stands" file="drum/stands.png" x="0" y="-60"/>\n']
    for group, prefix in (("bodynormal", "body"), ("bodycolor", "bodycolor")):
        parts.append('  <group id="%s">\n' % group)
        for i, (kind, x, y, w, h, col) in enumerate(DRUMS):
            colour = RAINBOW[(i * 2 + 1) % 8] if prefix == "bodycolor" else shade(col, 0.85)
            pic = drum_picture(kind, w, h, colour)
            if prefix == "bodycolor":
                pic.glow(w / 2, h / 2, w / 2.2, h / 2.2, (255, 255, 255, 60), 10)
            save(pic, root, "%s/%s%d.png" % (d, prefix, i), 200)
            parts.append('    %s\n' % img("%s%d" % (prefix, i), "%s/%s%d.png" % (d, prefix, i), x, y))
        parts.append('  </group>\n')
    write_layout(root, d, "Drum: the plain kit and, over it, the coloured kit that fades in while "
                 "the child drums fast.", "".join(parts),
                 [("float", "DrumScaleDeltaAnimation", 0.1), ("float", "DrumTimeAnimation", 0.3),
                  ("float", "RowTime", 0.5), ("int", "KeysInRowToParticle", 4), ("int", "FadeSpeed", 10)])


# -- xylophone
XY_CENTER_INDEX = 4
XY_WIDTH = 0.16      # radians from one bar's centre line to the next
XY_GAP = 0.012       # trimmed from each side of a sector
XY_INNER, XY_OUTER = 300, 600
XY_CY = -540          # ring centre, below the screen
XY_BAR_INNER = 315


def xylofon_geometry():
    # Bar k's centre line is straight up turned by (c − k) widths: for k = 0 … 7 that is +4 …
    # −3, a fan whose middle lies half a bar left of bar c, so the ring's centre sits that much
    # right of the screen's centre.
    n = len(XYLOFON_KEYS)
    mid = (XY_CENTER_INDEX - (n - 1) / 2) * XY_WIDTH
    cx = (XY_INNER + XY_OUTER) / 2 * math.sin(mid)
    bars = []
    for k in range(n):
        theta = math.pi / 2 + (XY_CENTER_INDEX - k) * XY_WIDTH
        length = 285 - k * 12
        rm = XY_BAR_INNER + length / 2
        bars.append((theta, length, cx + rm * math.cos(theta), XY_CY + rm * math.sin(theta), rm))
    return cx, mid, bars


def xylofon(root):
    d = "xylofon"
    backdrop(os.path.join(root, d, "bg.png"), (150, 215, 255), (220, 245, 255),
             [(130, 200, 90, 255), (100, 175, 70, 255)], 5)
    cx, mid, bars = xylofon_geometry()
    parts = []
    for k, (theta, length, x, y, rm) in enumerate(bars):
        for pressed in (False, True):
            w = 74
            b = Canvas(w, int(length))
            col = RAINBOW[k]
            b.rrect(4, 4, w - 4, length - 4, 16, shade(col, 0.7))
            b.rrect(4, 4, w - 4, length - 12, 16, shade(col, 1.15) if pressed else col)
            for yy in (34, length - 42):
                b.circle(w / 2, yy, 7, (220, 220, 230, 255))
            if pressed:
                b.rrect(9, 9, w - 9, length - 17, 12, None, WHITE, 7)
                b.star(w / 2, length / 2, 26, 11, WHITE)
            pic = b.final().rotate(math.degrees(theta - math.pi / 2), resample=Image.BICUBIC, expand=True)
            save(pic, root, "%s/key%d%s.png" % (d, k, "p" if pressed else ""), 200)
        parts.append('  %s\n  %s\n' % (img("key%d" % k, "%s/key%d.png" % (d, k), round(x, 1), round(y, 1)),
                                        img("key%dp" % k, "%s/key%dp.png" % (d, k), round(x, 1), round(y, 1))))
    rm_c = bars[XY_CENTER_INDEX][4]
    # The mallets, resting on the left and the right.
    m = Canvas(60, 260)
    m.line([(30, 60), (30, 250)], (190, 130, 70, 255), 10)
    m.circle(30, 40, 28, RED)
    m.circle(22, 32, 8, (255, 255, 255, 140))
    save(m, root, d + "/mallet.png")
    parts.append('  <image id="mallet" file="xylofon/mallet.png" x="-420" y="-230"/>\n')
    parts.append(song_menu(-16, -16))
    write_layout(root, d, "Xylophone: eight bars as a fan around a centre below the screen; each bar's "
                 "touch area is its ring sector (see the configuration); the song button plays a "
                 "tune to follow.", "".join(parts),
                 [("float", "RowTime", 0.4), ("int", "KeysInRowToParticle", 4),
                  ("int", "CollisionCenterKeyIndex", XY_CENTER_INDEX),
                  # from the pressed node of bar c (its centre) down to the ring's centre
                  ("float", "CollisionCenterPointYOffset", round(-(rm_c * math.sin(bars[XY_CENTER_INDEX][0])), 3)),
                  ("float", "CollisionInternalRadious", XY_INNER), ("float", "CollisionExternalRadious", XY_OUTER),
                  ("float", "CollisionAngleWidth", XY_WIDTH), ("float", "CollisionAngleGap", XY_GAP)])
    return mid


# -- tuba
def tuba_icon(c, cx, cy, r):
    """A tuba, white like the other game symbols: the coiled tube, the big bell opening up and
    to the right, three valve buttons and the mouthpiece. Drawn around (cx, cy) within r."""
    s = r / 50
    brass = (250, 170, 40, 255)
    c.ellipse(cx - 8 * s, cy + 10 * s, 22 * s, 22 * s, None, WHITE, 9 * s)
    c.poly([(cx - 2 * s, cy - 8 * s), (cx + 18 * s, cy - 34 * s), (cx + 38 * s, cy - 22 * s),
            (cx + 10 * s, cy + 4 * s)], WHITE)
    c.ellipse(cx + 28 * s, cy - 28 * s, 14 * s, 9 * s, WHITE)
    c.ellipse(cx + 28 * s, cy - 28 * s, 9 * s, 5 * s, brass)
    for k in range(3):
        x = cx - 22 * s + k * 9 * s
        c.rrect(x, cy - 24 * s, x + 6 * s, cy - 10 * s, 2 * s, WHITE)
        c.circle(x + 3 * s, cy - 26 * s, 3.5 * s, WHITE)
    c.line([(cx - 28 * s, cy + 4 * s), (cx - 38 * s, cy - 10 * s)], WHITE, 4 * s)
    c.circle(cx - 39 * s, cy - 12 * s, 4 * s, WHITE)


def tuba(root):
    d = "tuba"
    backdrop(os.path.join(root, d, "bg.png"), (120, 200, 170), (210, 245, 230),
             [(90, 170, 130, 255), (70, 150, 110, 255)], 6)
    # The body: a coiled brass tube (an upright oval loop), the wide bore rising from it to
    # the bell at the top right, three valves on top of the loop and the mouthpiece on the
    # left. The bell is its own picture ("horn", which pulses); its opening is that picture's
    # centre, where the sparkles come out.
    t = Canvas(560, 560)
    lay = t.layer()
    gold, dark, light = (255, 205, 60, 255), (200, 135, 25, 255), (255, 240, 170, 255)

    def tube(points, width):
        lay.line(points, dark, width + 12)
        lay.line(points, gold, width)
        lay.line([(x - width * 0.18, y - width * 0.18) for x, y in points], light, max(4, width // 5))

    # the wide bore, from the bottom of the loop up to the bell (canvas (490, 60))
    lay.poly([(300, 470), (360, 470), (520, 90), (420, 60)], dark)
    lay.poly([(310, 462), (352, 462), (505, 92), (432, 72)], gold)
    lay.line([(328, 455), (452, 88)], light, 10)
    # the coil
    lay.ellipse(230, 350, 150, 150, None, dark, 74)
    lay.ellipse(230, 350, 150, 150, None, gold, 58)
    lay.arc(230, 350, 136, 136, 200, 300, light, 10)
    lay.ellipse(230, 350, 82, 82, None, dark, 34)
    lay.ellipse(230, 350, 82, 82, None, gold, 22)
    # the bottom bow joining the coil to the bore
    tube([(250, 500), (300, 500), (330, 470)], 44)
    # three valves on top of the loop: casings with round buttons
    for k in range(3):
        x = 170 + k * 62
        lay.rrect(x - 22, 150, x + 22, 260, 10, dark)
        lay.rrect(x - 16, 150, x + 16, 256, 8, gold)
        lay.rrect(x - 10, 156, x - 4, 250, 3, light)
        lay.rrect(x - 6, 112, x + 6, 152, 3, (230, 230, 240, 255))
        lay.ellipse(x, 108, 22, 12, (240, 240, 250, 255), dark, 3)
    # the mouthpiece pipe
    tube([(120, 250), (70, 170), (60, 120)], 22)
    lay.ellipse(58, 104, 22, 12, (240, 240, 250, 255), dark, 3)
    t.shadow_of(lay, 0, 8, 8, 110)
    save(t, root, d + "/tuba.png", 200)
    # The bell: the bore flaring into a wide opening, seen from the front and a little above.
    horn = Canvas(280, 280)
    hl = horn.layer()
    hl.poly([(0, 280), (60, 280), (255, 170), (25, 110)], dark)
    hl.poly([(8, 272), (56, 272), (245, 165), (35, 116)], gold)
    hl.ellipse(140, 140, 124, 70, dark)
    hl.ellipse(140, 140, 114, 62, gold)
    hl.ellipse(140, 140, 92, 46, (150, 90, 20, 255))
    hl.ellipse(140, 146, 58, 26, (95, 55, 10, 255))
    hl.arc(140, 140, 104, 55, 190, 300, light, 8)
    horn.shadow_of(hl, 0, 6, 6, 90)
    save(horn, root, d + "/horn.png", 200)
    parts = ['  <image id="tuba" file="tuba/tuba.png" x="-40" y="-90"/>\n',
             '  <image id="horn" file="tuba/horn.png" x="170" y="130"/>\n']
    for i in range(len(TUBA_KEYS)):
        for pressed in (False, True):
            # A valve button: a big round cap in a brass ring that goes down and lights up
            # while held.
            k = Canvas(110, 150)
            col = RAINBOW[i * 2]
            k.circle(55, 86, 52, (205, 140, 30, 255))
            k.circle(55, 82, 48, (255, 205, 60, 255))
            yy = 66 if not pressed else 74
            if pressed:
                k.glow(55, yy + 10, 54, 40, (255, 255, 255, 200), 8)
            k.circle(55, yy + 16, 44, shade(col, 0.6))
            k.circle(55, yy + 10, 44, shade(col, 1.15) if pressed else col)
            k.circle(55, yy + 10, 30, None, WHITE if pressed else shade(col, 1.25), 6)
            k.ellipse(40, yy - 8, 14, 8, (255, 255, 255, 170))
            save(k, root, "%s/key%d%s.png" % (d, i, "p" if pressed else ""))
        x = -200 + i * 130
        parts.append('  %s\n  %s\n' % (img("key%d" % i, "%s/key%d.png" % (d, i), x, -250),
                                        img("key%dp" % i, "%s/key%dp.png" % (d, i), x, -250)))
    # Two light bars per key: one row of four on the left, one on the right, lit while held.
    for i in range(8):
        b = Canvas(120, 44)
        col = RAINBOW[(i % 4) * 2]
        b.glow(60, 22, 56, 18, col[:3] + (140,), 6)
        b.rrect(12, 10, 108, 34, 12, shade(col, 1.2))
        save(b, root, "%s/bar%d.png" % (d, i))
        x = -420 if i < 4 else 420
        parts.append('  %s\n' % img("bar%d" % i, "%s/bar%d.png" % (d, i), x, -160 + (i % 4) * 70, False))
    write_layout(root, d, "Tuba: four valve keys; each held key loops its note and lights two bars; "
                 "the bell pulses while any note sounds.", "".join(parts),
                 [("float", "HornScaleAnimation", 1.15), ("float", "HornTimeAnimation", 0.5)])


# -- accordion
BELLOWS_W, BELLOWS_H = 480, 330
WHEEL_W = 150


def accordion(root):
    d = "accordion"
    backdrop(os.path.join(root, d, "bg.png"), (200, 170, 255), (240, 230, 255),
             [(170, 140, 230, 255), (150, 115, 210, 255)], 7)
    b = Canvas(BELLOWS_W, BELLOWS_H)
    folds = 12
    fw = BELLOWS_W / folds
    for k in range(folds):
        x0 = k * fw
        col = [PINK, (255, 160, 205, 255)][k % 2]
        b.poly([(x0, 20), (x0 + fw, 0), (x0 + fw, BELLOWS_H), (x0, BELLOWS_H - 20)] if k % 2 else
               [(x0, 0), (x0 + fw, 20), (x0 + fw, BELLOWS_H - 20), (x0, BELLOWS_H)], col)
        b.line([(x0, 0), (x0, BELLOWS_H)], shade(PINK, 0.7), 3)
    save(b, root, d + "/bellows.png", 64)
    for name, w, col in (("wheel", WHEEL_W, PURPLE), ("right", 210, PURPLE)):
        c = Canvas(w, 380)
        lay = c.layer()
        lay.rrect(6, 6, w - 6, 374, 24, col)
        lay.rrect(18, 18, w - 18, 362, 16, shade(col, 1.25))
        if name == "wheel":
            lay.circle(w / 2, 190, 50, shade(col, 0.7))  # the handle the child turns
            lay.circle(w / 2, 190, 40, SUN)
            # The hint: a double arrow, pull left and right.
            for sign in (-1, 1):
                tip = w / 2 + sign * 58
                lay.poly([(tip, 62), (tip - sign * 28, 40), (tip - sign * 28, 84)], WHITE, INK, 3)
            lay.rrect(w / 2 - 32, 54, w / 2 + 32, 70, 6, WHITE)
        else:
            for k in range(12):
                lay.circle(60 + (k % 3) * 45, 70 + (k // 3) * 75, 16, [WHITE, SUN, TEAL][k % 3])
        c.shadow_of(lay, 0, 6, 6, 100)
        save(c, root, "%s/%s.png" % (d, name), 200)
    st = Canvas(90, 90)
    st.star(45, 45, 42, 18, SUN, outline=ORANGE, width=3)
    save(st, root, d + "/star.png")
    for name, w, h in (("trumpet_down", 70, 120), ("trumpet_over", 170, 120)):
        for pressed in (False, True):
            t = Canvas(w, h)
            gold = (255, 205, 60, 255) if not pressed else (255, 225, 120, 255)
            if name == "trumpet_down":
                t.rrect(22, 0, 48, h, 10, gold)
                t.rrect(12, 40, 58, 60, 8, shade(gold, 0.8))
            else:
                t.poly([(w / 2 - 18, h), (w / 2 + 18, h), (w - 8, 16), (8, 16)], gold)
                t.ellipse(w / 2, 18, w / 2 - 8, 16, shade(gold, 0.7))
                t.ellipse(w / 2, 18, w / 2 - 22, 9, (150, 90, 20, 255))
            save(t, root, "%s/%s%s.png" % (d, name, "_pressed" if pressed else ""))
    wheel_x, right_x = -355, 305
    bellows_x = wheel_x + WHEEL_W / 2 + BELLOWS_W / 2
    # Right end of the bellows stays fixed: the wheel travels two thirds of the bellows' width.
    limit_x = wheel_x + BELLOWS_W * 2 / 3
    parts = ['  <image id="right" file="accordion/right.png" x="%g" y="-60"/>\n' % right_x,
             '  <image id="accordion" file="accordion/bellows.png" x="%g" y="-60"/>\n' % bellows_x,
             '  <image id="wheel" file="accordion/wheel.png" x="%g" y="-60"/>\n' % wheel_x,
             '  <image id="star" file="accordion/star.png" x="%g" y="-60"/>\n' % wheel_x,
             '  <group id="wheelLimit" x="%g" sizeX="0" sizeY="0"/>\n' % limit_x,
             '  <menu id="trumpet">\n'
             '    <item id="trumpet_down" normal="accordion/trumpet_down.png" pressed="accordion/trumpet_down_pressed.png"'
             ' callback="trumpet_down" x="%g" y="180"/>\n' % right_x +
             '    <item id="trumpet_over" normal="accordion/trumpet_over.png" pressed="accordion/trumpet_over_pressed.png"'
             ' callback="trumpet_over" x="%g" y="265"/>\n  </menu>\n' % right_x]
    write_layout(root, d, "Accordion: drag the wheel (the left end) left and right; the bellows "
                 "follow it and the tune plays while the wheel moves fast enough.", "".join(parts),
                 [("float", "MusicVolumeSpeedFactor", 400), ("float", "MinTimeToPlayMusic", 60),
                  ("float", "TrumpetScaleAnimation", 1.2), ("float", "TrumpetTimeAnimation", 0.6)])


ASSETS = None


def generate(assets, content):
    global ASSETS
    ASSETS = assets
    root = os.path.join(content, BUNDLE)
    for game in ("keytar", "drum", "xylofon", "tuba", "accordion"):
        shutil.rmtree(os.path.join(root, game), ignore_errors=True)
        os.makedirs(os.path.join(root, game), exist_ok=True)
    exit_button(root)
    feedback_pictures(root)
    keytar(root)
    drum(root)
    xylofon(root)
    tuba(root)
    accordion(root)
    sounds(root)
