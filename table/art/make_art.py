#!/usr/bin/env python3
"""Writes the fish table's art as SVG: ten species (four swimming frames, a
tail or fin cycle, and four dying frames: flash, flip, fade), the sea, the
cannons, bullets, nets, coins, the seat plates, banners and the lobby's cards.
Fish face +x and are drawn at their species' size from data/fish_table.json;
everything else is at the 720 x 1280 design. Run from this folder; the output
is committed beside it. The same run always writes the same files."""
import json
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
INK = '#1a2340'


def f(v):
    return f'{v:.1f}'.rstrip('0').rstrip('.') if isinstance(v, float) else str(v)


def pts(points):
    return ' '.join(f'{f(float(x))},{f(float(y))}' for x, y in points)


def write(name, w, h, body, defs=''):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'<defs>{defs}</defs>\n{body}\n</svg>\n')
    with open(os.path.join(HERE, name + '.svg'), 'w') as out:
        out.write(text)


def lin(id_, stops, x1=0, y1=0, x2=0, y2=1):
    s = ''.join(f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a}"' if a != 1 else '') + '/>'
                for o, c, a in [(st + (1,))[:3] for st in stops])
    return f'<linearGradient id="{id_}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rad(id_, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = ''.join(f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a}"' if a != 1 else '') + '/>'
                for o, c, a in [(st + (1,))[:3] for st in stops])
    focus = f' fx="{fx}" fy="{fy}"' if fx is not None else ''
    return f'<radialGradient id="{id_}" cx="{cx}" cy="{cy}" r="{r}"{focus}>{s}</radialGradient>'


def eye(cx, cy, r, look=0.25):
    return (f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="#ffffff" stroke="{INK}" stroke-width="{f(max(1.0, r * 0.18))}"/>'
            f'<circle cx="{f(cx + r * look)}" cy="{f(cy)}" r="{f(r * 0.58)}" fill="#101626"/>'
            f'<circle cx="{f(cx + r * look + r * 0.2)}" cy="{f(cy - r * 0.25)}" r="{f(r * 0.22)}" fill="#ffffff"/>')


def shine(cx, cy, rx, ry, a=0.35, rot=0):
    return (f'<ellipse cx="{f(cx)}" cy="{f(cy)}" rx="{f(rx)}" ry="{f(ry)}" fill="#ffffff" fill-opacity="{a}" '
            f'transform="rotate({rot} {f(cx)} {f(cy)})"/>')


def rot(deg, x, y, inner):
    return f'<g transform="rotate({f(float(deg))} {f(float(x))} {f(float(y))})">{inner}</g>'


def sway(k):
    """The wiggle of swimming frame k: 0, 1, 0, -1."""
    return [0.0, 1.0, 0.0, -1.0][k]


def flap(k):
    """A fin beat for frame k, in [-1, 1], not symmetric so the cycle reads."""
    return [1.0, 0.2, -1.0, 0.2][k]


# ---------------------------------------------------------------- species
# Each returns (defs, body) for swimming phase k on a w x h canvas.

def clown(k, w, h):
    s = sway(k)
    defs = lin('cb', [(0, '#ffb347'), (0.55, '#ff7a00'), (1, '#e14b00')])
    tail = (f'<path d="M14 20 L2 7 Q0 20 2 33 Z" fill="#ff8a1a" stroke="{INK}" stroke-width="1.6" '
            'stroke-linejoin="round"/><path d="M4 9 Q2 20 4 31" stroke="#ffffff" stroke-width="2" fill="none"/>')
    body = rot(16 * s, 15, 20, tail)
    body += (f'<path d="M24 6 Q34 -1 44 7 L40 10 Z" fill="#ff8a1a" stroke="{INK}" stroke-width="1.4"/>'
             f'<path d="M28 33 Q34 40 40 33 Z" fill="#ff8a1a" stroke="{INK}" stroke-width="1.4"/>')
    body += f'<ellipse cx="36" cy="20" rx="24" ry="13.5" fill="url(#cb)" stroke="{INK}" stroke-width="1.8"/>'
    for x, wd in ((22, 5.5), (38, 6.5), (51, 4.5)):
        body += (f'<path d="M{x} {f(20 - 13.2 * math.sqrt(max(0, 1 - ((x - 36) / 24) ** 2)))} '
                 f'Q{x + wd} 20 {x} {f(20 + 13.2 * math.sqrt(max(0, 1 - ((x - 36) / 24) ** 2)))} '
                 f'Q{x + wd * 0.2 - wd} 20 {x} {f(20 - 13.2 * math.sqrt(max(0, 1 - ((x - 36) / 24) ** 2)))} Z" '
                 f'fill="#ffffff" stroke="{INK}" stroke-width="1.3"/>')
    body += rot(-18 * s, 35, 24, f'<path d="M35 24 Q28 31 30 34 Q36 32 38 26 Z" fill="#ff9d3a" stroke="{INK}" stroke-width="1.2"/>')
    body += shine(38, 12, 10, 3, 0.35) + eye(53, 17, 3.8)
    body += f'<path d="M57 23 Q59 24 60 22" stroke="{INK}" stroke-width="1.2" fill="none"/>'
    return defs, body


def tang(k, w, h):
    s = sway(k)
    defs = lin('tb', [(0, '#5fb8ff'), (0.5, '#1f6bff'), (1, '#1238b8')])
    tail = f'<path d="M16 24 L3 9 Q8 24 3 39 Z" fill="#ffd21f" stroke="{INK}" stroke-width="1.6" stroke-linejoin="round"/>'
    body = rot(15 * s, 16, 24, tail)
    body += (f'<path d="M22 12 Q40 -2 58 12 Z" fill="#1a4fd6" stroke="{INK}" stroke-width="1.4"/>'
             f'<path d="M22 36 Q40 49 56 35 Z" fill="#1a4fd6" stroke="{INK}" stroke-width="1.4"/>')
    body += (f'<path d="M15 24 Q22 6 44 6 Q64 7 69 22 Q66 38 44 42 Q22 42 15 24 Z" fill="url(#tb)" '
             f'stroke="{INK}" stroke-width="1.8"/>')
    body += ('<path d="M22 22 Q30 10 46 13 Q56 15 60 20 Q50 17 42 19 Q34 22 40 30 Q30 32 22 22 Z" fill="#0b1640"/>'
             '<path d="M17 24 L22 22 L24 26 Z" fill="#ffd21f"/>')
    body += rot(-20 * s, 46, 28, f'<path d="M46 28 Q38 34 40 38 Q47 35 49 30 Z" fill="#ffd21f" stroke="{INK}" stroke-width="1.2"/>')
    body += shine(46, 11, 12, 3, 0.35) + eye(58, 20, 4)
    return defs, body


def puffer(k, w, h):
    s = sway(k)
    puff = 1.0 + 0.03 * abs(s)
    defs = (rad('pb', [(0, '#fff3a8'), (0.6, '#ffd23c'), (1, '#e59a12')], 0.45, 0.35, 0.65) +
            lin('pw', [(0, '#ffffff', 0), (0.55, '#ffffff', 0), (0.6, '#fffbe8'), (1, '#fff3c4')]))
    cx, cy, r = 40, 35, 25 * puff
    body = rot(18 * s, 15, 35, f'<path d="M16 35 L4 24 Q8 35 4 46 Z" fill="#f5a623" stroke="{INK}" stroke-width="1.5"/>')
    spikes = ''
    for i in range(18):
        a = i * 2 * math.pi / 18 + 0.1
        x0, y0 = cx + (r - 2) * math.cos(a), cy + (r - 2) * math.sin(a)
        x1, y1 = cx + (r + 6) * math.cos(a), cy + (r + 6) * math.sin(a)
        p = a + math.pi / 2
        spikes += (f'<path d="M{f(x0 + 2.5 * math.cos(p))} {f(y0 + 2.5 * math.sin(p))} L{f(x1)} {f(y1)} '
                   f'L{f(x0 - 2.5 * math.cos(p))} {f(y0 - 2.5 * math.sin(p))} Z" fill="#fff0b0" stroke="{INK}" stroke-width="1"/>')
    body += spikes
    body += f'<circle cx="{cx}" cy="{cy}" r="{f(r)}" fill="url(#pb)" stroke="{INK}" stroke-width="1.8"/>'
    body += f'<circle cx="{cx}" cy="{cy}" r="{f(r - 1)}" fill="url(#pw)"/>'
    for x, y, rr in ((30, 22, 2.4), (40, 17, 2), (24, 32, 2), (34, 29, 1.6), (47, 24, 1.8)):
        body += f'<circle cx="{x}" cy="{y}" r="{rr}" fill="#a8620a" fill-opacity="0.7"/>'
    body += rot(-25 * s, 42, 40, f'<path d="M42 40 Q34 46 36 50 Q44 47 45 42 Z" fill="#f5a623" stroke="{INK}" stroke-width="1.2"/>')
    body += eye(52, 27, 6.5, 0.3) + shine(34, 19, 8, 4, 0.5, -30)
    body += f'<ellipse cx="{f(cx + r - 1)}" cy="38" rx="3.5" ry="3" fill="#ff7a8a" stroke="{INK}" stroke-width="1.2"/>'
    return defs, body


