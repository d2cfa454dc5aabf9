// Template registry and dialog-unit conversion; see dialog_template.h.
#include "platform/afx/dialog_template.h"

#include "platform/afx/dialog_faces.h"

#include <QFontMetrics>
#include <map>
#include <mutex>

namespace afx {

namespace {

constexpr int kLogicalDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr char kAverageWidthSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A std::map keeps its elements in place when others are inserted, which lets FindDialogTemplate
// hand out pointers into it.
struct TemplateTable {
  std::mutex mutex;
  std::map<UINT, DialogTemplate> templates;
};

// Built on first use, so registration works even during static initialisation, and never
// destroyed, so found pointers last until exit.
TemplateTable& templates() {
  static TemplateTable* t = new TemplateTable;
  return *t;
}

// Multiplies in 64 bits and rounds halves away from zero: -3 * 6 / 4 is -4.5 and gives -5. The
// denominator must be positive.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

// Stores a copy; a second template with the same id overwrites the first in place.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
  TemplateTable& t = templates();
  std::lock_guard lock(t.mutex);
  t.templates[dialogTemplate.id] = dialogTemplate;
}

// The lock covers the lookup only, not later reads through the pointer.
const DialogTemplate* FindDialogTemplate(UINT id) {
  TemplateTable& t = templates();
  std::lock_guard lock(t.mutex);
  auto it = t.templates.find(id);
  return it == t.templates.end() ? nullptr : &it->second;
}

QFont DialogFont(const std::string& face, int pointSize) {
  // Has to come before the QFont is made, so that the face and its substitutions are known.
  EnsureDialogFaces();
  QFont font(QString::fromStdString(face));
  // A size in pixels does not follow the screen's resolution: 8 points become 768 / 72, rounded to
  // 11.
  font.setPixelSize(MulDiv(pointSize, kLogicalDotsPerInch, kPointsPerInch));
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

BaseUnits DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // As Windows computes a dialog font's average character width; the
  // height is the cell (tmHeight) as Windows measures it.
  const int sampleWidth = metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample));
  const CellMetrics cell = WindowsCellMetrics(font);
  // Halving after the division by 26 averages the 52 letters with rounding: a width of 300 gives
  // 11, then 12 / 2 = 6.
  return BaseUnits{(sampleWidth / 26 + 1) / 2, cell.ascent + cell.descent};
}

// Each edge is rounded by itself, so pixel width depends on position: at averageWidth 6, five
// units span 8 pixels from 0 but 7 from 1.
RECT DialogUnitsToPixels(const RECT& units, const BaseUnits& base) {
  return RECT{MulDiv(units.left, base.averageWidth, 4), MulDiv(units.top, base.height, 8),
              MulDiv(units.right, base.averageWidth, 4), MulDiv(units.bottom, base.height, 8)};
}

}  // namespace afx
