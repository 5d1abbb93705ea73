.pragma library

// Directional focus for the television layout: which tile the focus moves to when a direction
// key is pressed. Rectangles are {x, y, width, height} in one coordinate space.
//
// A candidate counts when its centre and its edges lie beyond the current tile's in that direction
// and it either overlaps the current tile across the axis (it is "in the beam") or lies more along
// the axis than across it. Among those the lowest score wins: the gap along the axis, weighted
// heavily, plus the offset of the centres across it, the way TV platforms rank their candidates.

const majorWeight = 13;

function centre(r) {
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
}

function edgesBeyond(from, to, direction) {
    const fr = from.x + from.width, tr = to.x + to.width;
    const fb = from.y + from.height, tb = to.y + to.height;
    if (direction === "right")
        return from.x < to.x && (fr < tr || fr <= to.x);
    if (direction === "left")
        return from.x > to.x && (fr > tr || from.x >= tr);
    if (direction === "down")
        return from.y < to.y && (fb < tb || fb <= to.y);
    return from.y > to.y && (fb > tb || from.y >= tb);
}

// The score of moving from `from` to `to` in `direction` ("left", "right", "up", "down"), or -1
// when `to` does not lie in that direction. `anyAcross` drops the beam-or-cone condition: any
// tile beyond counts, ranked the same way.
function score(from, to, direction, anyAcross) {
    const a = centre(from), b = centre(to);
    const horizontal = direction === "left" || direction === "right";
    const sign = direction === "right" || direction === "down" ? 1 : -1;
    const along = sign * (horizontal ? b.x - a.x : b.y - a.y);
    if (along <= 0.5)
        return -1;
    // Its far edge too: a tile that only overlaps this one along the axis (a wide tile below a
    // narrower one, say) lies beside it, not in that direction.
    if (!edgesBeyond(from, to, direction))
        return -1;
    const across = Math.abs(horizontal ? b.y - a.y : b.x - a.x);
    const inBeam = horizontal
            ? to.y < from.y + from.height && from.y < to.y + to.height
            : to.x < from.x + from.width && from.x < to.x + to.width;
    if (!inBeam && across > along && !anyAcross)
        return -1;
    // Gap between the facing edges; 0 when they touch or overlap.
    let gap;
    if (direction === "right")
        gap = to.x - (from.x + from.width);
    else if (direction === "left")
        gap = from.x - (to.x + to.width);
    else if (direction === "down")
        gap = to.y - (from.y + from.height);
    else
        gap = from.y - (to.y + to.height);
    gap = Math.max(0, gap);
    return majorWeight * gap * gap + across * across;
}

// The index in `candidates` of the rectangle to move to, or -1 when there is none (at an edge).
// Up with nothing above in the column goes to the nearest tile upward across the columns: the
// top bar's tiles (the way out of the layout among them) sit above one column only, and from
// the others Up would otherwise reach nothing. The other directions keep their edges.
function pick(from, candidates, direction) {
    const best = pickWithin(from, candidates, direction, false);
    if (best < 0 && direction === "up")
        return pickWithin(from, candidates, direction, true);
    return best;
}

function pickWithin(from, candidates, direction, anyAcross) {
    let best = -1, bestScore = 0;
    for (let i = 0; i < candidates.length; ++i) {
        const s = score(from, candidates[i], direction, anyAcross);
        if (s < 0)
            continue;
        if (best < 0 || s < bestScore) {
            best = i;
            bestScore = s;
        }
    }
    return best;
}

// Qt key to direction, or "" for any other key.
function directionOf(key) {
    switch (key) {
    case 0x01000012: return "left";   // Qt.Key_Left
    case 0x01000013: return "up";     // Qt.Key_Up
    case 0x01000014: return "right";  // Qt.Key_Right
    case 0x01000015: return "down";   // Qt.Key_Down
    }
    return "";
}
