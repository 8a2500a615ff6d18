"""Small drawing kit for the app's pictures: supersampled shapes, soft shadows, outlined text.

Every picture is drawn at SS times its final size and scaled down once, which gives smooth
edges without any anti-aliasing support in the drawing calls. Coordinates are final pixels,
y pointing down (PIL's convention).
"""
import math
import os

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

SS = 4
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_BOOK = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# The app's palette: bright, friendly colours and a deep purple instead of black for lines.
INK = (58, 46, 90, 255)
WHITE = (255, 255, 255, 255)
SKY = (91, 192, 235, 255)
SUN = (253, 231, 76, 255)
GRASS = (155, 197, 61, 255)
RED = (229, 89, 52, 255)
ORANGE = (250, 121, 33, 255)
PURPLE = (142, 95, 209, 255)
PINK = (255, 111, 181, 255)
TEAL = (46, 196, 182, 255)
BLUE = (60, 110, 220, 255)
CREAM = (255, 248, 225, 255)


def rgba(c, a=None):
    c = tuple(c)
    if len(c) == 3:
        c = c + (255,)
    if a is not None:
        c = c[:3] + (a,)
    return c


def shade(c, f):
    """Darker (f < 1) or lighter (f > 1, towards white) variant of a colour."""
    r, g, b, a = rgba(c)
    if f <= 1:
        return (int(r * f), int(g * f), int(b * f), a)
    t = f - 1
    return (int(r + (255 - r) * t), int(g + (255 - g) * t), int(b + (255 - b) * t), a)


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0), direct=False, ss=SS):
        self.w, self.h = w, h
        self.ss = ss
        self.direct = direct
        self.img = Image.new("RGBA", (w * self.ss, h * self.ss), rgba(bg))
        self.d = ImageDraw.Draw(self.img)

    def box(self, x0, y0, x1, y1):
        return [x0 * self.ss, y0 * self.ss, x1 * self.ss, y1 * self.ss]

    def _translucent(self, *colors):
        """ImageDraw replaces pixels; a colour with partial alpha must be blended instead, so such
        shapes are drawn on a scratch layer that is composited afterwards."""
        return not self.direct and any(c is not None and len(rgba(c)) == 4 and rgba(c)[3] < 255 for c in colors)

    def _blended(self, draw_on):
        lay = Canvas(self.w, self.h, direct=True, ss=self.ss)
        draw_on(lay)
        self.img.alpha_composite(lay.img)

    # -- shapes
    def ellipse(self, cx, cy, rx, ry, fill, outline=None, width=0):
        if self._translucent(fill, outline):
            return self._blended(lambda l: l.ellipse(cx, cy, rx, ry, fill, outline, width))
        self.d.ellipse(self.box(cx - rx, cy - ry, cx + rx, cy + ry), fill=rgba(fill) if fill else None,
                       outline=rgba(outline) if outline else None, width=int(width * self.ss))

    def circle(self, cx, cy, r, fill, outline=None, width=0):
        self.ellipse(cx, cy, r, r, fill, outline, width)

    def rrect(self, x0, y0, x1, y1, radius, fill, outline=None, width=0):
        if self._translucent(fill, outline):
            return self._blended(lambda l: l.rrect(x0, y0, x1, y1, radius, fill, outline, width))
        self.d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=radius * self.ss,
                                 fill=rgba(fill) if fill else None,
                                 outline=rgba(outline) if outline else None, width=int(width * self.ss))

    def rect(self, x0, y0, x1, y1, fill):
        if self._translucent(fill):
            return self._blended(lambda l: l.rect(x0, y0, x1, y1, fill))
        self.d.rectangle(self.box(x0, y0, x1, y1), fill=rgba(fill))

    def poly(self, pts, fill, outline=None, width=0):
        if self._translucent(fill, outline):
            return self._blended(lambda l: l.poly(pts, fill, outline, width))
        p = [(x * self.ss, y * self.ss) for x, y in pts]
        self.d.polygon(p, fill=rgba(fill) if fill else None)
        if outline and width:
            self.d.line(p + [p[0]], fill=rgba(outline), width=int(width * self.ss), joint="curve")
            r = width * self.ss / 2
            for x, y in p:
                self.d.ellipse([x - r, y - r, x + r, y + r], fill=rgba(outline))

    def line(self, pts, color, width):
        if self._translucent(color):
            return self._blended(lambda l: l.line(pts, color, width))
        p = [(x * self.ss, y * self.ss) for x, y in pts]
        self.d.line(p, fill=rgba(color), width=int(width * self.ss), joint="curve")
        r = width * self.ss / 2
        for x, y in (p[0], p[-1]):
            self.d.ellipse([x - r, y - r, x + r, y + r], fill=rgba(color))

    def arc(self, cx, cy, rx, ry, start, end, color, width):
        if self._translucent(color):
            return self._blended(lambda l: l.arc(cx, cy, rx, ry, start, end, color, width))
        self.d.arc(self.box(cx - rx, cy - ry, cx + rx, cy + ry), start, end, fill=rgba(color),
                   width=int(width * self.ss))

    def pieslice(self, cx, cy, r, start, end, fill):
        if self._translucent(fill):
            return self._blended(lambda l: l.pieslice(cx, cy, r, start, end, fill))
        self.d.pieslice(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=rgba(fill))

    def star(self, cx, cy, r_out, r_in, fill, points=5, rot=-90, outline=None, width=0):
        self.poly(star_points(cx, cy, r_out, r_in, points, rot), fill, outline, width)

    def heart(self, cx, cy, size, fill):
        pts = []
        for i in range(64):
            t = i / 64 * 2 * math.pi
            x = 16 * math.sin(t) ** 3
            y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
            pts.append((cx + x * size / 32, cy + y * size / 32))
        self.poly(pts, fill)

    # -- text
    def text(self, x, y, txt, size, fill, font=FONT_BOLD, anchor="mm", outline=None, stroke=0,
             spacing=0.25, align="center"):
        if self._translucent(fill):
            return self._blended(lambda l: l.text(x, y, txt, size, fill, font, anchor, outline, stroke, spacing, align))
        f = ImageFont.truetype(font, int(size * self.ss))
        self.d.multiline_text((x * self.ss, y * self.ss), txt, font=f, fill=rgba(fill), anchor=anchor,
                              stroke_width=int(stroke * self.ss),
                              stroke_fill=rgba(outline) if outline else None,
                              spacing=int(size * self.ss * spacing), align=align)

    def text_width(self, txt, size, font=FONT_BOLD):
        f = ImageFont.truetype(font, int(size * self.ss))
        return self.d.textlength(txt, font=f) / self.ss

    # -- compositing
    def paste(self, other, x, y):
        """Draws another canvas (or final-size image) with its top-left corner at (x, y)."""
        src = other.img if isinstance(other, Canvas) else other.resize(
            (other.width * self.ss, other.height * self.ss), Image.LANCZOS)
        self.img.alpha_composite(src, (int(x * self.ss), int(y * self.ss)))

    def layer(self):
        return Canvas(self.w, self.h, ss=self.ss)

    def shadow_of(self, lay, dx=0, dy=6, blur=6, alpha=90):
        """Composites a soft shadow of the layer's shape, then the layer itself."""
        a = lay.img.getchannel("A").point(lambda v: v * alpha // 255)
        sh = Image.new("RGBA", lay.img.size, (40, 20, 60, 0))
        sh.putalpha(a)
        sh = sh.filter(ImageFilter.GaussianBlur(blur * self.ss))
        self.img.alpha_composite(sh, (int(dx * self.ss), int(dy * self.ss)))
        self.img.alpha_composite(lay.img)

    def glow(self, cx, cy, rx, ry, color, blur):
        """A soft blurred ellipse of light."""
        lay = Canvas(self.w, self.h, direct=True, ss=self.ss)
        lay.ellipse(cx, cy, rx, ry, color)
        self.img.alpha_composite(lay.img.filter(ImageFilter.GaussianBlur(blur * self.ss)))

    def gloss(self, x0, y0, x1, y1, radius, alpha=70):
        """A white highlight over the upper part of a rounded shape."""
        lay = self.layer()
        lay.rrect(x0, y0, x1, y1, radius, (255, 255, 255, alpha))
        self.img.alpha_composite(lay.img)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        top, bottom = rgba(top), rgba(bottom)
        h = int((y1 - y0) * self.ss)
        grad = Image.new("RGBA", (1, max(h, 1)))
        for i in range(max(h, 1)):
            t = i / max(h - 1, 1)
            grad.putpixel((0, i), tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(4)))
        grad = grad.resize((int((x1 - x0) * self.ss), max(h, 1)))
        self.img.alpha_composite(grad, (int(x0 * self.ss), int(y0 * self.ss)))

    def clip_to(self, mask_canvas):
        """Keeps only the pixels covered by another canvas's shape."""
        a = ImageChops.multiply(self.img.getchannel("A"), mask_canvas.img.getchannel("A"))
        self.img.putalpha(a)

    def final(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)

    def save(self, path, colors=None, opaque=False):
        save_png(self.final(), path, colors, opaque)


