#pragma once
// What every box of the program shows whatever Qt style is chosen: a drop-down box with the
// focus carries a clear frame (Enter moves the focus along a form, and a clerk must see where it
// went), and a drop-down list opens below its box instead of over it, so a one-item list never
// looks like a filled box that swallows the click meant to close it. A push or tool button with the
// focus carries the same frame; Enter presses a focused push button, and Tab leaves a date box at
// once.
class QStyle;

namespace ravik {

// Makes `base` (a style from QStyleFactory; null: the application's present one) the
// application's style with the rules above.
void useClerkStyle(QStyle* base = nullptr);

} // namespace ravik