def angel(k, w, h):
    s = sway(k)
    defs = (lin('ab', [(0, '#7b3dff'), (0.45, '#b06bff'), (0.55, '#ffd21f'), (1, '#ffe86a')], 0, 0, 1, 0) +
            lin('af', [(0, '#ffb300'), (1, '#7b3dff')], 0, 0, 1, 1))
    body = rot(14 * s, 18, 46, f'<path d="M20 46 L6 34 Q10 46 6 58 Z" fill="#ffd21f" stroke="{INK}" stroke-width="1.5"/>')
    fin = 6 * s
    body += (f'<path d="M30 28 Q32 8 {f(14 + fin)} 2 Q40 6 56 24 Z" fill="url(#af)" stroke="{INK}" stroke-width="1.5" stroke-linejoin="round"/>'
             f'<path d="M30 64 Q32 84 {f(14 - fin)} 90 Q40 86 56 68 Z" fill="url(#af)" stroke="{INK}" stroke-width="1.5" stroke-linejoin="round"/>')
    body += (f'<path d="M20 46 Q28 20 52 20 Q72 24 77 44 Q74 64 52 72 Q28 72 20 46 Z" fill="url(#ab)" '
             f'stroke="{INK}" stroke-width="1.8"/>')
    for x in (36, 48, 60):
        body += f'<path d="M{x} 23 Q{x + 4} 46 {x} 70" stroke="#2a1466" stroke-width="2.2" stroke-opacity="0.55" fill="none"/>'
    body += rot(-22 * s, 56, 52, f'<path d="M56 52 Q47 58 49 62 Q57 59 59 54 Z" fill="#ffffff" fill-opacity="0.85" stroke="{INK}" stroke-width="1.1"/>')
    body += shine(56, 30, 12, 4, 0.4, -10) + eye(66, 38, 5)
    body += f'<path d="M72 50 Q75 50 76 48" stroke="{INK}" stroke-width="1.3" fill="none"/>'
    return defs, body


def turtle(k, w, h):
    b = flap(k)
    defs = (rad('ts', [(0, '#a8e86a'), (0.7, '#4caf3c'), (1, '#2e7d32')], 0.45, 0.4, 0.6) +
            lin('tk', [(0, '#c9f28c'), (1, '#7cc95a')]))
    skin = f'fill="url(#tk)" stroke="{INK}" stroke-width="1.6" stroke-linejoin="round"'
    body = ''
    # Rear flippers and tail, then the front flippers sweeping, then shell and head.
    body += rot(-12 * b, 30, 30, f'<path d="M30 30 Q18 18 8 20 Q14 30 28 36 Z" {skin}/>')
    body += rot(12 * b, 30, 70, f'<path d="M30 70 Q18 82 8 80 Q14 70 28 64 Z" {skin}/>')
    body += f'<path d="M18 50 L4 46 L4 54 Z" {skin}/>'
    # The front flippers sweep back further than forward, or they leave the canvas.
    sweep = 18 * b if b > 0 else 8 * b
    body += rot(-sweep, 74, 26, f'<path d="M74 26 Q70 9 48 7 Q58 16 64 30 Z" {skin}/>')
    body += rot(sweep, 74, 74, f'<path d="M74 74 Q70 91 48 93 Q58 84 64 70 Z" {skin}/>')
    body += f'<ellipse cx="101" cy="50" rx="15" ry="12" {skin}/>' + eye(108, 44, 3.4, 0.2) + eye(108, 56, 3.4, 0.2)
    body += f'<path d="M112 50 Q115 50 116 50" stroke="{INK}" stroke-width="1.3"/>'
    body += f'<ellipse cx="58" cy="50" rx="38" ry="33" fill="url(#ts)" stroke="{INK}" stroke-width="2"/>'
    # Shell plates: a hexagon in the middle and a ring of plates round it.
    hexp = [(58 + 11 * math.cos(a), 50 + 10 * math.sin(a)) for a in [i * math.pi / 3 for i in range(6)]]
    plates = f'<polygon points="{pts(hexp)}" fill="#7bd04e" stroke="#1f5e22" stroke-width="1.6"/>'
    for i in range(6):
        a = i * math.pi / 3 + math.pi / 6
        x, y = 58 + 24 * math.cos(a), 50 + 21 * math.sin(a)
        q = [(x + 8.5 * math.cos(t), y + 7.5 * math.sin(t)) for t in [j * math.pi / 3 for j in range(6)]]
        plates += f'<polygon points="{pts(q)}" fill="#62bf45" stroke="#1f5e22" stroke-width="1.4"/>'
    body += plates + shine(50, 32, 16, 6, 0.3, -15)
    return defs, body


def lantern(k, w, h):
    s = sway(k)
    pulse = [1.0, 1.15, 1.3, 1.15][k]
    defs = (rad('lb', [(0, '#d96bff'), (0.7, '#8a2be2'), (1, '#4b1682')], 0.55, 0.4, 0.65) +
            rad('lg', [(0, '#ffffff'), (0.25, '#fff59a'), (0.6, '#ffe14a', 0.55), (1, '#ffe14a', 0)]))
    body = rot(14 * s, 26, 50, f'<path d="M28 50 L6 32 Q12 50 6 68 Z" fill="#a24df0" stroke="{INK}" stroke-width="1.6"/>')
    body += f'<path d="M40 22 Q50 8 64 16 L60 24 Z" fill="#a24df0" stroke="{INK}" stroke-width="1.4"/>'
    body += (f'<path d="M26 50 Q28 20 62 18 Q92 18 104 40 L86 52 L106 60 Q96 82 62 82 Q30 80 26 50 Z" '
             f'fill="url(#lb)" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>')
    # The open jaw and its teeth.
    body += f'<path d="M104 40 L84 52 L106 60 Q98 52 104 40 Z" fill="#3a0a4a"/>'
    for i in range(4):
        t = i / 3
        x, y = 103 - 16 * t, 41 + 10 * t
        body += f'<path d="M{f(x)} {f(y)} l2 4 l2.5 -3 Z" fill="#ffffff" stroke="{INK}" stroke-width="0.6"/>'
        x, y = 104 - 18 * t, 59 - 6 * t
        body += f'<path d="M{f(x)} {f(y)} l2 -4 l2.5 3 Z" fill="#ffffff" stroke="{INK}" stroke-width="0.6"/>'
    for x, y in ((44, 40), (52, 64), (40, 58), (62, 30), (70, 70)):
        body += f'<circle cx="{x}" cy="{y}" r="2.6" fill="#f7b8ff" fill-opacity="0.8"/>'
    body += rot(-20 * s, 58, 58, f'<path d="M58 58 Q48 66 50 72 Q60 68 62 60 Z" fill="#c77dff" stroke="{INK}" stroke-width="1.2"/>')
    # The lure: a stalk from the forehead to a glowing bulb.
    bx, by = 110 + 2 * s, 17
    body += f'<path d="M70 20 Q84 -2 {f(bx)} {by}" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
    body += f'<path d="M70 20 Q84 -2 {f(bx)} {by}" stroke="#c77dff" stroke-width="2" fill="none" stroke-linecap="round"/>'
    body += f'<circle cx="{f(bx)}" cy="{by}" r="{f(12 * pulse)}" fill="url(#lg)"/>'
    body += f'<circle cx="{f(bx)}" cy="{by}" r="4.5" fill="#fffbd0" stroke="#e0a800" stroke-width="1.2"/>'
    body += eye(80, 34, 7, 0.3) + shine(54, 28, 14, 5, 0.3, -12)
    return defs, body


def manta(k, w, h):
    span = [1.0, 0.86, 0.7, 0.86][k]
    bend = [-10, 0, 12, 0][k]
    cy = h / 2
    defs = (lin('mt', [(0, '#2b7bd8'), (0.5, '#1b3f9e'), (1, '#2b7bd8')]) +
            rad('mc', [(0, '#6fb6ff'), (1, '#1b3f9e', 0)], 0.6, 0.5, 0.5))
    top_y = cy - 66 * span
    bot_y = cy + 66 * span
    body = f'<path d="M44 {f(cy)} Q20 {f(cy - 4 + bend * 0.3)} 2 {f(cy + bend * 0.4)}" stroke="{INK}" stroke-width="4" fill="none" stroke-linecap="round"/>'
    body += f'<path d="M44 {f(cy)} Q20 {f(cy - 4 + bend * 0.3)} 2 {f(cy + bend * 0.4)}" stroke="#3b6fd0" stroke-width="2" fill="none" stroke-linecap="round"/>'
    wing = (f'M150 {f(cy - 22)} Q120 {f(cy - 40 * span)} {f(84 + bend)} {f(top_y)} '
            f'Q78 {f(cy - 30 * span)} 44 {f(cy - 8)} Q36 {f(cy)} 44 {f(cy + 8)} '
            f'Q78 {f(cy + 30 * span)} {f(84 + bend)} {f(bot_y)} Q120 {f(cy + 40 * span)} 150 {f(cy + 22)} '
            f'Q170 {f(cy)} 150 {f(cy - 22)} Z')
    body += f'<path d="{wing}" fill="url(#mt)" stroke="{INK}" stroke-width="2.2" stroke-linejoin="round"/>'
    body += f'<ellipse cx="112" cy="{f(cy)}" rx="46" ry="24" fill="url(#mc)"/>'
    # Pale shoulder marks and the spine ridge.
    body += (f'<path d="M128 {f(cy - 18)} Q108 {f(cy - 36 * span)} 96 {f(cy - 44 * span)} Q110 {f(cy - 22)} 122 {f(cy - 12)} Z" fill="#e8f4ff" fill-opacity="0.85"/>'
             f'<path d="M128 {f(cy + 18)} Q108 {f(cy + 36 * span)} 96 {f(cy + 44 * span)} Q110 {f(cy + 22)} 122 {f(cy + 12)} Z" fill="#e8f4ff" fill-opacity="0.85"/>'
             f'<path d="M56 {f(cy)} L146 {f(cy)}" stroke="#0e2a6e" stroke-width="3" stroke-linecap="round" stroke-opacity="0.6"/>')
    # Cephalic fins curling forward, eyes at the sides of the head.
    body += (f'<path d="M150 {f(cy - 22)} Q176 {f(cy - 30)} 186 {f(cy - 16)} Q172 {f(cy - 14)} 160 {f(cy - 10)} Z" fill="#1b3f9e" stroke="{INK}" stroke-width="1.8"/>'
             f'<path d="M150 {f(cy + 22)} Q176 {f(cy + 30)} 186 {f(cy + 16)} Q172 {f(cy + 14)} 160 {f(cy + 10)} Z" fill="#1b3f9e" stroke="{INK}" stroke-width="1.8"/>')
    body += eye(152, cy - 14, 4.5, 0.3) + eye(152, cy + 14, 4.5, 0.3)
    for x, y in ((100, -28), (88, 22), (118, 30), (76, -12)):
        body += f'<circle cx="{x}" cy="{f(cy + y * span)}" r="3" fill="#9fd0ff" fill-opacity="0.6"/>'
    return defs, body


