#!/usr/bin/env python3
"""Draws the uninstaller's skin images.

Every image is written as an SVG document and rasterised with rsvg-convert into <id>.png. Frame
strips (button states, check boxes, animations) are one document with the frames side by side.
Only the standard library is used; numbers are printed with fixed precision, so the same script
gives the same bytes on every run.

usage: skin.py RSVG_CONVERT OUT_DIR [ID...]
"""

import math
import os
import subprocess
import sys

# Palette. Texts over the skin are white or grey, so every surface behind text is dark or red.
INK_TOP = "#282838"
INK_BOTTOM = "#1b1b26"
ACCENT_A = "#dc2b32"       # left/top end of the red accent, close to the progress fill's start
ACCENT_B = "#f65b4c"       # right/bottom end
ACCENT_HOVER_A = "#ea3a40"
ACCENT_HOVER_B = "#ff6e5d"
ACCENT_PRESS_A = "#b52129"
ACCENT_PRESS_B = "#d6453b"
VIOLET = "#7b52ff"
SKY = ("#ffa06a", "#f2555b", "#a3316f")   # the wallpaper motif: a sunset
SUN = "#ffe6c2"
HILL_BACK = "#5e2f6b"
HILL_FRONT = "#2c1d45"


def num(value):
    text = "%.2f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def clamp(value, low=0.0, high=1.0):
    return max(low, min(high, value))


def phase(t, start, end):
    """Progress of t through [start, end] as 0..1."""
    return clamp((t - start) / (end - start))


def ease_out_cubic(x):
    return 1 - (1 - x) ** 3


def ease_in_out(x):
    return x * x * (3 - 2 * x)


def ease_out_back(x):
    c1 = 1.5
    c3 = c1 + 1
    return 1 + c3 * (x - 1) ** 3 + c1 * (x - 1) ** 2


