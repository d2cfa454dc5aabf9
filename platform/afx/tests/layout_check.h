// The layout of a shown window as its user sees it: every visible control
// whose text does not fit its rectangle in the font it is drawn with (a
// button's label, a check box's text beside its box, a group box's
// caption, a static's text wrapped at its width, a list's column headers
// and its cells), and every two visible controls of one parent that
// overlap, unless one is a frame (a group box, or a static drawn as a
// frame) that holds the other whole. Child windows that hold controls (a
// property sheet and its pages) are looked into.
#pragma once

#include <string>
#include <vector>

class CWnd;

namespace tamso_testing {

// One text per fault, naming the controls by id and text.
std::vector<std::string> LayoutFaults(const CWnd& window);

}  // namespace tamso_testing