def shark(k, w, h):
    s = sway(k)
    defs = (lin('sb', [(0, '#7e9bbd'), (0.45, '#4f6f96'), (0.62, '#e9f1f8'), (1, '#ffffff')]) +
            lin('sf', [(0, '#5a7aa3'), (1, '#36577f')]))
    fin = f'fill="url(#sf)" stroke="{INK}" stroke-width="2" stroke-linejoin="round"'
    tail = f'<path d="M54 60 Q30 40 8 6 Q26 40 26 60 Q24 84 14 112 Q36 84 54 62 Z" {fin}/>'
    body = rot(10 * s, 54, 60, tail)
    body += f'<path d="M120 30 Q128 4 150 0 Q146 18 156 30 Z" {fin}/>'
    body += f'<path d="M86 86 Q80 100 70 104 Q86 102 100 90 Z" {fin}/>'
    body += (f'<path d="M46 60 Q86 26 160 26 Q220 28 254 56 Q250 66 236 72 Q200 96 150 96 Q90 94 46 62 Z" '
             f'fill="url(#sb)" stroke="{INK}" stroke-width="2.2" stroke-linejoin="round"/>')
    body += rot(-16 * s, 170, 82, f'<path d="M170 82 Q164 108 144 118 Q172 110 190 86 Z" {fin}/>')
    for i in range(4):
        x = 184 - i * 8
        body += f'<path d="M{x} 50 Q{x - 4} 62 {x} 74" stroke="#2c4466" stroke-width="2.2" fill="none" stroke-linecap="round"/>'
    # A grin with a few teeth.
    body += f'<path d="M206 74 Q228 80 244 68" stroke="{INK}" stroke-width="2.2" fill="#8a1f3a"/>'
    for i in range(5):
        x = 212 + i * 6.5
        y = 75.5 - i * 1.3
        body += f'<path d="M{f(x)} {f(y)} l3 4 l3 -4.6 Z" fill="#ffffff" stroke="{INK}" stroke-width="0.6"/>'
    body += eye(222, 50, 6, 0.35) + f'<path d="M214 42 L230 45" stroke="{INK}" stroke-width="2.5" stroke-linecap="round"/>'
    body += shine(160, 36, 44, 6, 0.35, 2)
    return defs, body


def dragon(k, w, h):
    """The golden dragon: a serpent whose body wave travels tailwards, frame by frame."""
    phase = k * math.pi / 2
    defs = (lin('dg', [(0, '#fff6b0'), (0.35, '#ffd23c'), (0.75, '#f2a20c'), (1, '#b86a00')]) +
            lin('dm', [(0, '#ff5a3c'), (1, '#c4161c')]) +
            rad('da', [(0, '#fff2a0', 0.75), (0.6, '#ffd23c', 0.3), (1, '#ffd23c', 0)]))
    cy = 92

    def spine(x):
        amp = 17 * (1 - (x - 40) / 215 * 0.5)
        return cy + amp * math.sin(2 * math.pi * (x - 40) / 185 - phase)

    xs = [40 + i * 5 for i in range(44)]  # 40 .. 255
    thick = [9 + 20 * ((x - 40) / 215) ** 0.7 for x in xs]
    top, bot = [], []
    for i, x in enumerate(xs):
        dx = 2.0
        slope = (spine(x + dx) - spine(x - dx)) / (2 * dx)
        n = math.hypot(1, slope)
        nx, ny = -slope / n, 1 / n
        top.append((x + nx * thick[i], spine(x) - ny * thick[i]))
        bot.append((x - nx * thick[i], spine(x) + ny * thick[i]))
    body = f'<ellipse cx="170" cy="{cy}" rx="160" ry="80" fill="url(#da)"/>'
    # The tail's flame fin.
    tx, ty = xs[0], spine(xs[0])
    body += (f'<path d="M{f(tx + 4)} {f(ty - 6)} Q{f(tx - 20)} {f(ty - 40)} 4 {f(ty - 34)} Q{f(tx - 18)} {f(ty - 10)} 2 {f(ty + 6)} '
             f'Q{f(tx - 16)} {f(ty + 14)} 8 {f(ty + 36)} Q{f(tx - 10)} {f(ty + 30)} {f(tx + 4)} {f(ty + 6)} Z" '
             f'fill="url(#dm)" stroke="{INK}" stroke-width="1.8" stroke-linejoin="round"/>')
    # Spines along the back.
    for i in range(2, len(xs) - 4, 3):
        x0, y0 = top[i]
        x1, y1 = top[i + 2]
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        slope = (spine(xs[i + 1] + 2) - spine(xs[i + 1] - 2)) / 4
        n = math.hypot(1, slope)
        body += (f'<path d="M{f(x0)} {f(y0)} L{f(mx + slope / n * 12 - 4)} {f(my - 12 / n)} L{f(x1)} {f(y1)} Z" '
                 f'fill="url(#dm)" stroke="{INK}" stroke-width="1.2" stroke-linejoin="round"/>')
    # Legs with claws, at two points of the body.
    for xi in (14, 34):
        x, y = xs[xi], spine(xs[xi])
        kick = 8 * math.sin(phase + xi)
        lx, ly = x - 6 + kick, y + thick[xi] + 14
        body += (f'<path d="M{f(x - 8)} {f(y + 4)} Q{f(x - 2)} {f(ly - 6)} {f(lx)} {f(ly)}" stroke="{INK}" stroke-width="8" '
                 f'fill="none" stroke-linecap="round"/>'
                 f'<path d="M{f(x - 8)} {f(y + 4)} Q{f(x - 2)} {f(ly - 6)} {f(lx)} {f(ly)}" stroke="#f2a20c" stroke-width="5" '
                 f'fill="none" stroke-linecap="round"/>')
        for c in (-1, 0, 1):
            body += (f'<path d="M{f(lx)} {f(ly)} l{f(4 + c * 3)} {f(6 - abs(c) * 2)}" stroke="#ffffff" stroke-width="2" '
                     'stroke-linecap="round"/>')
    outline = pts(top) + ' ' + pts(reversed(bot))
    body += f'<polygon points="{outline}" fill="url(#dg)" stroke="{INK}" stroke-width="2.2" stroke-linejoin="round"/>'
    # The pale belly band and the scales.
    belly = []
    for i, x in enumerate(xs):
        bx, by = bot[i]
        sx, sy = x, spine(x)
        belly.append((sx + (bx - sx) * 0.45, sy + (by - sy) * 0.45))
    body += (f'<polyline points="{pts(belly)}" fill="none" stroke="#fff3c0" stroke-width="{f(5.0)}" stroke-opacity="0.8" '
             'stroke-linecap="round"/>')
    for i in range(3, len(xs) - 2, 2):
        x, y = xs[i], spine(xs[i]) - thick[i] * 0.35
        r = 2 + thick[i] * 0.16
        body += f'<path d="M{f(x - r)} {f(y)} Q{f(x)} {f(y + r * 1.3)} {f(x + r)} {f(y)}" stroke="#b86a00" stroke-width="1.3" fill="none"/>'
    # The head, at the front end of the body.
    hx, hy = xs[-1], spine(xs[-1])
    head = (f'<path d="M{f(hx - 16)} {f(hy - 24)} Q{f(hx + 10)} {f(hy - 34)} {f(hx + 30)} {f(hy - 14)} L{f(hx + 48)} {f(hy - 8)} '
            f'Q{f(hx + 52)} {f(hy)} {f(hx + 46)} {f(hy + 6)} L{f(hx + 26)} {f(hy + 8)} L{f(hx + 44)} {f(hy + 16)} '
            f'Q{f(hx + 30)} {f(hy + 28)} {f(hx + 8)} {f(hy + 24)} Q{f(hx - 18)} {f(hy + 22)} {f(hx - 16)} {f(hy - 24)} Z" '
            f'fill="url(#dg)" stroke="{INK}" stroke-width="2.2" stroke-linejoin="round"/>')
    mane = ''
    for i in range(5):
        a = math.pi * (0.55 + i * 0.22)
        mx, my = hx - 8 + 26 * math.cos(a), hy + 22 * math.sin(a) * -1
        mane += (f'<path d="M{f(hx - 6)} {f(hy - 6 + i * 5)} Q{f(mx - 10)} {f(my - 6)} {f(mx - 16)} {f(my + 4 - 6 * math.sin(phase + i))} '
                 f'Q{f(mx - 2)} {f(my + 4)} {f(hx - 2)} {f(hy + i * 5)} Z" fill="url(#dm)" stroke="{INK}" stroke-width="1.2"/>')
    horns = (f'<path d="M{f(hx + 4)} {f(hy - 26)} Q{f(hx - 4)} {f(hy - 50)} {f(hx - 22)} {f(hy - 58)}" stroke="{INK}" stroke-width="6" fill="none" stroke-linecap="round"/>'
             f'<path d="M{f(hx + 4)} {f(hy - 26)} Q{f(hx - 4)} {f(hy - 50)} {f(hx - 22)} {f(hy - 58)}" stroke="#fff3c0" stroke-width="3.5" fill="none" stroke-linecap="round"/>'
             f'<path d="M{f(hx - 4)} {f(hy - 42)} L{f(hx + 8)} {f(hy - 54)}" stroke="{INK}" stroke-width="5" stroke-linecap="round"/>'
             f'<path d="M{f(hx - 4)} {f(hy - 42)} L{f(hx + 8)} {f(hy - 54)}" stroke="#fff3c0" stroke-width="2.5" stroke-linecap="round"/>')
    wave = 6 * math.sin(phase)
    whiskers = (f'<path d="M{f(hx + 40)} {f(hy - 8)} Q{f(hx + 20)} {f(hy - 40 + wave)} {f(hx - 30)} {f(hy - 44 - wave)}" stroke="#c4161c" stroke-width="2.4" fill="none" stroke-linecap="round"/>'
                f'<path d="M{f(hx + 36)} {f(hy + 12)} Q{f(hx + 16)} {f(hy + 50 - wave)} {f(hx - 26)} {f(hy + 56 + wave)}" stroke="#c4161c" stroke-width="2.4" fill="none" stroke-linecap="round"/>')
    body += f'<g transform="translate({f(hx)} {f(hy)}) scale(1.2) translate({f(-hx)} {f(-hy)})">' + mane + horns + whiskers + head
    # A beard under the jaw, a brow over the eye and a curled nostril.
    body += ''.join(f'<path d="M{f(hx + 4 + i * 9)} {f(hy + 20)} Q{f(hx + i * 9)} {f(hy + 32)} {f(hx - 6 + i * 9)} {f(hy + 40 + 2 * math.sin(phase + i))} '
                    f'Q{f(hx + 8 + i * 9)} {f(hy + 34)} {f(hx + 13 + i * 9)} {f(hy + 21)} Z" fill="url(#dm)" stroke="{INK}" stroke-width="1.2"/>'
                    for i in range(3))
    body += (f'<path d="M{f(hx + 2)} {f(hy - 20)} Q{f(hx + 8)} {f(hy - 34)} {f(hx + 26)} {f(hy - 26)} Q{f(hx + 16)} {f(hy - 25)} {f(hx + 10)} {f(hy - 17)} Z" '
             f'fill="url(#dm)" stroke="{INK}" stroke-width="1.2"/>'
             f'<path d="M{f(hx + 41)} {f(hy - 11)} q3 -3 5 0 q-1 3 -4 2" stroke="{INK}" stroke-width="1.6" fill="none" stroke-linecap="round"/>')
    body += f'<path d="M{f(hx + 26)} {f(hy + 8)} L{f(hx + 44)} {f(hy + 16)} L{f(hx + 46)} {f(hy + 6)} Z" fill="#8a1f3a"/>'
    for i in range(3):
        body += f'<path d="M{f(hx + 30 + i * 5)} {f(hy + 7.5)} l2 4 l2 -4 Z" fill="#ffffff"/>'
    body += f'<circle cx="{f(hx + 44)}" cy="{f(hy - 6)}" r="2" fill="{INK}"/>'
    body += eye(hx + 14, hy - 14, 6.5, 0.3)
    body += f'<path d="M{f(hx + 4)} {f(hy - 24)} Q{f(hx + 16)} {f(hy - 28)} {f(hx + 24)} {f(hy - 20)}" stroke="{INK}" stroke-width="2.4" fill="none" stroke-linecap="round"/>'
    body += '</g>'
    # Sparkles in the aura.
    for x, y in ((120, 20), (210, 150), (60, 140), (250, 30)):
        body += sparkle(x, y + 4 * math.sin(phase + x), 6, '#fffbd0')
    return defs, body


