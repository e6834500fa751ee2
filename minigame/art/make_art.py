#!/usr/bin/env python3
"""Writes the generated pieces of the plane shooter's art as SVG: the
explosion frames and the sea tile (whose top and bottom edges meet, since two
tiles leapfrog). Run from this folder; the output is committed beside it."""
import math
import random


def explosion_frames():
    for i in range(6):
        t = i / 5
        r = 18 + 44 * t
        glow = 1 - t * 0.85
        parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160" viewBox="0 0 160 160">',
                 '<defs><radialGradient id="f" cx="0.5" cy="0.5" r="0.5">',
                 f'<stop offset="0" stop-color="#fffbe6" stop-opacity="{glow:.2f}"/>',
                 f'<stop offset="0.35" stop-color="#ffd23f" stop-opacity="{glow:.2f}"/>',
                 f'<stop offset="0.7" stop-color="#ff6a1f" stop-opacity="{glow * 0.8:.2f}"/>',
                 '<stop offset="1" stop-color="#7a1a05" stop-opacity="0"/>',
                 '</radialGradient></defs>',
                 f'<circle cx="80" cy="80" r="{r:.1f}" fill="url(#f)"/>']
        if i >= 2:
            parts.append(f'<circle cx="80" cy="80" r="{r + 10:.1f}" fill="none" stroke="#ffe7a3" '
                         f'stroke-opacity="{glow:.2f}" stroke-width="{4 - 3 * t:.1f}"/>')
        for k in range(10):
            a = k * 2 * math.pi / 10 + i * 0.2
            d = 20 + 55 * t
            x, y = 80 + d * math.cos(a), 80 + d * math.sin(a)
            parts.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{5 - 3.5 * t:.1f}" fill="#ffb52e" '
                         f'fill-opacity="{glow:.2f}"/>')
        parts.append('</svg>')
        with open(f'explosion_{i}.svg', 'w') as f:
            f.write('\n'.join(parts) + '\n')


def island(cx, cy, r, rng):
    points = []
    for k in range(14):
        a = k * 2 * math.pi / 14
        d = r * (0.75 + 0.35 * rng.random())
        points.append(f'{cx + d * math.cos(a):.1f},{cy + d * 0.8 * math.sin(a):.1f}')
    ring = ' '.join(points)
    return (f'<polygon points="{ring}" fill="#f1dc9b" stroke="#7fd3e6" stroke-width="10" stroke-opacity="0.5"/>'
            f'<ellipse cx="{cx:.1f}" cy="{cy:.1f}" rx="{r * 0.62:.1f}" ry="{r * 0.45:.1f}" fill="#3f9a4a"/>'
            f'<ellipse cx="{cx - r * 0.15:.1f}" cy="{cy - r * 0.1:.1f}" rx="{r * 0.3:.1f}" ry="{r * 0.2:.1f}" '
            'fill="#5fc067"/>')


def sea_tile():
    w, h = 720, 1358
    rng = random.Random(1358)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">',
             f'<rect width="{w}" height="{h}" fill="#0b4f7a"/>']
    # Bands of lighter water: 7 periods per tile, so the edges meet.
    period = h / 7
    for k in range(7):
        y = k * period
        parts.append(f'<rect x="0" y="{y:.1f}" width="{w}" height="{period / 2:.1f}" fill="#0e5b8a" '
                     'fill-opacity="0.55"/>')
    # Wave marks, each wholly inside the tile.
    for _ in range(90):
        x = rng.uniform(20, w - 60)
        y = rng.uniform(20, h - 20)
        s = rng.uniform(14, 30)
        parts.append(f'<path d="M{x:.1f} {y:.1f} q{s / 2:.1f} -{s / 4:.1f} {s:.1f} 0 q{s / 2:.1f} '
                     f'{s / 4:.1f} {s:.1f} 0" stroke="#6fc3e8" stroke-opacity="0.45" stroke-width="3" '
                     'fill="none" stroke-linecap="round"/>')
    parts.append(island(150, 300, 90, rng))
    parts.append(island(590, 820, 70, rng))
    parts.append(island(260, 1150, 50, rng))
    # Clouds above the sea.
    for cx, cy in ((520, 180), (120, 700), (600, 1250)):
        for dx, dy, r in ((0, 0, 46), (40, 10, 36), (-40, 12, 34), (10, -22, 30)):
            parts.append(f'<circle cx="{cx + dx}" cy="{cy + dy}" r="{r}" fill="#ffffff" fill-opacity="0.35"/>')
    parts.append('</svg>')
    with open('sea_tile.svg', 'w') as f:
        f.write('\n'.join(parts) + '\n')


if __name__ == '__main__':
    explosion_frames()
    sea_tile()
