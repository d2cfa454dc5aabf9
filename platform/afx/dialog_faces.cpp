// Dialog faces and Windows text metrics; see dialog_faces.h.
#include "platform/afx/dialog_faces.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>
#include <cmath>
#include <mutex>

namespace afx {

namespace {

struct FaceFile {
  const char* family;
  const char* file;
};
// A family may take several files, as Tahoma does here; each is registered on its own.
constexpr FaceFile kFaceFiles[] = {
    {"Tahoma", "tahoma.ttf"},
    {"Tahoma", "tahomabd.ttf"},
    {"MS Sans Serif", "ms_sans_serif.ttf"},
};

struct Substitute {
  const char* logical;
  const char* face;
};
// Maps a logical name that has no file of its own to the family that stands in for it.
constexpr Substitute kSubstitutes[] = {
    {"MS Shell Dlg", "MS Sans Serif"},
    {"MS Shell Dlg 2", "Tahoma"},
};

// OS/2 table: usWinAscent and usWinDescent, unsigned 16-bit big-endian.
constexpr int kWinAscentOffset = 74;
constexpr int kWinDescentOffset = 76;

// The casts keep bytes of 0x80 and above from being sign-extended where char is signed. Bytes 0x07
// 0xD0 give 7 * 256 + 208 = 2000. The caller makes sure that offset + 1 lies within the table.
int BigEndian16(const QByteArray& table, int offset) {
  return (static_cast<unsigned char>(table[offset]) << 8) | static_cast<unsigned char>(table[offset + 1]);
}

}  // namespace

void EnsureDialogFaces() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Taken once before the loop, so adding the first Tahoma file does not make the second look
    // installed already.
    const QStringList installed = QFontDatabase::families();
    for (const FaceFile& f : kFaceFiles) {
      if (installed.contains(QString::fromLatin1(f.family), Qt::CaseInsensitive)) continue;
      QFontDatabase::addApplicationFont(QString::fromLatin1(kDialogFaceFolder) + '/' + QString::fromLatin1(f.file));
    }
    for (const Substitute& s : kSubstitutes)
      QFont::insertSubstitution(QString::fromLatin1(s.logical), QString::fromLatin1(s.face));
  });
}

CellMetrics WindowsCellMetrics(const QFont& font) {
  const QFontInfo info(font);
  if (QFontDatabase::isSmoothlyScalable(info.family(), info.styleName())) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    // The descent is the later field, so 78 bytes cover both reads; the em test keeps the division
    // below from dividing by zero.
    if (os2.size() >= kWinDescentOffset + 2 && raw.unitsPerEm() > 0) {
      // Pixels per font unit: an ascent of 2000 in a 2048-unit em at 16 pixels is 15.6, rounded to
      // 16.
      const double scale = raw.pixelSize() / raw.unitsPerEm();
      return CellMetrics{static_cast<int>(std::lround(BigEndian16(os2, kWinAscentOffset) * scale)),
                         static_cast<int>(std::lround(BigEndian16(os2, kWinDescentOffset) * scale))};
    }
  }
  // Reached by bitmap faces and by outline faces whose table cannot be used.
  const QFontMetrics metrics(font);
  return CellMetrics{metrics.ascent(), metrics.descent()};
}

// Adds two values already rounded, so 10.5 and 2.5 make 11 + 3 = 14, not 13.
int WindowsCellHeight(const QFont& font) {
  const CellMetrics cell = WindowsCellMetrics(font);
  return cell.ascent + cell.descent;
}

}  // namespace afx
