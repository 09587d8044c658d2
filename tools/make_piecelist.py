#!/usr/bin/env python3
"""Writes game/rooms/piecelist.dict, the pieces random maps are grown from.

Every side of a piece shows one of six edge codes in its three middle cells,
and every code reads the same both ways, so pieces fit whatever their turn:

    "   " grass    "&&&" forest    " . " path    " , " brook
    "^:^" a pass: one tile of snow through a range, with a path on either side
    "^^^" mountains: the outer edge of the map, or a mountain range

Passes split the land into valleys that meet at gaps one tile wide, so that
a river fills its own valley first and a dam needs a rock in each pass out
of it; a rock lies beside half the passes.  Most sides are passes, so most
valleys are a piece or two across.  The snow in a pass floods five times
slower than a path and does not burn: the father has time to reach the
passes of the river's valley, and a fire stays in its own valley.

The generator grows the map only through sides that are not "^^^" and puts
"^^^" outward along the border, so a mountain side must face the border or
another mountain side.  The dictionary has a piece for every way of putting
the four land codes on four sides, for every way of adding one mountain side
to three land sides, and for every way of adding two neighbouring mountain
sides to two land sides; a cell of the piece grid then finds nothing that
fits only when it is caught between mountains on opposite sides, and it stays
icy mountain.  Two pieces meeting with their mountain sides make a short range
inland.  Each piece comes in variants in proportion to the weights of its
sides; among open sides grass and forest are the most common, and a brook
that meets a path, or another brook, often passes a bridge there, which cuts
it in two: no brook carries a river across the whole map.

Run it again after a change: python3 tools/make_piecelist.py > game/rooms/piecelist.dict
"""

import itertools
import random

G, F, P, S, N, M = "G", "F", "P", "S", "N", "M"
LAND = [G, F, P, S, N]
PASS = ":"  # snow covered ground
CODE_CELLS = {G: "   ", F: "&&&", P: " . ", S: " , ", N: "^" + PASS + "^", M: "^^^"}

# How often each code shows on a side that nothing yet asks for: a piece gets
# variants in proportion to the product of its sides' weights, times the
# number of its distinct turns (each turn of a piece is one more way to fit).
WEIGHT = {G: 1.0, F: 0.6, P: 0.3, S: 0.3, N: 5.0, M: 0.4}

TOP, RIGHT, BOTTOM, LEFT = range(4)
SIDE_CELLS = {
    TOP: [(0, 1), (0, 2), (0, 3)],
    RIGHT: [(1, 4), (2, 4), (3, 4)],
    BOTTOM: [(4, 1), (4, 2), (4, 3)],
    LEFT: [(1, 0), (2, 0), (3, 0)],
}
# The cell just inside the middle of each side.
INNER = {TOP: (1, 2), RIGHT: (2, 3), BOTTOM: (3, 2), LEFT: (2, 1)}
# The inner-ring cell and the corner between two neighbouring sides.
BETWEEN = {
    (TOP, RIGHT): ((1, 3), (0, 4)),
    (RIGHT, BOTTOM): ((3, 3), (4, 4)),
    (BOTTOM, LEFT): ((3, 1), (4, 0)),
    (LEFT, TOP): ((1, 1), (0, 0)),
}
CENTRE = (2, 2)
RING = [(1, 1), (1, 3), (3, 1), (3, 3)]
CORNERS = [(0, 0), (0, 4), (4, 0), (4, 4)]

ROCKS = "o*0"  # small rock, large rock, boulder, each on grass


class Canvas:
    def __init__(self, fill=" "):
        self.cells = [[fill] * 5 for _ in range(5)]
        self.fixed = set()

    def put(self, rc, ch, fix=True):
        self.cells[rc[0]][rc[1]] = ch
        if fix:
            self.fixed.add(rc)

    def free(self, rc):
        return rc not in self.fixed

    def get(self, rc):
        return self.cells[rc[0]][rc[1]]

    def rows(self):
        return ["".join(row) for row in self.cells]


