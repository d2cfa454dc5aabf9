// The desktop's drawing style: with visual styles (the theme of the
// visual-styles module, platform/uxtheme) or classic. Visual styles are on
// unless switched off; a switch is told to every window of the GUI thread
// by WM_THEMECHANGED, as Windows tells every window when the user picks
// another style.
#pragma once

namespace afx {

bool VisualStylesOn();
void SetVisualStyles(bool on);

}  // namespace afx
