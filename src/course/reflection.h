// Left-to-right reflection of a course coordinate that undoes itself
// exactly. width - x loses low bits of x when x < width / 2, so each
// reflected coordinate keeps a memo of what it was reflected from, and
// reflecting the result back returns exactly that.
#pragma once

struct reflection_memo {
    double from = 0, to = 0;
    bool valid = false;
};

inline double reflect_x(double x, double width, reflection_memo& memo)
{
    if (memo.valid && memo.to == x) {
        memo = {x, memo.from, true};
    } else {
        memo = {x, width - x, true};
    }
    return memo.to;
}