def sparkle(x, y, r, color, a=0.9):
    return (f'<path d="M{f(x)} {f(y - r)} Q{f(x + r * 0.15)} {f(y - r * 0.15)} {f(x + r)} {f(y)} Q{f(x + r * 0.15)} {f(y + r * 0.15)} '
            f'{f(x)} {f(y + r)} Q{f(x - r * 0.15)} {f(y + r * 0.15)} {f(x - r)} {f(y)} Q{f(x - r * 0.15)} {f(y - r * 0.15)} {f(x)} {f(y - r)} Z" '
            f'fill="{color}" fill-opacity="{a}"/>')


def phoenix(k, w, h):
    """The phoenix: wings beating, long tail plumes rippling, a fiery glow."""
    phase = k * math.pi / 2
    wing_sy = [1.0, 0.35, -0.75, 0.35][k]
    defs = (rad('pa', [(0, '#fff1a0', 0.75), (0.5, '#ff9a3c', 0.3), (1, '#ff5a1f', 0)]) +
            lin('pf', [(0, '#fff6b0'), (0.3, '#ffc83c'), (0.7, '#ff6a1f'), (1, '#d4182a')], 0, 1, 0, 0) +
            lin('pfb', [(0, '#ffb34a'), (0.6, '#e8431f'), (1, '#9c1030')], 0, 1, 0, 0) +
            lin('pb', [(0, '#ffe27a'), (0.5, '#ff8a1f'), (1, '#e8431f')], 1, 0, 0, 1) +
            lin('pw', [(0, '#fff6b0'), (1, '#ffb23c')], 0, 1, 0, 0) +
            lin('pt', [(0, '#ff3d3d', 0.2), (0.4, '#ff7a1f'), (1, '#ffd23c')], 0, 0, 1, 0))
    body = f'<ellipse cx="160" cy="122" rx="142" ry="112" fill="url(#pa)"/>'
    # Tail plumes: tapering flame feathers sweeping back, each ending in an eye spot.
    for i, (dy, ln) in enumerate(((-40, 116), (-18, 132), (6, 134), (28, 124), (48, 104))):
        y0 = 130
        ex = 150 - ln
        ey = y0 + dy + 12 * math.sin(phase + i * 0.9)
        cx1, cy1 = 100 - i * 4, y0 + dy * 0.2 + 14 * math.sin(phase + i * 0.9 + 1.4)
        left, right = [], []
        for j in range(13):
            t = j / 12
            x = (1 - t) ** 2 * 150 + 2 * (1 - t) * t * cx1 + t * t * ex
            y = (1 - t) ** 2 * y0 + 2 * (1 - t) * t * cy1 + t * t * ey
            dx = 2 * (1 - t) * (cx1 - 150) + 2 * t * (ex - cx1)
            dyy = 2 * (1 - t) * (cy1 - y0) + 2 * t * (ey - cy1)
            n = math.hypot(dx, dyy)
            wd = (7 - i * 0.6) * (1 - t) + 2.5 * t
            left.append((x - dyy / n * wd, y + dx / n * wd))
            right.append((x + dyy / n * wd, y - dx / n * wd))
        body += (f'<polygon points="{pts(left)} {pts(reversed(right))}" fill="url(#pt)" stroke="{INK}" stroke-width="1.6" '
                 'stroke-linejoin="round"/>')
        mid = [((lx + rx) / 2, (ly + ry) / 2) for (lx, ly), (rx, ry) in zip(left, right)]
        body += (f'<polyline points="{pts(mid[:-1])}" fill="none" stroke="#fff3a0" stroke-width="1.6" stroke-opacity="0.8" '
                 'stroke-linecap="round"/>')
        # The plume's vane: a flame-shaped leaf round the eye.
        body += (f'<path d="M{f(ex + 14)} {f(ey)} Q{f(ex + 4)} {f(ey - 14)} {f(ex - 14)} {f(ey - 4)} Q{f(ex - 6)} {f(ey)} '
                 f'{f(ex - 14)} {f(ey + 4)} Q{f(ex + 4)} {f(ey + 14)} {f(ex + 14)} {f(ey)} Z" fill="#ffb23c" '
                 f'stroke="{INK}" stroke-width="1.5" stroke-linejoin="round"/>'
                 f'<ellipse cx="{f(ex + 1)}" cy="{f(ey)}" rx="6" ry="4.5" fill="#2b6fff" stroke="#0b1f6e" stroke-width="1"/>'
                 f'<circle cx="{f(ex + 2)}" cy="{f(ey - 1)}" r="1.8" fill="#ffffff"/>')

    def wing(fill, light):
        """A raised wing: a bone from the shoulder up and forward, feathers trailing back from it."""
        def bone(u):
            return (2 * (1 - u) * u * 34 + u * u * 10, 2 * (1 - u) * u * -30 + u * u * -62)
        out = ''
        n = 11
        for row, (scale, color) in enumerate(((1.0, fill), (0.6, light))):
            for j in reversed(range(n)):
                u = j / (n - 1)
                bx, by = bone(u)
                a = math.radians(180 + 48 * u)
                ln = (40 + 44 * u) * scale + 6
                x2, y2 = bx + ln * math.cos(a), by + ln * math.sin(a)
                wd = 10 * scale + 3
                mx, my = (bx + x2) / 2, (by + y2) / 2
                out += (f'<path d="M{f(bx)} {f(by)} Q{f(mx + wd * math.sin(a))} {f(my - wd * math.cos(a))} {f(x2)} {f(y2)} '
                        f'Q{f(mx - wd * math.sin(a))} {f(my + wd * math.cos(a))} {f(bx)} {f(by)} Z" fill="{color}" '
                        f'stroke="{INK}" stroke-width="1.4" stroke-linejoin="round"/>')
        ridge = ' '.join(f'{f(x)},{f(y)}' for x, y in (bone(u / 8) for u in range(9)))
        out += (f'<polyline points="{ridge}" fill="none" stroke="{INK}" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>'
                f'<polyline points="{ridge}" fill="none" stroke="#ffe27a" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/>')
        return out

    # The far wing, behind the body and darker, beats a little behind the near one.
    far_sy = [0.8, 0.6, -0.4, 0.1][k]
    body += f'<g transform="translate(190 116) scale(0.8 {f(far_sy)})">{wing("url(#pfb)", "#e8602a")}</g>'
    # Body and neck.
    body += (f'<path d="M140 132 Q150 96 196 94 Q220 86 230 64 Q248 54 262 66 Q268 84 252 96 Q236 120 210 138 '
             f'Q180 156 150 146 Q136 142 140 132 Z" fill="url(#pb)" stroke="{INK}" stroke-width="2.2" stroke-linejoin="round"/>')
    body += f'<path d="M160 134 Q190 140 214 126" stroke="#fff3c0" stroke-width="4" fill="none" stroke-opacity="0.7" stroke-linecap="round"/>'
    for x, y in ((236, 100), (226, 112), (214, 122), (240, 86), (200, 130)):
        body += f'<path d="M{x - 6} {y} Q{x} {y + 7} {x + 6} {y}" stroke="#c4361f" stroke-width="1.6" fill="none" stroke-linecap="round"/>'
    # Crest plumes on the head.
    for i in range(3):
        a = math.radians(-150 + i * 22)
        x2, y2 = 246 + 38 * math.cos(a), 60 + 38 * math.sin(a) + 3 * math.sin(phase + i)
        body += (f'<path d="M248 62 Q{f((248 + x2) / 2 + 6)} {f((62 + y2) / 2 - 8)} {f(x2)} {f(y2)}" stroke="{INK}" stroke-width="5" fill="none" stroke-linecap="round"/>'
                 f'<path d="M248 62 Q{f((248 + x2) / 2 + 6)} {f((62 + y2) / 2 - 8)} {f(x2)} {f(y2)}" stroke="#ff5a1f" stroke-width="3" fill="none" stroke-linecap="round"/>'
                 f'<circle cx="{f(x2)}" cy="{f(y2)}" r="4.5" fill="#ffd23c" stroke="{INK}" stroke-width="1.2"/>')
    # Beak and eye.
    body += f'<path d="M260 66 L294 76 L262 84 Z" fill="#ffd23c" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>'
    body += f'<path d="M262 78 L286 78" stroke="{INK}" stroke-width="1.4"/>'
    body += eye(252, 70, 6, 0.35)
    body += f'<path d="M240 62 Q252 58 262 64" stroke="{INK}" stroke-width="2" fill="none" stroke-linecap="round"/>'
    # The near wing, in front.
    body += f'<g transform="translate(176 122) scale(0.92 {f(wing_sy * 0.92)})">{wing("url(#pf)", "url(#pw)")}</g>'
    for i, (x, y) in enumerate(((40, 40), (260, 200), (110, 210), (280, 20), (20, 180))):
        body += sparkle(x, y + 5 * math.sin(phase + i), 7, '#fff3a0')
    return defs, body