def symmetries(sides):
    """The side codes (top, right, bottom, left) of the eight turns and mirrors of a piece."""
    s = list(sides)
    for _ in range(4):
        yield tuple(s)
        yield (s[0], s[3], s[2], s[1])
        s = [s[3], s[0], s[1], s[2]]


def canonical(sides):
    """The smallest of the eight turns and mirrors of four side codes."""
    return min(symmetries(sides))


def decorate(canvas, rng, open_land):
    """Fields, copses, a hillock or a rock on the cells no side asks for."""
    free = [(r, c) for r in range(5) for c in range(5) if canvas.free((r, c))]
    inner_free = [rc for rc in free if 1 <= rc[0] <= 3 and 1 <= rc[1] <= 3]
    roll = rng.random()
    if open_land == 4 and roll < 0.12:
        # A farm: the whole middle under crops.
        for rc in inner_free:
            canvas.put(rc, '"', fix=False)
        return
    if roll < 0.35 and len(inner_free) >= 3:
        # A field of two to six cells, grown from one inner cell.
        patch = [rng.choice(inner_free)]
        for _ in range(rng.randint(2, 8)):
            r, c = rng.choice(patch)
            dr, dc = rng.choice([(0, 1), (1, 0), (0, -1), (-1, 0)])
            rc = (r + dr, c + dc)
            if rc in free and rc not in patch:
                patch.append(rc)
        for rc in patch:
            canvas.put(rc, '"', fix=False)
    elif roll < 0.55 and free:
        corners = [rc for rc in free if rc in CORNERS]
        for rc in rng.sample(corners, min(len(corners), rng.randint(1, 2))):
            canvas.put(rc, "&", fix=False)
        for rc in rng.sample(inner_free, min(len(inner_free), rng.randint(0, 2))):
            canvas.put(rc, "&", fix=False)
    elif roll < 0.62 and inner_free and open_land >= 3:
        canvas.put(rng.choice(inner_free), "^", fix=False)
    grassy = [rc for rc in inner_free if canvas.get(rc) == " "]
    if grassy and rng.random() < 0.2:
        canvas.put(rng.choice(grassy), rng.choice(ROCKS), fix=False)


def turns(sides):
    """How many different side tuples the eight turns and mirrors of a piece give."""
    return len(set(symmetries(sides)))


