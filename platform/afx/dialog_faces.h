// The faces the programs' dialogs and controls are designed in: "Tahoma" and
// "MS Sans Serif" (and "MS Shell Dlg", the dialogs' logical face, which the
// system maps onto MS Sans Serif), from Debian's fonts-wine, whose faces
// keep the metrics of the originals; and the text metrics Windows gives a
// font, from which dialog units are derived.
#pragma once

#include <QFont>

namespace afx {

// The folder of the faces (fonts-wine installs them there, outside
// fontconfig's own folders).
inline constexpr char kDialogFaceFolder[] = "/usr/share/wine/fonts";

// Makes the faces known once per process, before the first font is made: a
// face the system already has is left to it; "MS Shell Dlg" is mapped onto
// "MS Sans Serif" and "MS Shell Dlg 2" onto "Tahoma", as Windows does.
void EnsureDialogFaces();

// A font's ascent and descent as GDI gives them (tmAscent, tmDescent): for
// an outline face from the Windows metrics of its OS/2 table (usWinAscent,
// usWinDescent) at its pixel size, for a bitmap face those of its strike.
// Qt may measure an outline face by its typographic metrics instead.
struct CellMetrics {
  int ascent;
  int descent;
};
CellMetrics WindowsCellMetrics(const QFont& font);
// Their sum: the cell height (tmHeight), the height of a list's row.
int WindowsCellHeight(const QFont& font);

}  // namespace afx