SPECIES = {
    'fish_clown': clown, 'fish_tang': tang, 'fish_puffer': puffer, 'fish_angel': angel,
    'fish_turtle': turtle, 'fish_lantern': lantern, 'fish_manta': manta, 'fish_shark': shark,
    'fish_dragon': dragon, 'fish_phoenix': phoenix,
}


def flash_filter(id_, k):
    m = 1 - k
    return (f'<filter id="{id_}" x="-5%" y="-5%" width="110%" height="110%"><feColorMatrix type="matrix" values="'
            f'{m} 0 0 0 {k} 0 {m} 0 0 {k} 0 0 {m} 0 {k} 0 0 0 1 0"/></filter>')


# Dying: (flash toward white, vertical scale: 1 upright .. -1 belly up, opacity).
DEATH = [(0.75, 1.0, 1.0), (0.15, 0.35, 1.0), (0.6, -0.55, 0.9), (0.2, -1.0, 0.45)]


def fish():
    with open(os.path.join(HERE, '..', 'data', 'fish_table.json')) as src:
        table = json.load(src)
    for sp in table['species']:
        name = sp['sprite']
        w, h = sp['size']
        draw = SPECIES[name]
        for k in range(sp['frames']):
            defs, body = draw(k, w, h)
            write(f'{name}_{k}', w, h, body, defs)
        for k, (flash, sy, alpha) in enumerate(DEATH):
            defs, body = draw(1 if k % 2 else 3, w, h)
            defs += flash_filter('flash', flash)
            g = (f'<g opacity="{alpha}" filter="url(#flash)" '
                 f'transform="translate({w / 2} {h / 2}) scale(1 {sy}) translate({-w / 2} {-h / 2})">{body}</g>')
            # Bubbles and a sparkle escaping as it goes.
            rng = random.Random(sum(map(ord, name)) + k)
            extra = ''
            for _ in range(3 + k):
                x, y = rng.uniform(0.15, 0.85) * w, rng.uniform(0.1, 0.9) * h
                r = max(2.0, min(w, h) * rng.uniform(0.03, 0.06))
                extra += (f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="#ffffff" fill-opacity="0.25" '
                          f'stroke="#ffffff" stroke-opacity="0.9" stroke-width="1.2"/>')
            for _ in range(2):
                x, y = rng.uniform(0.2, 0.8) * w, rng.uniform(0.2, 0.8) * h
                extra += sparkle(x, y, min(w, h) * 0.14, '#ffffff', 0.9 - 0.2 * k)
            write(f'{name}_die_{k}', w, h, g + extra, defs)


# ---------------------------------------------------------------- the sea

def weed(x, base, height, color, rng, lean):
    pieces = ''
    for j in range(3):
        dx = (j - 1) * 8
        top = base - height * (0.7 + 0.3 * rng.random())
        c1 = x + dx + lean + rng.uniform(-18, 18)
        c2 = x + dx - lean + rng.uniform(-18, 18)
        pieces += (f'<path d="M{f(x + dx)} {f(base)} C{f(c1)} {f(base - height * 0.35)} {f(c2)} {f(base - height * 0.65)} '
                   f'{f(x + dx + lean * 0.6)} {f(top)}" stroke="{color}" stroke-width="{f(9 - j * 1.5)}" '
                   'fill="none" stroke-linecap="round"/>')
    return pieces


def coral(x, base, size, color, rng):
    out = ''

    def branch(x0, y0, ang, ln, width, depth):
        nonlocal out
        x1, y1 = x0 + ln * math.cos(ang), y0 - ln * math.sin(ang)
        out += (f'<path d="M{f(x0)} {f(y0)} L{f(x1)} {f(y1)}" stroke="{color}" stroke-width="{f(width)}" '
                'stroke-linecap="round"/>')
        if depth > 0:
            for da in (-0.45, 0.45):
                branch(x1, y1, ang + da + rng.uniform(-0.15, 0.15), ln * 0.72, width * 0.72, depth - 1)
        else:
            out += f'<circle cx="{f(x1)}" cy="{f(y1)}" r="{f(width * 0.75)}" fill="#ffe0ef" fill-opacity="0.8"/>'
    branch(x, base, math.pi / 2, size, size * 0.28, 3)
    return out


def rock(cx, base, rw, rh, rng, fill):
    points = [(cx - rw, base)]
    for i in range(1, 16):
        t = i / 16
        points.append((cx - rw + 2 * rw * t + rng.uniform(-3, 3),
                       base - rh * math.sin(math.pi * t) ** 0.6 * (0.9 + 0.12 * rng.random())))
    points.append((cx + rw, base))
    return (f'<polygon points="{pts(points)}" fill="{fill}" stroke="#0b2a44" stroke-width="3" stroke-linejoin="round"/>'
            f'<ellipse cx="{f(cx - rw * 0.3)}" cy="{f(base - rh * 0.6)}" rx="{f(rw * 0.35)}" ry="{f(rh * 0.16)}" '
            'fill="#ffffff" fill-opacity="0.14"/>'
            f'<ellipse cx="{f(cx + rw * 0.35)}" cy="{f(base - rh * 0.25)}" rx="{f(rw * 0.2)}" ry="{f(rh * 0.1)}" '
            'fill="#0b2a44" fill-opacity="0.18"/>')