def star_points(cx, cy, r_out, r_in, points=5, rot=-90):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def save_png(img, path, colors=None, opaque=False):
    """Saves a PNG; with `colors` the picture is stored as a palette image (much smaller for
    flat artwork), `opaque` drops the alpha channel (full-screen backdrops with gradients,
    which a palette would band)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if opaque:
        img = img.convert("RGB")
    elif colors:
        img = img.quantize(colors=colors, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
    img.save(path, optimize=True)


def darken_image(img, f=0.8):
    """Pressed-button variant: the same picture, darker, alpha untouched."""
    r, g, b, a = img.split()
    r, g, b = (ch.point(lambda v: int(v * f)) for ch in (r, g, b))
    return Image.merge("RGBA", (r, g, b, a))


def face(c, cx, cy, scale=1.0, blink=False, mouth="smile", eye_dx=14):
    """A friendly cartoon face: two eyes with highlights and a mouth."""
    for sx in (-1, 1):
        ex = cx + sx * eye_dx * scale
        if blink:
            c.line([(ex - 6 * scale, cy), (ex + 6 * scale, cy)], INK, 3 * scale)
        else:
            c.ellipse(ex, cy, 6 * scale, 7.5 * scale, INK)
            c.circle(ex + 2 * scale, cy - 3 * scale, 2.2 * scale, WHITE)
    my = cy + 14 * scale
    if mouth == "smile":
        c.arc(cx, my - 6 * scale, 11 * scale, 8 * scale, 20, 160, INK, 3.2 * scale)
    elif mouth == "open":
        c.ellipse(cx, my, 8 * scale, 7 * scale, (150, 40, 60, 255))
        c.ellipse(cx, my + 3 * scale, 5 * scale, 3 * scale, (255, 120, 140, 255))
    for sx in (-1, 1):
        c.ellipse(cx + sx * (eye_dx + 10) * scale, cy + 9 * scale, 6 * scale, 4 * scale, (255, 140, 170, 150))
