#!/usr/bin/python3
"""Checks that an image shows one whole frame of the simulated camera's test
picture, the right way up: eight colour bars, a grey ramp in the bottom
quarter rising left to right, and the orientation marker (a black square,
then a red square right of it) at the top-left.

The image may be scaled, and may have gone through the library's colour
conversion or a demosaicing; a grey image (a monochrome frame) is compared
against the luma of the picture's colours. Exits 0 when every check passes,
otherwise 1 with one line per failed check on stderr (for instance
'upside down', 'mirrored', 'bar 3 is (16,120,16), expected green').

Usage: check-test-picture.py IMAGE [--sensor WxH]
  --sensor WxH  the frame's size as the camera sent it, when the image was
                scaled to another aspect (a stretched window); by default
                the image is taken to keep the frame's aspect.
"""

import argparse
import sys

from PIL import Image

TOLERANCE = 40  # per channel, after conversion, demosaicing and scaling
# Greys of the marker (16 and 81) lie closer to other greys of the picture
# (blue 35, the ramp's dark end) than colours do.
GREY_MARKER_TOLERANCE = 20

BARS = [
    ("white", (191, 191, 191)),
    ("yellow", (191, 191, 16)),
    ("cyan", (16, 191, 191)),
    ("green", (16, 191, 16)),
    ("magenta", (191, 16, 191)),
    ("red", (191, 16, 16)),
    ("blue", (16, 16, 191)),
    ("black", (16, 16, 16)),
]
MARKER_BLACK = (16, 16, 16)
MARKER_RED = (235, 16, 16)


def luma(colour):
    r, g, b = colour
    return (77 * r + 150 * g + 29 * b) >> 8