def table_sea():
    w, h = 720, 1280
    rng = random.Random(720)
    defs = (lin('water', [(0, '#5fe3f2'), (0.18, '#2bb8e0'), (0.55, '#1478c2'), (0.85, '#0d5aa3'), (1, '#0b4a8c')]) +
            lin('ray', [(0, '#ffffff', 0.3), (1, '#ffffff', 0)]) +
            lin('sand', [(0, '#ffe3a3'), (1, '#e0b060')]) +
            lin('sand2', [(0, '#f6cf85'), (1, '#c99a4a')]) +
            rad('spot', [(0, '#ffffff', 0.22), (1, '#ffffff', 0)]))
    body = f'<rect width="{w}" height="{h}" fill="url(#water)"/>'
    # Light rays fanning down from the surface.
    for x, spread, ln in ((90, 70, 900), (250, 50, 1100), (430, 80, 1000), (600, 55, 850), (700, 40, 700)):
        body += (f'<polygon points="{f(x - 18)},0 {f(x + 18)},0 {f(x + spread + 40)},{ln} {f(x + spread - 40)},{ln}" '
                 'fill="url(#ray)"/>')
    # Caustic ripples near the surface.
    for _ in range(40):
        x, y = rng.uniform(0, w), rng.uniform(10, 240)
        s = rng.uniform(20, 50)
        body += (f'<path d="M{f(x)} {f(y)} q{f(s / 2)} {f(-s / 5)} {f(s)} 0 q{f(s / 2)} {f(s / 5)} {f(s)} 0" stroke="#e8fbff" '
                 f'stroke-opacity="{f(rng.uniform(0.12, 0.3))}" stroke-width="3" fill="none" stroke-linecap="round"/>')
    body += f'<ellipse cx="360" cy="560" rx="360" ry="300" fill="url(#spot)"/>'
    # Distant reef silhouettes, then the sand.
    far = [(0, 1110)] + [(x, 1060 - 40 * math.sin(x / 90) - rng.uniform(0, 30)) for x in range(0, 721, 40)] + [(720, 1110)]
    body += f'<polygon points="{pts(far)} 720,1280 0,1280" fill="#0e4f86" fill-opacity="0.8"/>'
    for side, x0 in ((1, 20), (-1, 700)):
        for i in range(5):
            x = x0 + side * (i * 26 + rng.uniform(-6, 6))
            body += weed(x, 1150, rng.uniform(180, 300), ['#2fbf71', '#1f9e5a', '#48d17f'][i % 3], rng, side * 14)
    dune = [(x, 1150 - 18 * math.sin(x / 70) - 10 * math.sin(x / 23)) for x in range(0, 721, 20)]
    body += f'<polygon points="0,1280 {pts(dune)} 720,1280" fill="url(#sand)"/>'
    dune2 = [(x, 1205 - 12 * math.sin(x / 50 + 1)) for x in range(0, 721, 20)]
    body += f'<polygon points="0,1280 {pts(dune2)} 720,1280" fill="url(#sand2)" fill-opacity="0.8"/>'
    for _ in range(60):
        x, y = rng.uniform(0, w), rng.uniform(1160, 1275)
        body += f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(rng.uniform(1, 2.6))}" fill="#b88a3e" fill-opacity="0.5"/>'
    body += rock(90, 1180, 90, 90, rng, '#4f6b8a') + rock(630, 1175, 100, 110, rng, '#5a6f96')
    body += rock(360, 1200, 60, 40, rng, '#6a7fa3')
    body += coral(200, 1175, 60, '#ff6f91', rng) + coral(520, 1170, 52, '#ff9a3c', rng)
    body += coral(40, 1150, 44, '#c77dff', rng) + coral(690, 1150, 40, '#ff6f91', rng)
    # Shells and starfish on the sand.
    for x, y, c in ((290, 1240, '#ff7a5c'), (450, 1250, '#ffb347')):
        star = []
        for i in range(10):
            r = 14 if i % 2 == 0 else 6
            a = -math.pi / 2 + i * math.pi / 5
            star.append((x + r * math.cos(a), y + r * math.sin(a)))
        body += f'<polygon points="{pts(star)}" fill="{c}" stroke="#8a3a1f" stroke-width="1.5" stroke-linejoin="round"/>'
    # Bubbles rising.
    for _ in range(45):
        x, y, r = rng.uniform(10, w - 10), rng.uniform(200, 1150), rng.uniform(2, 8)
        body += (f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="#ffffff" fill-opacity="0.12" stroke="#ffffff" '
                 f'stroke-opacity="0.4" stroke-width="1.2"/>')
    write('table_sea', w, h, body, defs)


# ---------------------------------------------------------------- cannons, shots

def cannon_base():
    w, h = 180, 110
    defs = (lin('cm', [(0, '#d8e6f5'), (0.5, '#7d93b3'), (1, '#3b4d6e')]) +
            lin('cg', [(0, '#fff2a0'), (0.5, '#ffc21f'), (1, '#c47a00')]) +
            rad('ch', [(0, '#6fe8ff'), (0.6, '#1c9ad6'), (1, '#0b4a8c')]))
    body = (f'<path d="M6 108 Q6 44 90 38 Q174 44 174 108 Z" fill="url(#cm)" stroke="{INK}" stroke-width="4"/>'
            f'<path d="M18 108 Q20 58 90 52 Q160 58 162 108" fill="none" stroke="url(#cg)" stroke-width="8"/>'
            f'<ellipse cx="90" cy="72" rx="34" ry="30" fill="url(#ch)" stroke="{INK}" stroke-width="4"/>'
            f'<ellipse cx="80" cy="62" rx="12" ry="7" fill="#ffffff" fill-opacity="0.5"/>')
    for x in (34, 146):
        body += f'<circle cx="{x}" cy="92" r="7" fill="url(#cg)" stroke="{INK}" stroke-width="2"/>'
    write('cannon_base', w, h, body, defs)


def barrel(tier):
    w, h = [(48, 110), (72, 124), (96, 138)][tier - 1]
    defs = (lin('bm', [(0, '#3b4d6e'), (0.3, '#d8e6f5'), (0.55, '#9fb3d1'), (1, '#3b4d6e')], 0, 0, 1, 0) +
            lin('bg', [(0, '#c47a00'), (0.35, '#fff2a0'), (0.6, '#ffc21f'), (1, '#c47a00')], 0, 0, 1, 0) +
            lin('bp', [(0, '#8a2be2'), (0.4, '#e3b3ff'), (0.6, '#c77dff'), (1, '#5a1690')], 0, 0, 1, 0) +
            rad('bglow', [(0, '#ffffff'), (0.4, '#8ff4ff', 0.8), (1, '#1cc8ff', 0)]))
    body = ''
    cx = w / 2
    if tier == 1:
        body += (f'<path d="M12 {h} L16 18 L32 18 L36 {h} Z" fill="url(#bm)" stroke="{INK}" stroke-width="3"/>'
                 f'<rect x="10" y="4" width="28" height="20" rx="4" fill="url(#bm)" stroke="{INK}" stroke-width="3"/>'
                 f'<rect x="12" y="{h - 34}" width="24" height="10" fill="url(#bg)" stroke="{INK}" stroke-width="2"/>')
    elif tier == 2:
        for x0 in (8, 40):
            body += (f'<path d="M{x0 + 2} {h} L{x0 + 4} 20 L{x0 + 20} 20 L{x0 + 22} {h} Z" fill="url(#bm)" stroke="{INK}" stroke-width="3"/>'
                     f'<rect x="{x0}" y="6" width="24" height="18" rx="4" fill="url(#bg)" stroke="{INK}" stroke-width="3"/>')
        body += f'<rect x="6" y="{h - 40}" width="60" height="14" rx="4" fill="url(#bg)" stroke="{INK}" stroke-width="2.5"/>'
        body += f'<circle cx="{cx}" cy="{h - 33}" r="5" fill="#ff4d6d" stroke="{INK}" stroke-width="1.5"/>'
    else:
        body += f'<ellipse cx="{cx}" cy="16" rx="40" ry="16" fill="url(#bglow)"/>'
        for x0, top in ((6, 34), (60, 34), (30, 8)):
            body += (f'<path d="M{x0 + 2} {h} L{x0 + 4} {top + 12} L{x0 + 26} {top + 12} L{x0 + 28} {h} Z" fill="url(#bp)" stroke="{INK}" stroke-width="3"/>'
                     f'<rect x="{x0}" y="{top}" width="30" height="18" rx="5" fill="url(#bg)" stroke="{INK}" stroke-width="3"/>')
        body += f'<rect x="4" y="{h - 46}" width="88" height="16" rx="5" fill="url(#bg)" stroke="{INK}" stroke-width="2.5"/>'
        for x in (22, 48, 74):
            body += f'<circle cx="{x}" cy="{h - 38}" r="4.5" fill="#4dffb8" stroke="{INK}" stroke-width="1.5"/>'
        body += sparkle(45, 16, 9, '#ffffff')
    write(f'cannon_barrel_{tier}', w, h, body, defs)


def bullet():
    # Neutral whites and greys: the table tints it with its seat's colour.
    w, h = 28, 56
    defs = (rad('bb', [(0, '#ffffff'), (0.35, '#ffffff'), (0.7, '#e6e6e6', 0.6), (1, '#cccccc', 0)], 0.5, 0.35, 0.5) +
            lin('bt', [(0, '#f2f2f2', 0.9), (1, '#cccccc', 0)]))
    body = (f'<path d="M8 22 L20 22 L17 54 L11 54 Z" fill="url(#bt)"/>'
            f'<ellipse cx="14" cy="20" rx="14" ry="20" fill="url(#bb)"/>'
            f'<path d="M14 4 Q22 12 21 26 L7 26 Q6 12 14 4 Z" fill="#ffffff" stroke="#8a8a8a" stroke-width="2"/>')
    write('bullet', w, h, body, defs)


