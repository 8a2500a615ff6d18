"""Synthesises every sound of the app: button effects, selection notes, the whoosh, the splash
jingle and the music loops. All notes are real pitches (equal temperament, A4 = 440 Hz).

Effects and home/splash music are 22.05 kHz mono 16-bit WAV; the screens whose music is an
MP3 get it through ffmpeg. Loops are rendered with their tails wrapped around to the start,
so they repeat without a click.
"""
import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 22050
rng = np.random.default_rng(7)


def midi(n):
    return 440.0 * 2 ** ((n - 69) / 12)


NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def m(name):
    """'C5' -> MIDI number."""
    return 12 * (int(name[-1]) + 1) + NOTE[name[:-1]]


def t(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def env(n, attack=0.005, decay=0.3, sustain=0.0, release=0.05, hold=None):
    """Attack, then an exponential decay towards `sustain`, and a short release at the end."""
    x = np.arange(n) / RATE
    a = np.clip(x / max(attack, 1e-4), 0, 1)
    d = sustain + (1 - sustain) * np.exp(-np.maximum(x - attack, 0) / max(decay, 1e-4))
    e = a * d
    r = int(release * RATE)
    if r and n > r:
        e[-r:] *= np.linspace(1, 0, r)
    return e


# -- instruments: each returns a mono float array for one note
def marimba(f, dur=0.5, vel=1.0):
    x = t(dur)
    s = np.sin(2 * np.pi * f * x) + 0.25 * np.sin(2 * np.pi * f * 3.93 * x) * np.exp(-x / 0.04)
    return vel * 0.6 * s * env(len(x), 0.002, 0.22, 0, 0.03)


def bell(f, dur=1.0, vel=1.0):
    x = t(dur)
    s = (np.sin(2 * np.pi * f * x) + 0.45 * np.sin(2 * np.pi * f * 2.0 * x) * np.exp(-x / 0.35)
         + 0.2 * np.sin(2 * np.pi * f * 3.0 * x) * np.exp(-x / 0.15))
    return vel * 0.45 * s * env(len(x), 0.003, 0.5, 0, 0.05)


def pluck(f, dur=0.4, vel=1.0):
    x = t(dur)
    s = sum((0.7 ** k) * np.sin(2 * np.pi * f * (k + 1) * x) * np.exp(-x * (4 + 3 * k)) for k in range(5))
    return vel * 0.5 * s * env(len(x), 0.002, 0.6, 0, 0.03)


def pad(f, dur=2.0, vel=1.0):
    x = t(dur)
    tri = 2 * np.abs(2 * ((f * x) % 1) - 1) - 1
    s = 0.6 * tri + 0.4 * np.sin(2 * np.pi * f * 1.003 * x)
    return vel * 0.18 * s * env(len(x), 0.25, 2.0, 0.6, 0.3)


def bass(f, dur=0.5, vel=1.0):
    x = t(dur)
    s = np.sin(2 * np.pi * f * x) + 0.3 * np.sin(4 * np.pi * f * x)
    return vel * 0.5 * s * env(len(x), 0.005, 0.35, 0.3, 0.05)


def kick(vel=1.0):
    x = t(0.25)
    f = 50 + 90 * np.exp(-x / 0.03)
    ph = 2 * np.pi * np.cumsum(f) / RATE
    return vel * 0.7 * np.sin(ph) * np.exp(-x / 0.08)


def hat(vel=1.0):
    x = t(0.06)
    n = rng.standard_normal(len(x))
    n = np.diff(n, prepend=0)  # crude high-pass
    return vel * 0.08 * n * np.exp(-x / 0.015)


def shaker(vel=1.0):
    x = t(0.1)
    n = np.diff(rng.standard_normal(len(x)), prepend=0)
    return vel * 0.05 * n * np.sin(np.pi * np.minimum(x / 0.1, 1))


# -- mixing
class Track:
    def __init__(self, seconds, tail=1.5):
        self.length = int(seconds * RATE)
        self.buf = np.zeros(self.length + int(tail * RATE))

    def add(self, at, sound):
        i = int(at * RATE)
        n = min(len(sound), len(self.buf) - i)
        self.buf[i:i + n] += sound[:n]

    def looped(self):
        out = self.buf[:self.length].copy()
        tail = self.buf[self.length:]
        out[:len(tail)] += tail
        return out

    def once(self):
        return self.buf[:self.length]


def normalise(x, peak=0.8):
    mx = np.max(np.abs(x))
    return x * (peak / mx) if mx > 0 else x


def fade_edges(x, ms=4):
    n = int(ms / 1000 * RATE)
    x = x.copy()
    x[:n] *= np.linspace(0, 1, n)
    x[-n:] *= np.linspace(1, 0, n)
    return x


def write_wav(path, x):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = (np.clip(x, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def write_mp3(path, x):
    with tempfile.TemporaryDirectory() as d:
        tmp = os.path.join(d, "m.wav")
        write_wav(tmp, x)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", tmp, "-codec:a", "libmp3lame",
                        "-b:a", "64k", "-ac", "1", "-ar", str(RATE), "-map_metadata", "-1", path],
                       check=True)


# -- effects
def effect_notes(notes, inst=marimba, step=0.07, dur=0.5, vel=1.0):
    tr = Track(step * len(notes) + dur, 0)
    for i, n in enumerate(notes):
        tr.add(i * step, inst(midi(m(n)), dur, vel))
    return fade_edges(normalise(tr.once(), 0.7))


def whoosh():
    x = t(1.0)
    n = rng.standard_normal(len(x))
    # a moving band-pass: two one-pole filters whose cut-off sweeps up and down again
    sweep = 300 + 2500 * np.sin(np.pi * x / 1.0) ** 2
    lo = np.zeros_like(n)
    hi = np.zeros_like(n)
    a_prev = 0.0
    b_prev = 0.0
    for i in range(len(n)):
        a = 1 - np.exp(-2 * np.pi * sweep[i] / RATE)
        a_prev += a * (n[i] - a_prev)
        b = 1 - np.exp(-2 * np.pi * sweep[i] * 0.35 / RATE)
        b_prev += b * (a_prev - b_prev)
        lo[i] = a_prev
        hi[i] = a_prev - b_prev
    s = hi * np.sin(np.pi * np.minimum(x / 1.0, 1)) ** 1.5
    # a sparkle of two high bell notes on top, as the stars pass
    tr = Track(1.0, 0)
    tr.add(0, normalise(s, 0.6))
    tr.add(0.35, bell(midi(m("E6")), 0.6, 0.25))
    tr.add(0.5, bell(midi(m("B6")), 0.5, 0.2))
    return fade_edges(normalise(tr.once(), 0.75), 10)


def pop_out():
    """Buttons springing out of a park: a quick rising bubble plus a chord."""
    x = t(0.18)
    f = 400 + 1400 * (x / 0.18)
    bub = 0.5 * np.sin(2 * np.pi * np.cumsum(f) / RATE) * env(len(x), 0.003, 0.08, 0, 0.02)
    tr = Track(0.7, 0)
    tr.add(0, bub)
    for i, n in enumerate(["C6", "E6", "G6"]):
        tr.add(0.1 + i * 0.05, bell(midi(m(n)), 0.5, 0.5))
    return fade_edges(normalise(tr.once(), 0.7))


def intro_chime():
    tr = Track(2.2, 0)
    notes = ["C5", "D5", "E5", "G5", "A5", "C6", "D6", "E6", "G6", "C7"]
    for i, n in enumerate(notes):
        tr.add(i * 0.09, bell(midi(m(n)), 1.2, 0.6 + 0.04 * i))
    for n in ["C5", "E5", "G5"]:
        tr.add(0.9, pad(midi(m(n)), 1.3, 1.2))
    return fade_edges(normalise(tr.once(), 0.75), 30)


def jingle():
    """The splash jingle: three pops (one per logo) and a happy cadence, 3 s."""
    tr = Track(3.0, 0)
    beat = 0.25
    mel = [(0, "G5"), (1, "C6"), (3, "E6"), (4, "D6"), (5, "C6"), (6, "D6"), (7, "E6"),
           (8, "G6"), (10, "E6"), (11, "C7")]
    for b, n in mel:
        tr.add(b * beat, bell(midi(m(n)), 0.9))
    for b, ns in [(0, ["C4", "G4"]), (4, ["F3", "C4"]), (6, ["G3", "D4"]), (8, ["C4", "E4", "G4"])]:
        for n in ns:
            tr.add(b * beat, pad(midi(m(n)), 3.0 - b * beat if b == 8 else 0.55, 1.4))
        tr.add(b * beat, bass(midi(m(ns[0]) - 12), 0.6 if b < 8 else 1.0, 0.8))
    for b in (0, 3, 6):  # a marimba pop under each logo
        tr.add(b * beat + 0.025, marimba(midi(m("C5") + (0, 4, 7)[b // 3]), 0.4, 0.6))
    return fade_edges(normalise(tr.once(), 0.8), 40)


# -- music loops
CHORDS = {"C": ["C", "E", "G"], "G": ["G", "B", "D"], "Am": ["A", "C", "E"], "F": ["F", "A", "C"],
          "Dm": ["D", "F", "A"], "Em": ["E", "G", "B"], "Bb": ["A#", "D", "F"], "D": ["D", "F#", "A"],
          "A": ["A", "C#", "E"], "Bm": ["B", "D", "F#"], "Gm": ["G", "A#", "D"]}


def chord_notes(name, octave):
    return [m(n + str(octave)) for n in CHORDS[name]]


def song(bpm, chords, melody, lead, drums=True, beats_per_chord=4, pad_vel=1.0, bass_pattern=(0, 2)):
    beat = 60.0 / bpm
    total = beat * beats_per_chord * len(chords)
    tr = Track(total, 2.5)
    for ci, ch in enumerate(chords):
        t0 = ci * beats_per_chord * beat
        for n in chord_notes(ch, 4):
            tr.add(t0, pad(midi(n), beats_per_chord * beat + 0.2, pad_vel))
        root = chord_notes(ch, 2)[0]
        for b in bass_pattern:
            tr.add(t0 + b * beat, bass(midi(root + (7 if b % 4 == 2 and len(bass_pattern) > 2 else 0)),
                                       beat * 1.5, 0.9))
        if drums:
            for b in range(beats_per_chord):
                if b % 2 == 0:
                    tr.add(t0 + b * beat, kick(0.8))
                tr.add(t0 + b * beat + beat / 2, hat(1.0))
                tr.add(t0 + b * beat, shaker(0.8))
    for b, n, d in melody:
        tr.add(b * beat, lead(midi(m(n)), max(d * beat, 0.25) + 0.3))
    return normalise(tr.looped(), 0.7)


def home_music():
    mel = [(0, "E5", 1), (1, "G5", 1), (2, "C6", 1.5), (3.5, "G5", .5), (4, "B5", 1), (5, "D6", 1),
           (6, "B5", 1), (7, "G5", 1), (8, "A5", 1), (9, "C6", 1), (10, "E6", 1.5), (11.5, "D6", .5),
           (12, "C6", 1), (13, "A5", 1), (14, "F5", 1), (15, "G5", 1)]
    return song(100, ["C", "G", "Am", "F"], mel, marimba)


def stories_music():
    mel = [(0, "A5", 1), (1, "C6", 1), (2, "F6", 2), (4, "E6", 1), (5, "C6", 1), (6, "G5", 2),
           (8, "F5", 1), (9, "A5", 1), (10, "D6", 2), (12, "C6", 1), (13, "A#5", 1), (14, "A5", 1),
           (15, "G5", 1)]
    return song(88, ["F", "C", "Dm", "Bb"], mel, bell, drums=False, pad_vel=1.2)


def clips_music():
    mel = [(0, "D5", .5), (.5, "G5", .5), (1, "B5", 1), (2, "A5", .5), (2.5, "G5", .5), (3, "B5", 1),
           (4, "D6", .5), (4.5, "C6", .5), (5, "B5", .5), (5.5, "A5", .5), (6, "F#5", 1), (7, "A5", 1),
           (8, "E5", .5), (8.5, "G5", .5), (9, "C6", 1), (10, "B5", .5), (10.5, "A5", .5), (11, "G5", 1),
           (12, "D5", .5), (12.5, "F#5", .5), (13, "A5", 1), (14, "G5", 2)]
    return song(112, ["G", "D", "C", "D"], mel, pluck, bass_pattern=(0, 1, 2, 3))


def moreapps_music():
    mel = [(0, "F#5", 1), (1, "A5", 1), (2, "D6", 1), (3, "A5", 1), (4, "C#6", 1.5), (5.5, "B5", .5),
           (6, "A5", 2), (8, "B5", 1), (9, "D6", 1), (10, "F#6", 1), (11, "D6", 1), (12, "E6", 1),
           (13, "C#6", 1), (14, "A5", 2)]
    return song(104, ["D", "A", "Bm", "G"], mel, marimba)


SELECTION_SCALE = ["C5", "D5", "E5", "F5", "G5", "A5", "B5", "C6", "D6", "E6", "F6", "G6", "A6"]


def generate(assets):
    def p(rel):
        return os.path.join(assets, rel)

    write_wav(p("commons/screen_next.wav"), whoosh())
    write_wav(p("commons/btn_home.wav"), effect_notes(["G5", "E5", "C5"], marimba, 0.08))
    for i, n in enumerate(SELECTION_SCALE, start=1):
        x = marimba(midi(m(n)), 0.4) + 0.3 * bell(midi(m(n) + 12), 0.4, 0.5)
        write_wav(p("commons/arrow_secuence/btn_seleccion%d.wav" % i), fade_edges(normalise(x, 0.7)))
    write_wav(p("home/btn_chapters.wav"), effect_notes(["C5", "E5", "G5", "C6"], bell))
    write_wav(p("home/btn_clips.wav"), effect_notes(["D5", "F#5", "A5", "D6"], marimba))
    write_wav(p("home/btn_games.wav"), effect_notes(["E5", "G#5", "B5", "E6"], pluck))
    write_wav(p("home/btn_apps.wav"), effect_notes(["F5", "A5", "C6", "F6"], bell))
    write_wav(p("home/menu_intro.wav"), intro_chime())
    write_wav(p("home/menu_planetas.wav"), pop_out())
    write_wav(p("home/music.wav"), home_music())
    write_wav(p("splash/music.wav"), jingle())
    write_mp3(p("videos/music.mp3"), stories_music())
    write_mp3(p("clips/music.mp3"), clips_music())
    write_mp3(p("moreapps/music.mp3"), moreapps_music())