def compose(sides, rng):
    """A piece whose sides (top, right, bottom, left) show the given codes."""
    n = {code: sides.count(code) for code in CODE_CELLS}
    canvas = Canvas("&" if n[F] >= 3 else " ")

    for side, code in enumerate(sides):
        for rc, ch in zip(SIDE_CELLS[side], CODE_CELLS[code]):
            canvas.put(rc, ch)

    # Mountains: a mountain side is the foot of a range; two of them meet in a
    # corner that is all rock.
    for side, code in enumerate(sides):
        if code == M and rng.random() < 0.7:
            canvas.put(INNER[side], "^")
    for (a, b), (ring, corner) in BETWEEN.items():
        pair = (sides[a], sides[b])
        if pair == (M, M):
            canvas.put(ring, "^")
            canvas.put(corner, "^")
        elif N in pair:
            canvas.put(corner, "^")
        elif M in pair:
            canvas.put(corner, "^" if rng.random() < 0.8 else "&")
            if rng.random() < 0.35:
                canvas.put(ring, "^")
        elif pair == (F, F) or (F in pair and rng.random() < 0.5 and set(pair) <= {F, G}):
            canvas.put(ring, "&")
            canvas.put(corner, "&")

    # Forest reaches in from a wooded side; a path leads one tile in from a
    # pass, often with a rock beside it for the day a river fills the valley.
    for side, code in enumerate(sides):
        if code == F:
            canvas.put(INNER[side], "&")
        elif code == N:
            canvas.put(INNER[side], ".")
            if rng.random() < 0.5:
                r, c = INNER[side]
                beside = [rc for rc in RING if canvas.free(rc) and abs(rc[0] - r) + abs(rc[1] - c) == 1]
                if beside:
                    canvas.put(rng.choice(beside), rng.choice("o*"))

    # A path or brook that only passes through often takes a bend: a path
    # steps round the middle, a brook slips past it corner to corner (and so
    # is cut for the water, which never passes between two corners).
    through = [code for code in (P, S) if n[code] == 2 and n[P] + n[S] == 2]
    if through and (sides[TOP] == sides[BOTTOM] == through[0] or sides[LEFT] == sides[RIGHT] == through[0]):
        if rng.random() < 0.5:
            code = through[0]
            across = sides[LEFT] == code
            shift = rng.choice((-1, 1))
            if across:
                bend = [(2 + shift, 2)] if code == S else [(2 + shift, 1), (2 + shift, 2), (2 + shift, 3)]
            else:
                bend = [(2, 2 + shift)] if code == S else [(1, 2 + shift), (2, 2 + shift), (3, 2 + shift)]
            ch = "." if code == P else ","
            for side, c in enumerate(sides):
                if c == code:
                    canvas.put(INNER[side], ch)
            canvas.put(CENTRE, " ")
            for rc in bend:
                canvas.put(rc, ch)
            decorate(canvas, rng, n[G] + n[F])
            return canvas.rows()

    # Paths and brooks run to the middle; where they cross, a bridge.
    for side, code in enumerate(sides):
        if code == P:
            canvas.put(INNER[side], ".")
        elif code == S:
            canvas.put(INNER[side], ",")
    centre = None
    if n[S] >= 2 and (n[P] >= 1 or rng.random() < 0.4):
        # A bridge where a path crosses, or a footbridge: either way the brook is cut here.
        centre = "="
    elif n[P] >= 1:
        centre = "."
    elif n[S] >= 1:
        centre = ","
    elif n[F] >= 2:
        centre = "&"
    elif n[M] >= 2:
        centre = "^"
    if centre:
        canvas.put(CENTRE, centre)

    ring_free = [rc for rc in RING if canvas.free(rc)]
    if n[P] == 1 and n[S] == 0 and ring_free:
        # A path that ends here leads to a field.
        for rc in rng.sample(ring_free, min(2, len(ring_free))):
            canvas.put(rc, '"')
    elif n[S] == 1 and n[P] == 0 and ring_free:
        # A brook that starts here wells up from a muddy spring.
        canvas.put(rng.choice(ring_free), ",")

    decorate(canvas, rng, n[G] + n[F])
    return canvas.rows()


def emit(rows, out):
    out.append("+-----+")
    out.extend("|" + row + "|" for row in rows)
    out.append("+-----+")


def piece_sets():
    """Canonical side codes of every piece, grouped by their number of mountain sides."""
    groups = {0: [], 1: [], 2: []}
    seen = set()
    for sides in itertools.product(LAND + [M], repeat=4):
        key = canonical(sides)
        if key in seen:
            continue
        seen.add(key)
        mountains = key.count(M)
        opposite = (key[0] == M and key[2] == M) or (key[1] == M and key[3] == M)
        if mountains > 2 or (mountains == 2 and opposite):
            continue
        groups[mountains].append(key)
    return groups


def main():
    rng = random.Random(1821)
    out = [
        "# Brookvigil piece dictionary",
        "# Written by tools/make_piecelist.py, which explains the edge codes.",
        "# Here ^ is an ordinary mountain; the outer ring of a map and any cell left empty are icy.",
        "",
        " : grass",
        "&: forest",
        ".: path",
        PASS + ": snow covered ground",
        ",: mud",
        '": field',
        "^: mountain",
        "=: bridge",
        "o: ( ), small rock",
        "*: ( ), large rock",
        "0: ( ), boulder",
    ]
    titles = {0: "Inland pieces", 1: "Pieces at the foot of a range", 2: "Pieces in the corner of a range"}
    for mountains, keys in piece_sets().items():
        out.append("")
        out.append("# " + titles[mountains])
        for key in keys:
            weight = turns(key) / 8.0
            for code in key:
                weight *= WEIGHT[code]
            for _ in range(max(1, round(weight))):
                emit(compose(key, rng), out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