def nets():
    # Neutral like the bullet: tinted by the seat that fired it.
    w = h = 180
    c = w / 2
    for k in range(4):
        r = [34, 58, 78, 86][k]
        a = [1.0, 1.0, 0.85, 0.4][k]
        defs = rad('ng', [(0, '#ffffff', 0.0), (0.7, '#f0f0f0', 0.25 * a), (1, '#ffffff', 0.6 * a)])
        body = f'<circle cx="{c}" cy="{c}" r="{r}" fill="url(#ng)"/>'
        mesh = ''
        spokes = 12
        for i in range(spokes):
            t = i * 2 * math.pi / spokes + k * 0.08
            mesh += (f'<path d="M{c} {c} L{f(c + r * math.cos(t))} {f(c + r * math.sin(t))}" stroke="#ffffff" '
                     f'stroke-width="2" stroke-opacity="{a}"/>')
        for ring in (0.35, 0.62, 0.86, 1.0):
            poly = [(c + r * ring * math.cos(i * 2 * math.pi / spokes + k * 0.08),
                     c + r * ring * math.sin(i * 2 * math.pi / spokes + k * 0.08)) for i in range(spokes)]
            mesh += (f'<polygon points="{pts(poly)}" fill="none" stroke="#ffffff" stroke-width="{2.6 if ring == 1.0 else 1.8}" '
                     f'stroke-opacity="{a}" stroke-linejoin="round"/>')
        body += f'<g>{mesh}</g>'
        body += (f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="#ffffff" stroke-width="4" stroke-opacity="{a}"/>')
        for i in range(spokes):
            t = i * 2 * math.pi / spokes + k * 0.08
            body += f'<circle cx="{f(c + r * math.cos(t))}" cy="{f(c + r * math.sin(t))}" r="3.5" fill="#ffffff" fill-opacity="{a}"/>'
        if k == 0:
            body += sparkle(c, c, 26, '#ffffff')
        write(f'net_{k}', w, h, body, defs)


def coins():
    w = h = 48
    for k in range(6):
        t = k * math.pi / 6  # half a turn over six frames (the coin's faces look alike)
        sx = abs(math.cos(t))
        rx = max(3.0, 21 * sx)
        edge = 4 * math.sin(t)
        defs = (lin('cf', [(0, '#fff6b0'), (0.45, '#ffd23c'), (1, '#d48a00')], 0, 0, 1, 1) +
                lin('ce', [(0, '#b86a00'), (1, '#8a4f00')], 0, 0, 1, 0))
        body = ''
        if abs(edge) > 0.3:
            body += f'<ellipse cx="{f(24 + edge)}" cy="24" rx="{f(rx)}" ry="21" fill="url(#ce)" stroke="#5a3300" stroke-width="1.5"/>'
            body += f'<rect x="{f(min(24, 24 + edge))}" y="3" width="{f(abs(edge))}" height="42" fill="url(#ce)"/>'
        body += f'<ellipse cx="24" cy="24" rx="{f(rx)}" ry="21" fill="url(#cf)" stroke="#8a4f00" stroke-width="2"/>'
        if sx > 0.3:
            body += (f'<ellipse cx="24" cy="24" rx="{f(rx * 0.7)}" ry="14.5" fill="none" stroke="#c47a00" stroke-width="2"/>'
                     f'<g transform="translate(24 24) scale({f(sx)} 1)"><rect x="-5" y="-5" width="10" height="10" '
                     'fill="none" stroke="#a86200" stroke-width="3" transform="rotate(45)"/></g>')
            body += f'<ellipse cx="{f(24 - rx * 0.35)}" cy="15" rx="{f(rx * 0.25)}" ry="4" fill="#ffffff" fill-opacity="0.6"/>'
        write(f'coin_{k}', w, h, body, defs)


# ---------------------------------------------------------------- plates, banners

def seat_plates():
    w, h = 240, 76
    for name, hi in (('seat_plate', False), ('seat_plate_self', True)):
        if hi:
            defs = (lin('sp', [(0, '#ffe68a'), (0.5, '#ffb21f'), (1, '#e07a00')]) +
                    lin('si', [(0, '#2a1a66', 0.9), (1, '#160c40', 0.9)]))
            border, glow = '#fff6c8', '<rect x="1" y="1" width="238" height="74" rx="20" fill="none" stroke="#fff3a0" stroke-width="2" stroke-opacity="0.9"/>'
        else:
            defs = (lin('sp', [(0, '#8fd8ff'), (0.5, '#3a8fd6'), (1, '#1d5fa8')]) +
                    lin('si', [(0, '#0b2450', 0.85), (1, '#061634', 0.85)]))
            border, glow = '#d8f2ff', ''
        body = (f'<rect x="4" y="4" width="232" height="68" rx="18" fill="url(#sp)" stroke="{INK}" stroke-width="3"/>'
                f'<rect x="12" y="12" width="216" height="52" rx="12" fill="url(#si)" stroke="{border}" stroke-width="1.5" stroke-opacity="0.6"/>'
                f'<rect x="18" y="38" width="204" height="1.5" fill="{border}" fill-opacity="0.35"/>'
                f'<rect x="20" y="6" width="200" height="5" rx="2.5" fill="#ffffff" fill-opacity="0.45"/>' + glow)
        write(name, w, h, body, defs)


def banner_jackpot():
    w, h = 640, 220
    defs = (lin('jg', [(0, '#fff6b0'), (0.4, '#ffd23c'), (0.75, '#f2a20c'), (1, '#a85a00')]) +
            lin('jr', [(0, '#d4182a'), (1, '#7a0a1a')]) +
            rad('jglow', [(0, '#fff3a0', 0.8), (1, '#ffb300', 0)]))
    body = f'<ellipse cx="320" cy="110" rx="320" ry="110" fill="url(#jglow)"/>'
    # Ribbon ends folded behind.
    body += (f'<path d="M70 80 L6 80 L34 118 L6 156 L90 156 Z" fill="url(#jr)" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>'
             f'<path d="M570 80 L634 80 L606 118 L634 156 L550 156 Z" fill="url(#jr)" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>')
    body += (f'<path d="M60 54 Q320 24 580 54 L580 178 Q320 150 60 178 Z" fill="url(#jg)" stroke="{INK}" stroke-width="4" stroke-linejoin="round"/>'
             f'<path d="M86 70 Q320 44 554 70 L554 162 Q320 138 86 162 Z" fill="url(#jr)" stroke="#fff3c0" stroke-width="3"/>')
    # Studs along the gold rim.
    for i in range(13):
        t = i / 12
        x = 70 + 500 * t
        y1 = 56 - 26 * math.sin(math.pi * t) + 6
        y2 = 176 - 26 * math.sin(math.pi * t) - 6
        body += f'<circle cx="{f(x)}" cy="{f(y1)}" r="4" fill="#fffbd0" stroke="#a85a00" stroke-width="1.2"/>'
        body += f'<circle cx="{f(x)}" cy="{f(y2)}" r="4" fill="#fffbd0" stroke="#a85a00" stroke-width="1.2"/>'
    # A crown of coins on top.
    for x, y, r in ((320, 24, 22), (276, 34, 16), (364, 34, 16)):
        body += (f'<circle cx="{x}" cy="{y}" r="{r}" fill="url(#jg)" stroke="{INK}" stroke-width="2.5"/>'
                 f'<circle cx="{x}" cy="{y}" r="{f(r * 0.65)}" fill="none" stroke="#a85a00" stroke-width="2"/>')
    for x, y in ((40, 40), (600, 40), (140, 200), (500, 200), (320, 206)):
        body += sparkle(x, y, 12, '#ffffff')
    write('banner_jackpot', w, h, body, defs)


def banner_rollcall():
    w, h = 600, 170
    defs = (lin('rg', [(0, '#ffe68a'), (0.5, '#ffb21f'), (1, '#c46a00')]) +
            lin('rp', [(0, '#6a2bd8'), (1, '#2a0e6e')]))
    body = ''
    # A scroll: two rolled ends and a sheet between them.
    body += (f'<rect x="40" y="22" width="520" height="126" fill="url(#rp)" stroke="{INK}" stroke-width="3.5"/>'
             f'<rect x="54" y="34" width="492" height="102" fill="none" stroke="#ffd23c" stroke-width="2.5"/>'
             f'<rect x="60" y="40" width="480" height="90" fill="none" stroke="#ffd23c" stroke-width="1" stroke-opacity="0.6"/>')
    for x in (28, 572):
        body += (f'<rect x="{x - 16}" y="8" width="32" height="154" rx="14" fill="url(#rg)" stroke="{INK}" stroke-width="3"/>'
                 f'<rect x="{x - 6}" y="14" width="6" height="142" rx="3" fill="#ffffff" fill-opacity="0.5"/>'
                 f'<circle cx="{x}" cy="6" r="7" fill="#d4182a" stroke="{INK}" stroke-width="2"/>'
                 f'<circle cx="{x}" cy="164" r="5" fill="#d4182a" stroke="{INK}" stroke-width="2"/>')
    # Flame flourishes at the top middle: the phoenix's mark.
    body += (f'<path d="M300 30 Q284 14 296 0 Q300 12 308 8 Q318 18 300 30 Z" fill="#ff6a1f" stroke="{INK}" stroke-width="2"/>'
             f'<path d="M300 26 Q294 16 300 10 Q304 18 306 16 Q308 22 300 26 Z" fill="#ffe14a"/>')
    write('banner_rollcall', w, h, body, defs)


def marquee_bar():
    w, h = 720, 56
    defs = (lin('mb', [(0, '#1a0e4a', 0.0), (0.08, '#1a0e4a', 0.85), (0.92, '#1a0e4a', 0.85), (1, '#1a0e4a', 0.0)], 0, 0, 1, 0) +
            lin('ml', [(0, '#ffd23c', 0), (0.15, '#ffd23c'), (0.85, '#ffd23c'), (1, '#ffd23c', 0)], 0, 0, 1, 0))
    body = (f'<rect x="0" y="4" width="{w}" height="48" fill="url(#mb)"/>'
            f'<rect x="0" y="4" width="{w}" height="3" fill="url(#ml)"/>'
            f'<rect x="0" y="49" width="{w}" height="3" fill="url(#ml)"/>')
    for x in (40, 680):
        body += sparkle(x, 28, 10, '#ffe68a')
    write('marquee_bar', w, h, body, defs)


def lock_marker():
    w = h = 128
    c = 64
    body = ''
    for i in range(4):
        a0 = i * 90 + 15
        a1 = a0 + 60
        x0, y0 = c + 52 * math.cos(math.radians(a0)), c + 52 * math.sin(math.radians(a0))
        x1, y1 = c + 52 * math.cos(math.radians(a1)), c + 52 * math.sin(math.radians(a1))
        arc = f'M{f(x0)} {f(y0)} A52 52 0 0 1 {f(x1)} {f(y1)}'
        body += (f'<path d="{arc}" stroke="{INK}" stroke-width="9" fill="none" stroke-linecap="round"/>'
                 f'<path d="{arc}" stroke="#ff3d5a" stroke-width="5" fill="none" stroke-linecap="round"/>')
    for a in (0, 90, 180, 270):
        x0, y0 = c + 30 * math.cos(math.radians(a)), c + 30 * math.sin(math.radians(a))
        x1, y1 = c + 62 * math.cos(math.radians(a)), c + 62 * math.sin(math.radians(a))
        body += (f'<path d="M{f(x0)} {f(y0)} L{f(x1)} {f(y1)}" stroke="{INK}" stroke-width="8" stroke-linecap="round"/>'
                 f'<path d="M{f(x0)} {f(y0)} L{f(x1)} {f(y1)}" stroke="#ffe14a" stroke-width="4" stroke-linecap="round"/>')
    body += (f'<circle cx="{c}" cy="{c}" r="22" fill="none" stroke="#ff3d5a" stroke-width="3" stroke-dasharray="6 5"/>'
             f'<circle cx="{c}" cy="{c}" r="5" fill="#ff3d5a" stroke="{INK}" stroke-width="2"/>')
    write('lock_marker', w, h, body)


# ---------------------------------------------------------------- lobby

def lobby_bg():
    w, h = 720, 1280
    rng = random.Random(1280)
    defs = (lin('lw', [(0, '#36d1f0'), (0.35, '#1a8fd6'), (0.8, '#1455a8'), (1, '#0e3a7a')]) +
            lin('ray', [(0, '#ffffff', 0.35), (1, '#ffffff', 0)]) +
            lin('ls', [(0, '#ffe3a3'), (1, '#d9a656')]))
    body = f'<rect width="{w}" height="{h}" fill="url(#lw)"/>'
    for x, spread in ((120, 90), (330, 60), (520, 100), (680, 50)):
        body += f'<polygon points="{x - 22},0 {x + 22},0 {x + spread + 50},1000 {x + spread - 50},1000" fill="url(#ray)"/>'
    dune = [(x, 1190 - 20 * math.sin(x / 80) - 8 * math.sin(x / 19)) for x in range(0, 721, 20)]
    for side, x0 in ((1, 24), (-1, 696)):
        for i in range(4):
            body += weed(x0 + side * i * 24, 1200, rng.uniform(200, 330), ['#2fbf71', '#48d17f'][i % 2], rng, side * 16)
    body += f'<polygon points="0,1280 {pts(dune)} 720,1280" fill="url(#ls)"/>'
    body += coral(140, 1215, 56, '#ff6f91', rng) + coral(590, 1212, 50, '#ffb347', rng)
    body += rock(360, 1240, 80, 50, rng, '#5a6f96')
    for _ in range(60):
        x, y, r = rng.uniform(10, w - 10), rng.uniform(120, 1150), rng.uniform(2, 10)
        body += (f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="#ffffff" fill-opacity="0.12" stroke="#ffffff" '
                 f'stroke-opacity="0.45" stroke-width="1.3"/>')
    # A title ribbon at the top for the lobby's heading.
    body += (f'<path d="M110 40 Q360 10 610 40 L610 130 Q360 104 110 130 Z" fill="#1a0e4a" fill-opacity="0.55" '
             f'stroke="#ffd23c" stroke-width="4"/>')
    write('lobby_bg', w, h, body, defs)


def room_card(tier):
    w, h = 640, 240
    top, bottom = [('#7ef29a', '#1fa85a'), ('#7fd8ff', '#1c6fd6'), ('#e3a3ff', '#6a1fc4')][tier - 1]
    defs = (lin('rc', [(0, top), (1, bottom)]) + lin('rg', [(0, '#fff6b0'), (0.5, '#ffc21f'), (1, '#c47a00')]) +
            lin('rs', [(0, '#ffffff', 0.35), (1, '#ffffff', 0)]))
    body = (f'<rect x="6" y="12" width="628" height="222" rx="34" fill="#000000" fill-opacity="0.3"/>'
            f'<rect x="6" y="6" width="628" height="222" rx="34" fill="url(#rc)" stroke="{INK}" stroke-width="4"/>'
            f'<rect x="16" y="16" width="608" height="90" rx="26" fill="url(#rs)"/>')
    if tier == 3:
        body += f'<rect x="14" y="14" width="612" height="206" rx="28" fill="none" stroke="url(#rg)" stroke-width="6"/>'
    # The room's mascot on the right: a bigger fish each tier, bubbles round it.
    mascot = [clown, angel, dragon][tier - 1]
    mw, mh = [(64, 40), (80, 92), (320, 170)][tier - 1]
    scale = [2.6, 1.8, 1.05][tier - 1]
    mdefs, mbody = mascot(1, mw, mh)
    defs += mdefs + '<clipPath id="card"><rect x="10" y="10" width="620" height="214" rx="30"/></clipPath>'
    mx, my = 610 - mw * scale, 118 - mh * scale / 2
    body += f'<g clip-path="url(#card)"><g transform="translate({f(mx)} {f(my)}) scale({scale})">{mbody}</g></g>'
    for x, y, r in ((420, 60, 8), (400, 180, 6), (600, 40, 5), (380, 110, 4)):
        body += f'<circle cx="{x}" cy="{y}" r="{r}" fill="#ffffff" fill-opacity="0.3" stroke="#ffffff" stroke-width="1.5"/>'
    # Stars for the tier, under where the room's name is written.
    for i in range(3):
        x, y = 60 + i * 44, 190
        on = i < tier
        star = []
        for j in range(10):
            r = 17 if j % 2 == 0 else 7.5
            a = -math.pi / 2 + j * math.pi / 5
            star.append((x + r * math.cos(a), y + r * math.sin(a)))
        body += (f'<polygon points="{pts(star)}" fill="{"url(#rg)" if on else "#ffffff"}" fill-opacity="{1 if on else 0.25}" '
                 f'stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>')
    write(f'lobby_room_{tier}', w, h, body, defs)


def lobby_table():
    w, h = 300, 220
    defs = (rad('lt', [(0, '#5fe3f2'), (0.7, '#1a8fd6'), (1, '#0e5aa3')]) +
            lin('lf', [(0, '#fff6b0'), (0.5, '#ffc21f'), (1, '#c47a00')]) +
            lin('lc', [(0, '#1a3a7a', 0.92), (1, '#0b1f4a', 0.92)]))
    body = (f'<rect x="4" y="4" width="292" height="212" rx="24" fill="url(#lc)" stroke="#8fd8ff" stroke-width="3"/>'
            )
    # The table seen from above: a rounded sea with four seat spots, two each end.
    body += (f'<rect x="80" y="34" width="140" height="152" rx="26" fill="url(#lf)" stroke="{INK}" stroke-width="3"/>'
             f'<rect x="90" y="44" width="120" height="132" rx="18" fill="url(#lt)" stroke="{INK}" stroke-width="2"/>')
    for x, y in ((115, 196), (185, 196), (185, 24), (115, 24)):
        body += f'<circle cx="{x}" cy="{y}" r="13" fill="#ffffff" fill-opacity="0.9" stroke="{INK}" stroke-width="2.5"/>'
    mdefs, mbody = clown(1, 64, 40)
    defs += mdefs
    body += f'<g transform="translate(118 94) scale(1)">{mbody}</g>'
    for x, y in ((112, 70), (190, 150), (200, 80)):
        body += f'<circle cx="{x}" cy="{y}" r="4" fill="#ffffff" fill-opacity="0.35" stroke="#ffffff" stroke-width="1"/>'
    write('lobby_table', w, h, body, defs)


def button_round():
    w = h = 80
    defs = (lin('br', [(0, '#ffe07a'), (1, '#e58a12')]) + lin('bs', [(0, '#ffffff', 0.55), (1, '#ffffff', 0)]))
    body = (f'<circle cx="40" cy="43" r="35" fill="#000000" fill-opacity="0.3"/>'
            f'<circle cx="40" cy="40" r="35" fill="url(#br)" stroke="#6b3a00" stroke-width="4"/>'
            f'<ellipse cx="40" cy="24" rx="24" ry="12" fill="url(#bs)"/>')
    write('button_round', w, h, body, defs)


if __name__ == '__main__':
    fish()
    table_sea()
    cannon_base()
    for tier in (1, 2, 3):
        barrel(tier)
        room_card(tier)
    bullet()
    nets()
    coins()
    seat_plates()
    banner_jackpot()
    banner_rollcall()
    marquee_bar()
    lock_marker()
    lobby_bg()
    lobby_table()
    button_round()
