// Dialog templates, as a resource script gives them: the dialog's size and
// styles in dialog units, its font, and its controls. The program registers
// its templates by id; CDialog builds its window from one.
//
// Dialog units become pixels as Windows converts them, from the dialog
// font's base units: x * averageWidth / 4 and y * height / 8 (rounded), where
// averageWidth is the average width of the 52 Latin letters and height the
// font's cell height.
#pragma once

#include <QFont>
#include <string>
#include <vector>

#include "platform/afx/windows/afx_types.h"

namespace afx {

// Control classes of a template.
inline constexpr char kStaticClass[] = "Static";
inline constexpr char kButtonClass[] = "Button";
inline constexpr char kEditClass[] = "Edit";
inline constexpr char kListBoxClass[] = "ListBox";
inline constexpr char kComboBoxClass[] = "ComboBox";

struct ControlTemplate {
  std::string windowClass;
  UINT id;
  std::string text;
  int x, y, cx, cy;  // dialog units
  DWORD style;       // WS_VISIBLE, WS_CHILD and the class's own styles
  DWORD exStyle = 0;
  UINT imageId = 0;  // SS_BITMAP / SS_ICON: the resource shown
};

struct DialogTemplate {
  UINT id;
  int x, y, cx, cy;  // dialog units
  DWORD style;
  DWORD exStyle;
  std::string caption;
  std::string fontFace;
  int pointSize;
  std::vector<ControlTemplate> controls;
};

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

struct BaseUnits {
  int averageWidth;
  int height;
};

// The pixel font of a template's face and size (points at 96 dots per inch).
QFont DialogFont(const std::string& face, int pointSize);
BaseUnits DialogBaseUnits(const QFont& font);
RECT DialogUnitsToPixels(const RECT& units, const BaseUnits& base);

}  // namespace afx