class Picture:
    def __init__(self, image, sensor):
        self.grey = image.mode in ("1", "L", "I", "I;16", "F")
        self.rgb = image.convert("RGB")
        self.width, self.height = self.rgb.size
        self.pixels = self.rgb.load()
        sensor_width, sensor_height = sensor or (self.width, self.height)
        # The marker's side, in the frame's pixels, then in the image's.
        side = max(4, min(sensor_width, sensor_height) // 6)
        self.side_x = side * self.width / sensor_width
        self.side_y = side * self.height / sensor_height
        if not self.grey:
            self.grey = self.looks_grey()

    def looks_grey(self):
        for y in range(0, self.height, max(1, self.height // 16)):
            for x in range(0, self.width, max(1, self.width // 16)):
                r, g, b = self.pixels[x, y]
                if max(r, g, b) - min(r, g, b) > 8:
                    return False
        return True

    def mean(self, cx, cy, half_w, half_h):
        """The mean colour of a box around (cx, cy): it evens out the low
        bits the camera varies and a colour filter's mosaic."""
        x0 = max(0, int(cx - half_w))
        x1 = min(self.width - 1, int(cx + half_w))
        y0 = max(0, int(cy - half_h))
        y1 = min(self.height - 1, int(cy + half_h))
        total = [0, 0, 0]
        count = 0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                for c, v in enumerate(self.pixels[x, y]):
                    total[c] += v
                count += 1
        return tuple(round(t / count) for t in total)

    def expected(self, colour):
        return (luma(colour),) * 3 if self.grey else colour

    def matches(self, seen, colour, tolerance=TOLERANCE):
        want = self.expected(colour)
        return all(abs(s - w) <= tolerance for s, w in zip(seen, want))

    def matches_marker(self, seen, colour):
        return self.matches(seen, colour, GREY_MARKER_TOLERANCE if self.grey else TOLERANCE)

    def marker_at(self, right, bottom):
        """How far this corner is from the black square and then (inwards)
        the red square: None when it does not show them, else the sum of
        squared differences; with the colours seen."""
        half_w = max(0.0, self.side_x / 4)
        half_h = max(0.0, self.side_y / 4)
        y = self.height - 1 - self.side_y / 2 if bottom else self.side_y / 2
        black_x = self.width - 1 - self.side_x / 2 if right else self.side_x / 2
        red_x = self.width - 1 - 1.5 * self.side_x if right else 1.5 * self.side_x
        black = self.mean(black_x, y, half_w, half_h)
        red = self.mean(red_x, y, half_w, half_h)
        if not (self.matches_marker(black, MARKER_BLACK) and self.matches_marker(red, MARKER_RED)):
            return None, black, red
        error = sum((s - w) ** 2 for s, w in zip(black + red, self.expected(MARKER_BLACK) + self.expected(MARKER_RED)))
        return error, black, red

    def measure_marker(self, right, bottom):
        """The marker's side along x and y as seen from a corner, walking
        in from it over the black square and then the red one; None when
        that corner shows no such squares. For an image scaled to another
        aspect than the frame's."""
        def at(x, y):
            return self.pixels[self.width - 1 - x if right else x, self.height - 1 - y if bottom else y]

        def run(colour, x, y, dx, dy):
            n = 0
            while x < self.width and y < self.height and self.matches_marker(at(x, y), colour):
                x, y, n = x + dx, y + dy, n + 1
            return n

        black = run(MARKER_BLACK, 1, 1, 1, 0)
        red = run(MARKER_RED, 1 + black, 1, 1, 0)
        if black < 2 or red < black // 2 or red > black * 2:
            return None
        tall = run(MARKER_BLACK, black // 2, 1, 0, 1)
        return (black + 1, tall + 1) if tall >= 2 else None


CORNERS = (
    (False, False, None),
    (True, False, "mirrored"),
    (False, True, "upside down"),
    (True, True, "upside down and mirrored (turned by 180 degrees)"),
)


def find_marker(picture):
    """The verdict of the corner that looks most like the marker (None: the
    right way up), or False when no corner shows it."""
    found = []
    for right, bottom, verdict in CORNERS:
        error = picture.marker_at(right, bottom)[0]
        if error is not None:
            found.append((error, verdict))
    return min(found, key=lambda f: f[0])[1] if found else False


def check_orientation(picture):
    verdict = find_marker(picture)
    if verdict is False and not picture.grey:
        # Scaled to another aspect than the frame's: the marker's size as a
        # corner that shows it has it.
        for right, bottom, _ in CORNERS:
            side = picture.measure_marker(right, bottom)
            if side is not None:
                picture.side_x, picture.side_y = side
                verdict = find_marker(picture)
                break
    if verdict is False:
        _, black, red = picture.marker_at(False, False)
        return ["no orientation marker: the top-left shows %s then %s, expected black then red"
                % (fmt(black), fmt(red))]
    return [verdict] if verdict else []


def fmt(colour):
    return "(%d,%d,%d)" % colour


def check_bars(picture):
    failures = []
    # Mid height of the bars, below the marker's rows and above the ramp.
    top = picture.side_y
    bottom = picture.height * 3 / 4
    y = (top + bottom) / 2
    half_h = max(0.0, (bottom - top) / 8)
    bar_width = picture.width / 8
    for i, (name, colour) in enumerate(BARS):
        seen = picture.mean((i + 0.5) * bar_width, y, bar_width / 4, half_h)
        if not picture.matches(seen, colour):
            failures.append("bar %d is %s, expected %s" % (i, fmt(seen), name))
    return failures


def check_ramp(picture):
    # Mid height of the bottom quarter; levels 16 to 240 from left to right.
    y = picture.height - picture.height / 8
    half_h = max(0.0, picture.height / 32)
    steps = 8
    step_width = picture.width / steps
    levels = []
    for i in range(steps):
        seen = picture.mean((i + 0.5) * step_width, y, step_width / 4, half_h)
        levels.append(sum(seen) / 3)
    rising = all(b > a for a, b in zip(levels, levels[1:]))
    if not rising or levels[-1] - levels[0] < 224 * (steps - 1) / steps - TOLERANCE:
        return ["the bottom quarter does not ramp up from left to right: levels %s"
                % ", ".join("%d" % level for level in levels)]
    return []


def parse_size(text):
    try:
        w, h = text.lower().split("x")
        size = int(w), int(h)
    except ValueError:
        raise argparse.ArgumentTypeError("expected WxH, e.g. 640x480")
    if size[0] <= 0 or size[1] <= 0:
        raise argparse.ArgumentTypeError("expected a positive width and height")
    return size


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("image")
    parser.add_argument("--sensor", type=parse_size, help="the frame's size as sent, WxH")
    args = parser.parse_args()
    try:
        image = Image.open(args.image)
        image.load()
    except Exception as error:  # an unreadable file is a failed check too
        print("%s: cannot read the image: %s" % (args.image, error), file=sys.stderr)
        return 2
    picture = Picture(image, args.sensor)
    if picture.width < 16 or picture.height < 16:
        print("%s: %dx%d is too small to show the picture" % (args.image, picture.width, picture.height),
              file=sys.stderr)
        return 1
    failures = check_orientation(picture)
    if not failures:  # a turned picture fails every other check too: say only that
        failures = check_bars(picture) + check_ramp(picture)
    for failure in failures:
        print("%s: %s" % (args.image, failure), file=sys.stderr)
    if failures:
        return 1
    kind = "grey" if picture.grey else "colour"
    print("%s: the test picture (%s), the right way up" % (args.image, kind))
    return 0


if __name__ == "__main__":
    sys.exit(main())
