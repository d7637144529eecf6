#pragma once

namespace GUI::Util {

// The themes give push buttons a least width so that a short caption such as "OK" still makes a
// button of a good size. Qt turns a style sheet's min-width into the button's explicit minimum
// width, and a layout short of room then shrinks the button down to it even where its caption
// needs more, cutting the caption. The button's size hint already holds the larger of the two and
// a push button's size policy never lets a layout go below its hint, so the explicit minimum is
// only in the way: from this call on, whenever a style sheet sets it on a push button it is taken
// off again. Call before a themed sheet is set; later calls do nothing.
void keepButtonCaptionsWhole();

} // namespace GUI::Util