def mix(colour_a, colour_b, f):
    a = [int(colour_a[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(colour_b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#%02x%02x%02x" % tuple(int(round(a[i] + (b[i] - a[i]) * f)) for i in range(3))


class Doc:
    """One SVG document: definitions with generated ids, and the drawing."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.defs = []
        self.body = []
        self.count = 0

    def new_id(self, kind):
        self.count += 1
        return "%s%d" % (kind, self.count)

    def add(self, text):
        self.body.append(text)

    def linear(self, x1, y1, x2, y2, stops):
        gid = self.new_id("g")
        parts = ['<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%s" y1="%s" x2="%s" y2="%s">'
                 % (gid, num(x1), num(y1), num(x2), num(y2))]
        parts += [stop(offset, colour, opacity) for offset, colour, opacity in stops]
        parts.append("</linearGradient>")
        self.defs.append("".join(parts))
        return "url(#%s)" % gid

    def radial(self, cx, cy, r, stops):
        gid = self.new_id("r")
        parts = ['<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s">'
                 % (gid, num(cx), num(cy), num(r))]
        parts += [stop(offset, colour, opacity) for offset, colour, opacity in stops]
        parts.append("</radialGradient>")
        self.defs.append("".join(parts))
        return "url(#%s)" % gid

    def blur(self, sigma):
        fid = self.new_id("f")
        # the region reaches half the shape's size beyond it on every side: room for any blur used here
        self.defs.append('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
                         '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, num(sigma)))
        return "url(#%s)" % fid

    def clip(self, shape):
        cid = self.new_id("c")
        self.defs.append('<clipPath id="%s" clipPathUnits="userSpaceOnUse">%s</clipPath>' % (cid, shape))
        return "url(#%s)" % cid

    def svg(self):
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                "<defs>%s</defs>\n%s\n</svg>\n"
                % (self.width, self.height, self.width, self.height, "\n".join(self.defs), "\n".join(self.body)))


def stop(offset, colour, opacity=1.0):
    return '<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (num(offset), colour, num(opacity))


def attrs(**kw):
    return "".join(' %s="%s"' % (k.rstrip("_").replace("_", "-"), v if isinstance(v, str) else num(v))
                   for k, v in kw.items() if v is not None)


def rrect(x, y, w, h, r, **kw):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"%s/>' % (num(x), num(y), num(w), num(h), num(r),
                                                                       attrs(**kw))


def circle(cx, cy, r, **kw):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (num(cx), num(cy), num(r), attrs(**kw))


def path(d, **kw):
    return '<path d="%s"%s/>' % (d, attrs(**kw))


def group(content, **kw):
    return "<g%s>%s</g>" % (attrs(**kw), "".join(content) if isinstance(content, list) else content)


def arc_path(cx, cy, r, a0, a1):
    """An arc from angle a0 to a1 (degrees, clockwise from the top)."""
    def point(a):
        rad = math.radians(a - 90)
        return cx + r * math.cos(rad), cy + r * math.sin(rad)
    x0, y0 = point(a0)
    x1, y1 = point(a1)
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return "M%s %sA%s %s 0 %d 1 %s %s" % (num(x0), num(y0), num(r), num(r), large, num(x1), num(y1))


# --- Shared pieces --------------------------------------------------------------------------------

def shadowed_card(doc, x, y, w, h, r, fill, soft=7.0, drop=4.0, strength=0.5):
    """A card with a soft two-layer shadow; returns the card's clip for what is drawn inside it."""
    # the shadow never reaches the image's outermost pixels: around the card the window lets clicks through
    guard = doc.clip(rrect(1, 1, doc.width - 2, doc.height - 2, 0))
    doc.add(group([rrect(x, y + drop, w, h, r, fill="#000", opacity=strength, filter=doc.blur(soft)),
                   rrect(x, y + 1, w, h, r, fill="#000", opacity=0.35, filter=doc.blur(1.2))], clip_path=guard))
    doc.add(rrect(x, y, w, h, r, fill=fill))
    return doc.clip(rrect(x, y, w, h, r))


def card_surface(doc, x, y, w, h, r, glow=None, footer=None, header_line=None, hills=None, soft=7.0, drop=4.0):
    """The dark card of every window: gradient, coloured haze, optional footer band, fine edge."""
    clip = shadowed_card(doc, x, y, w, h, r, doc.linear(0, y, 0, y + h, [(0, INK_TOP, 1), (1, INK_BOTTOM, 1)]),
                         soft=soft, drop=drop)
    inner = []
    inner.append(circle(x + w * 0.18, y + 10, w * 0.42,
                        fill=doc.radial(x + w * 0.18, y + 10, w * 0.42,
                                        [(0, ACCENT_B, 0.16), (1, ACCENT_B, 0)])))
    inner.append(circle(x + w * 0.92, y + h * 0.22, w * 0.45,
                        fill=doc.radial(x + w * 0.92, y + h * 0.22, w * 0.45,
                                        [(0, VIOLET, 0.14), (1, VIOLET, 0)])))
    if glow:
        gx, gy, gr = glow
        inner.append(circle(gx, gy, gr, fill=doc.radial(gx, gy, gr, [(0, ACCENT_A, 0.22), (0.55, ACCENT_A, 0.07),
                                                                     (1, ACCENT_A, 0)])))
    if hills is not None:
        top = hills
        deep = y + h
        inner.append(path("M%s %sC%s %s %s %s %s %sS%s %s %s %sV%sH%sZ" % (
            num(x), num(top + 26), num(x + w * 0.2), num(top - 4), num(x + w * 0.38), num(top + 8), num(x + w * 0.55),
            num(top + 22), num(x + w * 0.85), num(top + 2), num(x + w), num(top + 14), num(deep), num(x)),
            fill=doc.linear(0, top, 0, deep, [(0, HILL_BACK, 0.5), (1, HILL_BACK, 0.15)])))
        inner.append(path("M%s %sC%s %s %s %s %s %sS%s %s %s %sV%sH%sZ" % (
            num(x), num(top + 30), num(x + w * 0.25), num(top + 18), num(x + w * 0.45), num(top + 40), num(x + w * 0.7),
            num(top + 30), num(x + w * 0.9), num(top + 22), num(x + w), num(top + 34), num(deep), num(x)),
            fill=doc.linear(0, top + 20, 0, deep, [(0, HILL_FRONT, 0.9), (1, "#15121f", 1)])))
    if header_line is not None:
        inner.append(rrect(x, header_line, w, 1, 0, fill="#fff", opacity=0.06))
    if footer is not None:
        inner.append(rrect(x, footer, w, y + h - footer, 0, fill="#000", opacity=0.2))
        inner.append(rrect(x, footer, w, 1, 0, fill="#fff", opacity=0.06))
    doc.add(group(inner, clip_path=clip))
    # a fine light edge, brighter at the top
    doc.add(rrect(x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5, fill="none", stroke_width=1,
                  stroke=doc.linear(0, y, 0, y + h, [(0, "#ffffff", 0.14), (0.3, "#ffffff", 0.05),
                                                     (1, "#ffffff", 0.04)])))


def brand(doc, x, y):
    """The product's mark (a small sunset tile) and the word "Velu", 24 pixels high from (x, y)."""
    motif_tile(doc, x, y, 24, 24, 6, {})
    sx = x + 33
    base = y + 18
    d = ("M%s %sL%s %sL%s %s" % (num(sx), num(base - 12), num(sx + 5), num(base), num(sx + 10), num(base - 12)))
    cx = sx + 19
    d += (" M%s %sH%sA4.5 4.5 0 1 0 %s %s" % (num(cx - 4.5), num(base - 4.5), num(cx + 4.5), num(cx + 3.2),
                                              num(base - 1.3)))
    d += " M%s %sV%s" % (num(sx + 29), num(base - 14), num(base))
    ux = sx + 35
    d += (" M%s %sv5a4 4 0 0 0 8 0v-5M%s %sv9" % (num(ux), num(base - 9), num(ux + 8), num(base - 9)))
    doc.add(path(d, fill="none", stroke="#fff", stroke_width=2.2, stroke_linecap="round",
                 stroke_linejoin="round"))


def motif_tile(doc, x, y, w, h, r, p):
    """The wallpaper motif: a sunset over two hills in a rounded tile.

    p holds the animation state: 'scale', 'opacity', 'sun' (0..1 risen), 'back' and 'front' (0..1 risen),
    'sparkle' (0..1). Missing keys mean the finished picture."""
    scale = p.get("scale", 1.0)
    opacity = p.get("opacity", 1.0)
    sun = p.get("sun", 1.0)
    back = p.get("back", 1.0)
    front = p.get("front", 1.0)
    if opacity <= 0:
        return
    cx, cy = x + w / 2, y + h / 2
    clip = doc.clip(rrect(x, y, w, h, r))
    sky = doc.linear(0, y, 0, y + h, [(0, SKY[0], 1), (0.55, SKY[1], 1), (1, SKY[2], 1)])
    parts = [rrect(x, y, w, h, r, fill=sky)]
    inside = []
    # the sun with its halo, rising
    sr = h * 0.17
    sx, sy = x + w * 0.66, y + h * 0.40 + (1 - sun) * h * 0.5
    inside.append(circle(sx, sy, sr * 2.4, fill=doc.radial(sx, sy, sr * 2.4, [(0, SUN, 0.55 * sun), (1, SUN, 0)])))
    inside.append(circle(sx, sy, sr, fill=SUN, opacity=clamp(sun * 1.5)))
    # hills
    dy = (1 - back) * h * 0.6
    inside.append(path("M%s %sL%s %sL%s %sL%s %sL%s %sL%s %sZ" % (
        num(x - 1), num(y + h * 0.78 + dy), num(x + w * 0.30), num(y + h * 0.50 + dy), num(x + w * 0.52),
        num(y + h * 0.70 + dy), num(x + w * 0.78), num(y + h * 0.46 + dy), num(x + w + 1), num(y + h * 0.74 + dy),
        num(x + w + 1), num(y + h + 1)) + "L%s %sZ" % (num(x - 1), num(y + h + 1)), fill=HILL_BACK))
    dy = (1 - front) * h * 0.6
    inside.append(path("M%s %sQ%s %s %s %sT%s %sV%sH%sZ" % (
        num(x - 1), num(y + h * 0.80 + dy), num(x + w * 0.25), num(y + h * 0.60 + dy), num(x + w * 0.5),
        num(y + h * 0.78 + dy), num(x + w + 1), num(y + h * 0.72 + dy), num(y + h + 1), num(x - 1)),
        fill=HILL_FRONT))
    # a glassy sheen across the top
    inside.append(rrect(x, y, w, h * 0.5, 0, fill=doc.linear(0, y, 0, y + h * 0.5,
                                                              [(0, "#fff", 0.22), (1, "#fff", 0)])))
    parts.append(group(inside, clip_path=clip))
    parts.append(rrect(x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5, fill="none", stroke="#fff", stroke_opacity=0.25,
                       stroke_width=1))
    transform = None
    if scale != 1.0:
        transform = "translate(%s %s) scale(%s) translate(%s %s)" % (num(cx), num(cy), "%.4f" % scale,
                                                                     num(-cx), num(-cy))
    doc.add(group(parts, transform=transform, opacity=opacity if opacity < 1 else None))


def sparkle(doc, cx, cy, size, opacity, colour="#fff"):
    if size <= 0 or opacity <= 0:
        return
    s = size
    t = s * 0.22
    d = "M%s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sQ%s %s %s %sZ" % (
        num(cx), num(cy - s), num(cx + t), num(cy - t), num(cx + s), num(cy), num(cx + t), num(cy + t), num(cx),
        num(cy + s), num(cx - t), num(cy + t), num(cx - s), num(cy), num(cx - t), num(cy - t), num(cx), num(cy - s))
    doc.add(path(d, fill=colour, opacity=opacity))


class Strip:
    """A document of n frames side by side; frame() returns a sub-document drawn at its offset."""

    def __init__(self, frame_width, height, frames, width=None):
        self.doc = Doc(width or frame_width * frames, height)
        self.frame_width = frame_width
        self.height = height
        self.frames = frames
        self.clip = self.doc.clip('<rect x="0" y="0" width="%d" height="%d"/>' % (frame_width, height))

    def draw(self, index, painter):
        start = len(self.doc.body)
        painter(self.doc, index)
        inner = self.doc.body[start:]
        del self.doc.body[start:]
        self.doc.add(group(inner, transform="translate(%d 0)" % (index * self.frame_width), clip_path=self.clip))

    def svg(self):
        return self.doc.svg()


# --- Buttons --------------------------------------------------------------------------------------

def primary_button(doc, state, w, h, r):
    a, b = [(ACCENT_A, ACCENT_B), (ACCENT_HOVER_A, ACCENT_HOVER_B), (ACCENT_PRESS_A, ACCENT_PRESS_B)][state]
    doc.add(rrect(0, 0, w, h, r, fill=doc.linear(0, 0, w, h, [(0, a, 1), (1, b, 1)])))
    clip = doc.clip(rrect(0, 0, w, h, r))
    inner = []
    if state < 2:
        inner.append(rrect(0, 0, w, h * 0.55, 0, fill=doc.linear(0, 0, 0, h * 0.55,
                                                                  [(0, "#fff", 0.20 if state else 0.14),
                                                                   (1, "#fff", 0)])))
        inner.append(rrect(0, h - 1, w, 1, 0, fill="#000", opacity=0.18))
    else:
        inner.append(rrect(0, 0, w, h * 0.4, 0, fill=doc.linear(0, 0, 0, h * 0.4,
                                                                 [(0, "#000", 0.22), (1, "#000", 0)])))
    doc.add(group(inner, clip_path=clip))
    doc.add(rrect(0.5, 0.5, w - 1, h - 1, r - 0.5, fill="none", stroke="#fff",
                  stroke_opacity=[0.16, 0.26, 0.06][state], stroke_width=1))


def secondary_button(doc, state, w, h, r):
    fill = [0.08, 0.15, 0.04][state]
    edge = [0.18, 0.32, 0.12][state]
    doc.add(rrect(0, 0, w, h, r, fill="#fff", fill_opacity=fill))
    if state == 2:
        doc.add(group(rrect(0, 0, w, h * 0.4, 0, fill=doc.linear(0, 0, 0, h * 0.4,
                                                                  [(0, "#000", 0.25), (1, "#000", 0)])),
                      clip_path=doc.clip(rrect(0, 0, w, h, r))))
    doc.add(rrect(0.5, 0.5, w - 1, h - 1, r - 0.5, fill="none", stroke="#fff", stroke_opacity=edge, stroke_width=1))


def outline_button(doc, state, w, h, r):
    doc.add(rrect(0, 0, w, h, r, fill=ACCENT_B, fill_opacity=[0.08, 0.2, 0.3][state]))
    doc.add(rrect(0.75, 0.75, w - 1.5, h - 1.5, r - 0.75, fill="none",
                  stroke=doc.linear(0, 0, w, h, [(0, [ACCENT_A, ACCENT_HOVER_A, ACCENT_PRESS_A][state], 1),
                                                 (1, [ACCENT_B, ACCENT_HOVER_B, ACCENT_PRESS_B][state], 1)]),
                  stroke_width=1.5))


def quiet_button(doc, state, w, h, r):
    doc.add(rrect(0, 0, w, h, r, fill="#fff", fill_opacity=[0.04, 0.11, 0.02][state]))
    if state == 1:
        doc.add(rrect(0.5, 0.5, w - 1, h - 1, r - 0.5, fill="none", stroke="#fff", stroke_opacity=0.12))


def button_strip(frame_width, height, style, body_width=None, radius=4):
    """Normal, hover and pressed side by side. body_width leaves the frame's last columns clear where a
    control is one pixel narrower than the frame."""
    strip = Strip(frame_width, height, 3)
    w = body_width or frame_width
    for state in range(3):
        strip.draw(state, lambda doc, i: style(doc, i, w, height, radius))
    return strip.svg()


def caption_glyph(doc, kind, cx, cy, colour, opacity):
    style = dict(fill="none", stroke=colour, stroke_opacity=opacity, stroke_width=1.5, stroke_linecap="round",
                 stroke_linejoin="round")
    if kind == "close":
        doc.add(path("M%s %sL%s %sM%s %sL%s %s" % (num(cx - 4), num(cy - 4), num(cx + 4), num(cy + 4),
                                                    num(cx + 4), num(cy - 4), num(cx - 4), num(cy + 4)), **style))
    elif kind == "minimize":
        doc.add(path("M%s %sH%s" % (num(cx - 4.5), num(cy + 0.5), num(cx + 4.5)), **style))
    else:  # menu
        doc.add(path("M%s %sH%sM%s %sH%sM%s %sH%s" % (num(cx - 4.5), num(cy - 3.5), num(cx + 4.5), num(cx - 4.5),
                                                       num(cy), num(cx + 4.5), num(cx - 4.5), num(cy + 3.5),
                                                       num(cx + 4.5)), **style))


def caption_button(kind):
    strip = Strip(21, 18, 3)

    def paint(doc, state):
        if state:
            if kind == "close":
                fill, opacity = (ACCENT_HOVER_A, 1) if state == 1 else (ACCENT_PRESS_A, 1)
            else:
                fill, opacity = "#fff", (0.14 if state == 1 else 0.07)
            doc.add(rrect(0, 0, 21, 18, 4, fill=fill, fill_opacity=opacity))
        caption_glyph(doc, kind, 10.5, 9, "#fff", [0.72, 1, 0.8 if kind == "close" else 0.6][state])
    for state in range(3):
        strip.draw(state, paint)
    return strip.svg()


def help_button():
    strip = Strip(23, 23, 3)

    def paint(doc, state):
        doc.add(circle(11.5, 11.5, 10.25, fill="#fff", fill_opacity=[0.0, 0.14, 0.06][state], stroke="#fff",
                       stroke_opacity=[0.35, 0.55, 0.3][state], stroke_width=1.2))
        o = [0.75, 1, 0.85][state]
        doc.add(path("M8.6 9.2a2.9 2.9 0 1 1 4.1 2.6c-.8.4-1.2 1-1.2 1.9v.5", fill="none", stroke="#fff",
                     stroke_opacity=o, stroke_width=1.6, stroke_linecap="round", stroke_linejoin="round"))
        doc.add(circle(11.5, 16.6, 1.05, fill="#fff", fill_opacity=o))
    for state in range(3):
        strip.draw(state, paint)
    return strip.svg()


# --- Check boxes, radio buttons and option tiles --------------------------------------------------

def check_mark(doc, cx, cy, size, colour, opacity, width):
    s = size
    doc.add(path("M%s %sL%s %sL%s %s" % (num(cx - 0.42 * s), num(cy + 0.02 * s), num(cx - 0.12 * s),
                                          num(cy + 0.32 * s), num(cx + 0.45 * s), num(cy - 0.3 * s)),
                 fill="none", stroke=colour, stroke_opacity=opacity, stroke_width=width, stroke_linecap="round",
                 stroke_linejoin="round"))


def check_strip(size, round_shape=False):
    """Eight frames: unchecked normal, hover, pressed, disabled, then the same checked."""
    strip = Strip(size, size, 8)
    inset = 1.0
    box = size - 2 * inset
    r = box / 2 if round_shape else max(3.0, size * 0.22)

    def paint(doc, index):
        state, checked = index % 4, index >= 4
        disabled = state == 3
        if not checked:
            doc.add(rrect(inset, inset, box, box, r, fill="#fff", fill_opacity=[0.06, 0.12, 0.03, 0.03][state]))
            edge = ["#fff", "#fff", ACCENT_B, "#fff"][state]
            doc.add(rrect(inset + 0.6, inset + 0.6, box - 1.2, box - 1.2, r - 0.6, fill="none", stroke=edge,
                          stroke_opacity=[0.5, 0.85, 0.9, 0.2][state], stroke_width=1.2))
        else:
            if disabled:
                doc.add(rrect(inset, inset, box, box, r, fill="#fff", fill_opacity=0.16))
            else:
                a, b = [(ACCENT_A, ACCENT_B), (ACCENT_HOVER_A, ACCENT_HOVER_B), (ACCENT_PRESS_A, ACCENT_PRESS_B)][state]
                doc.add(rrect(inset, inset, box, box, r, fill=doc.linear(0, 0, size, size, [(0, a, 1), (1, b, 1)])))
                doc.add(rrect(inset + 0.5, inset + 0.5, box - 1, box - 1, r - 0.5, fill="none", stroke="#fff",
                              stroke_opacity=0.18 if state < 2 else 0.08, stroke_width=1))
            check_mark(doc, size / 2, size / 2 + 0.3, box * 0.66, "#fff", 0.45 if disabled else 1,
                       max(1.5, size * 0.11))
    for index in range(8):
        strip.draw(index, paint)
    return strip.svg()


def radio_strip(size):
    strip = Strip(size, size, 8)
    c = size / 2
    r = c - 1

    def paint(doc, index):
        state, checked = index % 4, index >= 4
        disabled = state == 3
        if checked and not disabled:
            a, b = [(ACCENT_A, ACCENT_B), (ACCENT_HOVER_A, ACCENT_HOVER_B), (ACCENT_PRESS_A, ACCENT_PRESS_B)][state]
            doc.add(circle(c, c, r, fill=doc.linear(0, 0, size, size, [(0, a, 1), (1, b, 1)])))
            doc.add(circle(c, c, r * 0.38, fill="#fff"))
        else:
            doc.add(circle(c, c, r, fill="#fff", fill_opacity=[0.06, 0.12, 0.03, 0.03][state]))
            edge = ["#fff", "#fff", ACCENT_B, "#fff"][state]
            doc.add(circle(c, c, r - 0.6, fill="none", stroke=edge, stroke_opacity=[0.5, 0.85, 0.9, 0.2][state],
                           stroke_width=1.2))
            if checked:
                doc.add(circle(c, c, r * 0.38, fill="#fff", fill_opacity=0.4))
    for index in range(8):
        strip.draw(index, paint)
    return strip.svg()


def tile_icon(doc, kind, cx, cy, opacity):
    style = dict(fill="none", stroke="#fff", stroke_opacity=opacity, stroke_width=2, stroke_linecap="round",
                 stroke_linejoin="round")
    if kind == "wallpaper":
        doc.add(rrect(cx - 11, cy - 8.5, 22, 17, 3.5, **style))
        doc.add(path("M%s %sl5.5-5.5 4 4 3-3 4.5 4.5" % (num(cx - 9), num(cy + 5)), **style))
        doc.add(circle(cx + 5, cy - 3.5, 1.8, fill="#fff", fill_opacity=opacity))
    elif kind == "speed":
        doc.add(path("M%s %sL%s %sH%sL%s %sL%s %sH%sZ" % (num(cx + 2), num(cy - 11), num(cx - 7), num(cy + 1.5),
                                                          num(cx - 0.5), num(cx - 2), num(cy + 11), num(cx + 7),
                                                          num(cy - 1.5), num(cx + 0.5)), **style))
    elif kind == "bell":
        doc.add(path("M%s %sV%sa7 7 0 0 1 14 0V%sl2 3H%sZ" % (num(cx - 7), num(cy + 4), num(cy - 2), num(cy + 4),
                                                              num(cx - 9)), **style))
        doc.add(path("M%s %sa2.6 2.6 0 0 0 5 0" % (num(cx - 2.5), num(cy + 9.5)), **style))
    else:  # more
        for dx in (-7, 0, 7):
            doc.add(circle(cx + dx, cy, 2.2, fill="#fff", fill_opacity=opacity))


def option_tile_strip(frame_width, height, kind):
    """Eight-state selectable tile (states as a check box) with an icon; text goes right of the icon."""
    strip = Strip(frame_width, height, 8)
    w, h, r = frame_width - 2, height - 2, 10

    def paint(doc, index):
        state, checked = index % 4, index >= 4
        disabled = state == 3
        group_start = len(doc.body)
        fill = [0.05, 0.09, 0.03, 0.03][state]
        doc.add(rrect(1, 1, w, h, r, fill="#fff", fill_opacity=fill))
        if checked and not disabled:
            doc.add(rrect(1, 1, w, h, r, fill=doc.linear(0, 0, frame_width, height,
                                                          [(0, ACCENT_A, 0.26), (1, ACCENT_B, 0.10)])))
            doc.add(rrect(1.75, 1.75, w - 1.5, h - 1.5, r - 0.75, fill="none", stroke_width=1.5,
                          stroke=doc.linear(0, 0, frame_width, height, [(0, ACCENT_A, 1), (1, ACCENT_B, 1)])))
        else:
            doc.add(rrect(1.5, 1.5, w - 1, h - 1, r - 0.5, fill="none", stroke="#fff",
                          stroke_opacity=[0.12, 0.3, 0.1, 0.08][state], stroke_width=1))
        # icon disc
        cx, cy = 1 + 34, 1 + h / 2
        a, b = (ACCENT_A, ACCENT_B) if checked else ("#4a4a63", "#33334a")
        doc.add(circle(cx, cy, 21, fill=doc.linear(cx - 21, cy - 21, cx + 21, cy + 21, [(0, a, 1), (1, b, 1)])))
        doc.add(circle(cx, cy, 20.5, fill="none", stroke="#fff", stroke_opacity=0.14, stroke_width=1))
        tile_icon(doc, kind, cx, cy, 0.95)
        # selection badge in the corner
        bx, by = 1 + w - 15, 1 + 15
        if checked:
            doc.add(circle(bx, by, 8, fill=doc.linear(bx - 8, by - 8, bx + 8, by + 8,
                                                      [(0, ACCENT_A, 1), (1, ACCENT_B, 1)])))
            check_mark(doc, bx, by, 11, "#fff", 1, 1.6)
        else:
            doc.add(circle(bx, by, 7.4, fill="none", stroke="#fff", stroke_opacity=[0.35, 0.6, 0.3, 0.15][state],
                           stroke_width=1.2))
        if disabled:
            inner = doc.body[group_start:]
            del doc.body[group_start:]
            doc.add(group(inner, opacity=0.45))
    for index in range(8):
        strip.draw(index, paint)
    return strip.svg()


def option_card_strip(kind):
    """A tall choice card in three states, frames of 180 x 384 (the last two columns stay clear)."""
    strip = Strip(180, 384, 3, width=542)

    def paint(doc, state):
        x, y, w, h, r = 4, 4, 172, 376, 14
        doc.add(rrect(x, y + 3, w, h, r, fill="#000", opacity=0.35, filter=doc.blur(2.5)))
        doc.add(rrect(x, y, w, h, r, fill=doc.linear(0, y, 0, y + h, [(0, "#303044", 1), (1, "#1f1f2c", 1)])))
        clip = doc.clip(rrect(x, y, w, h, r))
        inner = [circle(x + w / 2, y + 90, 120, fill=doc.radial(x + w / 2, y + 90, 120,
                                                                 [(0, ACCENT_B, [0.18, 0.28, 0.14][state]),
                                                                  (1, ACCENT_B, 0)]))]
        if state == 2:
            inner.append(rrect(x, y, w, 40, 0, fill=doc.linear(0, y, 0, y + 40, [(0, "#000", 0.3), (1, "#000", 0)])))
        doc.add(group(inner, clip_path=clip))
        if kind == "keep":
            motif_tile(doc, x + w / 2 - 44, y + 52, 88, 68, 14, {})
        else:
            cx, cy = x + w / 2, y + 86
            doc.add(circle(cx, cy, 38, fill=doc.linear(cx - 38, cy - 38, cx + 38, cy + 38,
                                                       [(0, ACCENT_A, 1), (1, ACCENT_B, 1)])))
            s = dict(fill="none", stroke="#fff", stroke_width=3, stroke_linecap="round", stroke_linejoin="round")
            doc.add(path("M%s %sH%sM%s %sV%sH%sV%sM%s %sl1.5 19h13l1.5-19" % (
                num(cx - 15), num(cy - 10), num(cx + 15), num(cx - 5), num(cy - 10), num(cy - 15), num(cx + 5),
                num(cy - 10), num(cx - 11), num(cy - 5)), **s))
        doc.add(rrect(x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5, fill="none", stroke_width=1,
                      stroke="#fff" if state != 1 else ACCENT_B, stroke_opacity=[0.1, 0.9, 0.08][state]))
    for state in range(3):
        strip.draw(state, paint)
    return strip.svg()


# --- Progress tracks ------------------------------------------------------------------------------

def track(width, height):
    doc = Doc(width, height)
    r = height / 2
    doc.add(rrect(0, 0, width, height, r, fill="#fff", fill_opacity=0.1))
    doc.add(group(rrect(0, 0, width, height * 0.5, 0, fill="#000", opacity=0.25),
                  clip_path=doc.clip(rrect(0, 0, width, height, r))))
    return doc.svg()


def scroll_thumb():
    doc = Doc(10, 30)
    doc.add(rrect(2, 0, 6, 30, 3, fill="#fff", fill_opacity=0.28))
    return doc.svg()


# --- Windows --------------------------------------------------------------------------------------

def main_window():
    doc = Doc(450, 491)
    card_surface(doc, 18, 14, 414, 453, 16, glow=(223, 196, 170), hills=400)
    stars(doc, 30, 70, 390, 240, 26, seed=7, clear=(223, 95, 105))
    brand(doc, 40, 33)
    return doc.svg()


def stars(doc, x, y, w, h, count, seed, clear=None):
    """Faint stars of a dusk sky, thinning out downwards; the same positions on every run. clear is
    (centre x, half width, top) of a middle column kept free of stars."""
    state = seed
    placed = 0
    while placed < count:
        state = (state * 1103515245 + 12345) % 2147483648
        u = state / 2147483648
        state = (state * 1103515245 + 12345) % 2147483648
        v = state / 2147483648
        state = (state * 1103515245 + 12345) % 2147483648
        k = state / 2147483648
        sx, sy = x + u * w, y + v * v * h
        if clear and abs(sx - clear[0]) < clear[1] and sy > clear[2]:
            continue
        placed += 1
        doc.add(circle(sx, sy, 0.6 + 0.7 * k, fill="#fff", opacity=(0.10 + 0.25 * k) * (1 - 0.6 * v)))


def message_box():
    doc = Doc(381, 183)
    card_surface(doc, 10, 8, 361, 161, 12, glow=(58, 62, 90), footer=110, soft=3.0, drop=2.0)
    warning_badge(doc, 55, 64, 21)
    return doc.svg()


def warning_badge(doc, cx, cy, r):
    doc.add(circle(cx, cy, r * 1.9, fill=doc.radial(cx, cy, r * 1.9, [(0, ACCENT_B, 0.35), (1, ACCENT_B, 0)])))
    doc.add(circle(cx, cy, r, fill=doc.linear(cx - r, cy - r, cx + r, cy + r, [(0, ACCENT_B, 1), (1, ACCENT_A, 1)])))
    doc.add(circle(cx, cy, r - 0.5, fill="none", stroke="#fff", stroke_opacity=0.25, stroke_width=1))
    doc.add(path("M%s %sV%s" % (num(cx), num(cy - r * 0.45), num(cy + r * 0.12)), stroke="#fff",
                 stroke_width=r * 0.2, stroke_linecap="round"))
    doc.add(circle(cx, cy + r * 0.45, r * 0.11, fill="#fff"))


def window_card(width, height, header=True, footer=None, hero=False):
    """Backgrounds of the larger windows: the same card, shadow and header as the main window; a hero
    variant opens with the motif's sunset over hills."""
    doc = Doc(width, height)
    x, y = 16, 10
    w, h = width - 32, height - 32
    card_surface(doc, x, y, w, h, 16, footer=None if footer is None else y + h - footer,
                 header_line=y + 56 if header and not hero else None)
    if hero:
        clip = doc.clip(rrect(x, y, w, h, 16))
        band = 190
        fade = y + band + 30
        horizon = y + 172   # below the lowest hill top: the hills cover the sky's lower edge
        scene = [rrect(x, y, w, horizon - y, 0, fill=doc.linear(0, y, 0, horizon, [(0, SKY[2], 0.55),
                                                                                 (0.5, SKY[1], 0.8),
                                                                                 (1, SKY[0], 0.9)]))]
        sx, sy = x + w * 0.45, y + 112
        scene.append(circle(sx, sy, 90, fill=doc.radial(sx, sy, 90, [(0, SUN, 0.55), (1, SUN, 0)])))
        scene.append(circle(sx, sy, 24, fill=SUN))
        scene.append(path("M%s %sL%s %sL%s %sL%s %sL%s %sV%sH%sZ" % (
            num(x), num(y + 150), num(x + w * 0.22), num(y + 104), num(x + w * 0.42), num(y + 140), num(x + w * 0.66),
            num(y + 96), num(x + w), num(y + 146), num(horizon + 4), num(x)), fill=HILL_BACK))
        scene.append(path("M%s %sC%s %s %s %s %s %sS%s %s %s %sV%sH%sZ" % (
            num(x), num(y + 160), num(x + w * 0.2), num(y + 128), num(x + w * 0.4), num(y + 170), num(x + w * 0.62),
            num(y + 150), num(x + w * 0.9), num(y + 128), num(x + w), num(y + 140), num(fade), num(x)),
            fill=doc.linear(0, y + 128, 0, fade, [(0, HILL_FRONT, 1), (0.58, HILL_FRONT, 1), (1, HILL_FRONT, 0)])))
        doc.add(group(scene, clip_path=clip))
    else:
        stars(doc, x + 12, y + 62, w - 24, 120, w // 20, seed=width + height)
    if header:
        brand(doc, x + 22, y + 16)
    return doc.svg()


# --- Illustrations --------------------------------------------------------------------------------

def app_icon(size, margin):
    doc = Doc(size, size)
    s = size - 2 * margin
    doc.add(rrect(margin, margin + s * 0.05, s, s, s * 0.26, fill="#000", opacity=0.45, filter=doc.blur(s * 0.05)))
    motif_tile(doc, margin, margin, s, s, s * 0.26, {})
    return doc.svg()


def round_icon(size):
    doc = Doc(size, size)
    c = size / 2
    doc.add(circle(c, c + 1.5, c - 3, fill="#000", opacity=0.4, filter=doc.blur(1.5)))
    clip = doc.clip(circle(c, c, c - 3))
    start = len(doc.body)
    motif_tile(doc, 3, 3, size - 6, size - 6, 0, {})
    inner = doc.body[start:]
    del doc.body[start:]
    doc.add(group(inner, clip_path=clip))
    doc.add(circle(c, c, c - 3.5, fill="none", stroke="#fff", stroke_opacity=0.3, stroke_width=1))
    return doc.svg()


def monitor_icon():
    doc = Doc(79, 84)
    doc.add(rrect(6, 12, 67, 50, 7, fill="#000", opacity=0.4, filter=doc.blur(2.5)))
    doc.add(rrect(4, 8, 71, 52, 8, fill=doc.linear(0, 8, 0, 60, [(0, "#3b3b52", 1), (1, "#25253a", 1)])))
    motif_tile(doc, 8, 12, 63, 40, 4, {})
    doc.add(path("M33 60h13l2 12H31Z", fill=doc.linear(0, 60, 0, 72, [(0, "#2a2a3c", 1), (1, "#3b3b52", 1)])))
    doc.add(rrect(22, 71, 35, 5, 2.5, fill="#3b3b52"))
    doc.add(rrect(4.5, 8.5, 70, 51, 7.5, fill="none", stroke="#fff", stroke_opacity=0.18))
    return doc.svg()


def badge_icon(kind):
    doc = Doc(108, 108)
    c, r = 54, 36
    doc.add(circle(c, c, 52, fill=doc.radial(c, c, 52, [(0, ACCENT_B, 0.4), (0.7, ACCENT_B, 0.1), (1, ACCENT_B, 0)])))
    doc.add(circle(c, c + 3, r, fill="#000", opacity=0.35, filter=doc.blur(3)))
    if kind == "warning":
        warning_badge(doc, c, c, r)
        return doc.svg()
    doc.add(circle(c, c, r, fill=doc.linear(c - r, c - r, c + r, c + r, [(0, ACCENT_B, 1), (1, ACCENT_A, 1)])))
    doc.add(circle(c, c, r - 0.5, fill="none", stroke="#fff", stroke_opacity=0.25))
    # a paper plane: the message is on its way
    doc.add(path("M36 53L72 38L63 72L53 61Z", fill="#fff"))
    doc.add(path("M53 61L72 38L49 58Z", fill="#ffd9d2"))
    doc.add(path("M49 58L53 61L48 68Z", fill="#f3b3a8"))
    return doc.svg()


def heart_icon():
    doc = Doc(85, 80)
    cx = 42.5
    d = "M42.5 70C30 61 12 49 12 31A15 15 0 0 1 42.5 24A15 15 0 0 1 73 31C73 49 55 61 42.5 70Z"
    doc.add(path(d, fill="#000", opacity=0.4, filter=doc.blur(3), transform="translate(0 3)"))
    doc.add(path(d, fill=doc.linear(12, 16, 73, 70, [(0, ACCENT_HOVER_B, 1), (1, ACCENT_A, 1)])))
    doc.add(path("M20 32A8 8 0 0 1 30 22", fill="none", stroke="#fff", stroke_opacity=0.55, stroke_width=3.5,
                 stroke_linecap="round"))
    sparkle(doc, 72, 12, 6, 0.9)
    sparkle(doc, 13, 60, 4, 0.6)
    sparkle(doc, cx + 28, 62, 3, 0.5)
    return doc.svg()


# --- Animations -----------------------------------------------------------------------------------

def motif_appearing(doc, t, size=110):
    """The wallpaper motif appearing: the tile springs up, hills and sun rise, sparkles light up."""
    c = size / 2
    glow = ease_in_out(phase(t, 0.1, 0.8))
    if glow > 0:
        doc.add(circle(c, c + 4, 52, fill=doc.radial(c, c + 4, 52, [(0, ACCENT_B, 0.45 * glow),
                                                                     (1, ACCENT_B, 0)])))
    grow = phase(t, 0, 0.5)
    w, h = 92, 72
    x, y = c - w / 2, c - h / 2
    if grow > 0:
        doc.add(rrect(x, y + 5, w, h, 15, fill="#000", opacity=0.45 * grow, filter=doc.blur(4),
                      transform="translate(%s %s) scale(%.4f) translate(%s %s)" % (
                          num(c), num(c), 0.55 + 0.45 * ease_out_back(grow), num(-c), num(-c))))
    motif_tile(doc, x, y, w, h, 15, {
        "scale": 0.55 + 0.45 * ease_out_back(grow),
        "opacity": ease_out_cubic(phase(t, 0, 0.3)),
        "back": ease_out_cubic(phase(t, 0.2, 0.65)),
        "front": ease_out_cubic(phase(t, 0.32, 0.8)),
        "sun": ease_out_cubic(phase(t, 0.45, 0.95)),
    })
    for (sx, sy, size_, start) in ((x + w - 3, y + 3, 7, 0.7), (x + 5, y + h - 6, 5, 0.78),
                                   (x + w - 16, y - 7, 4, 0.85)):
        f = ease_out_back(phase(t, start, 1.0))
        sparkle(doc, sx, sy, size_ * f, clamp(f))


def start_strip():
    strip = Strip(110, 110, 20)
    for i in range(20):
        strip.draw(i, lambda doc, i=i: motif_appearing(doc, i / 19))
    return strip.svg()


def start_still():
    doc = Doc(110, 110)
    motif_appearing(doc, 1.0)
    return doc.svg()


def progress_frame(doc, i, frames=50):
    size = 154
    c = size / 2
    u = i / frames
    # soft halo and the ring's track
    doc.add(circle(c, c, 74, fill=doc.radial(c, c, 74, [(0.6, ACCENT_A, 0.0), (0.82, ACCENT_A, 0.12),
                                                         (1, ACCENT_A, 0)])))
    ring = 62
    doc.add(circle(c, c, ring, fill="none", stroke="#fff", stroke_opacity=0.08, stroke_width=5))
    # the comet: arcs that all end at the head and reach back ever further; stacked, they fade out
    # smoothly towards the tail
    head = 360 * u
    tail = 250
    layers = 30
    for k in range(layers):
        reach = tail * (layers - k) / layers
        colour = mix(VIOLET, ACCENT_B, min(1, 1.6 * k / layers))
        doc.add(path(arc_path(c, c, ring, head - reach, head), fill="none", stroke=colour, stroke_opacity=0.11,
                     stroke_width=5))
    hx = c + ring * math.cos(math.radians(head - 90))
    hy = c + ring * math.sin(math.radians(head - 90))
    doc.add(circle(hx, hy, 9, fill=doc.radial(hx, hy, 9, [(0, "#fff", 0.9), (0.35, ACCENT_B, 0.6),
                                                           (1, ACCENT_B, 0)])))
    doc.add(circle(hx, hy, 2.5, fill="#fff"))
    # the motif, floating gently, with pieces drifting away from it
    bob = 2.0 * math.sin(2 * math.pi * u)
    w, h = 66, 52
    doc.add(rrect(c - w / 2, c - h / 2 + 5 + bob, w, h, 12, fill="#000", opacity=0.45, filter=doc.blur(3.5)))
    motif_tile(doc, c - w / 2, c - h / 2 + bob, w, h, 12, {})
    for k in range(7):
        v = (u * 2 + k / 7) % 1.0
        angle = math.radians(-150 + k * 47)
        dist = 30 + 22 * v
        px = c + dist * math.cos(angle)
        py = c + dist * math.sin(angle) * 0.85 + bob
        s = 5.5 - 3.0 * v
        o = math.sin(math.pi * v) ** 0.7 * 0.95
        colour = (SKY[0], SUN, SKY[1], "#ffffff", SKY[2], SUN, SKY[0])[k]
        doc.add(rrect(px - s / 2, py - s / 2, s, s, s * 0.3, fill=colour, opacity=o,
                      transform="rotate(%s %s %s)" % (num(360 * v + k * 40), num(px), num(py))))


def progress_strip():
    strip = Strip(154, 154, 50)
    for i in range(50):
        strip.draw(i, lambda doc, i=i: progress_frame(doc, i))
    return strip.svg()


def done_frame(doc, t):
    size = 110
    c = size / 2
    r = 38
    glow = ease_in_out(phase(t, 0.3, 1.0))
    if glow > 0:
        doc.add(circle(c, c, 54, fill=doc.radial(c, c, 54, [(0, ACCENT_B, 0.5 * glow), (0.7, ACCENT_B, 0.12 * glow),
                                                             (1, ACCENT_B, 0)])))
    draw = ease_in_out(phase(t, 0.0, 0.45))
    fill = ease_out_back(phase(t, 0.35, 0.7))
    check = ease_out_cubic(phase(t, 0.55, 1.0))
    gradient = doc.linear(c - r, c - r, c + r, c + r, [(0, ACCENT_B, 1), (1, ACCENT_A, 1)])
    if fill > 0:
        doc.add(circle(c, c + 3, r * fill, fill="#000", opacity=0.35 * clamp(fill), filter=doc.blur(3)))
        doc.add(circle(c, c, r * fill, fill=gradient))
        doc.add(circle(c, c, max(0.1, r * fill - 0.5), fill="none", stroke="#fff", stroke_opacity=0.25 * clamp(fill)))
    if draw > 0 and fill < 1:
        length = 2 * math.pi * (r - 2.5)
        doc.add(circle(c, c, r - 2.5, fill="none", stroke=gradient, stroke_width=5, stroke_linecap="round",
                       stroke_dasharray="%s %s" % (num(length * draw), num(length)),
                       transform="rotate(-90 %s %s)" % (num(c), num(c))))
    if check > 0:
        d = "M38 56.5L50 68L73 44.5"
        length = 16.6 + 32.9
        doc.add(path(d, fill="none", stroke="#fff", stroke_width=7, stroke_linecap="round", stroke_linejoin="round",
                     stroke_dasharray="%s %s" % (num(length * check), num(length + 1))))


def done_strip():
    strip = Strip(110, 110, 16)
    for i in range(16):
        strip.draw(i, lambda doc, i=i: done_frame(doc, i / 15))
    return strip.svg()


def done_still():
    doc = Doc(110, 110)
    done_frame(doc, 1.0)
    return doc.svg()


# --- The set --------------------------------------------------------------------------------------

def images():
    """Id -> (width, height, frames, painter)."""
    return {
        237: (474, 45, 3, lambda: button_strip(158, 45, primary_button, body_width=157)),
        238: (63, 18, 3, lambda: caption_button("menu")),
        239: (144, 18, 8, lambda: radio_strip(18)),
        240: (112, 14, 8, lambda: check_strip(14)),
        241: (357, 33, 3, lambda: button_strip(119, 33, secondary_button, body_width=118)),
        242: (288, 32, 3, lambda: button_strip(96, 32, primary_button)),
        244: (381, 183, 1, message_box),
        245: (160, 20, 8, lambda: check_strip(20, round_shape=True)),
        246: (10, 30, 1, scroll_thumb),
        247: (309, 6, 1, lambda: track(309, 6)),
        248: (489, 10, 1, lambda: track(489, 10)),
        252: (60, 60, 1, lambda: round_icon(60)),
        254: (542, 384, 3, lambda: option_card_strip("keep")),
        255: (288, 32, 3, lambda: button_strip(96, 32, secondary_button)),
        257: (542, 384, 1, lambda: window_card(542, 384, footer=64)),
        258: (542, 280, 1, lambda: window_card(542, 280, header=False, footer=60)),
        259: (542, 468, 1, lambda: window_card(542, 468, footer=64)),
        260: (542, 384, 3, lambda: option_card_strip("remove")),
        261: (108, 108, 1, lambda: badge_icon("warning")),
        262: (128, 16, 8, lambda: check_strip(16)),
        263: (7700, 154, 50, progress_strip),
        264: (108, 108, 1, lambda: badge_icon("sent")),
        265: (1760, 110, 16, done_strip),
        266: (110, 110, 1, done_still),
        267: (2200, 110, 20, start_strip),
        268: (110, 110, 1, start_still),
        300: (542, 302, 1, lambda: window_card(542, 302, header=False, footer=60)),
        301: (63, 18, 3, lambda: caption_button("close")),
        302: (63, 18, 3, lambda: caption_button("minimize")),
        304: (474, 45, 3, lambda: button_strip(158, 45, secondary_button, body_width=157)),
        305: (450, 491, 1, main_window),
        306: (542, 384, 1, lambda: window_card(542, 384, hero=True)),
        307: (288, 32, 3, lambda: button_strip(96, 32, outline_button)),
        308: (1728, 106, 8, lambda: option_tile_strip(216, 106, "wallpaper")),
        309: (1600, 108, 8, lambda: option_tile_strip(200, 108, "speed")),
        310: (1600, 108, 8, lambda: option_tile_strip(200, 108, "bell")),
        311: (1728, 106, 8, lambda: option_tile_strip(216, 106, "more")),
        312: (79, 84, 1, monitor_icon),
        313: (404, 264, 1, lambda: window_card(404, 264, header=False)),
        314: (543, 416, 1, lambda: window_card(543, 416, footer=64)),
        315: (479, 223, 1, lambda: window_card(479, 223, header=False, footer=56)),
        316: (69, 23, 3, help_button),
        319: (540, 341, 1, lambda: window_card(540, 341, header=False, footer=60)),
        320: (96, 96, 1, lambda: app_icon(96, 8)),
        321: (85, 80, 1, heart_icon),
        322: (542, 468, 1, lambda: window_card(542, 468, footer=64, hero=True)),
        323: (288, 32, 3, lambda: button_strip(96, 32, quiet_button)),
    }


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    rsvg, out = argv[1], argv[2]
    wanted = [int(a) for a in argv[3:]]
    os.makedirs(out, exist_ok=True)
    table = images()
    if not wanted:
        with open(os.path.join(out, "frames.txt"), "w", encoding="ascii", newline="\n") as f:
            f.writelines("%d %d\n" % (image_id, table[image_id][2]) for image_id in sorted(table))
    for image_id in wanted or sorted(table):
        width, height, _frames, painter = table[image_id]
        text = painter()
        svg_path = os.path.join(out, "%d.svg" % image_id)
        png_path = os.path.join(out, "%d.png" % image_id)
        with open(svg_path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        subprocess.run([rsvg, "--format=png", "-o", png_path, svg_path], check=True)
        if read_png_size(png_path) != (width, height):
            sys.stderr.write("skin: %d.png is %s, expected %dx%d\n" % (image_id, read_png_size(png_path), width,
                                                                        height))
            return 1
    return 0


def read_png_size(file_name):
    with open(file_name, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
