// Tamsoview's resource script: dialog template 102, the templates of the
// sheet's pages and the images of the main window. The images are drawn
// here until the artwork files exist.
#include "utility/shell/tamsoview_resources.h"

#include <QLinearGradient>
#include <QPainter>
#include <mutex>

#include "platform/afx/dialog_template.h"
#include "platform/afx/resources.h"

namespace {

// The size of the sheet's pages in dialog units.
constexpr int kPageWidth = 427;
constexpr int kPageHeight = 211;

QImage DrawBanner() {
  QImage image(628, 32, QImage::Format_ARGB32);  // 314 x 17 dialog units of the template font
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), 0);
  gradient.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
  gradient.setColorAt(1, QColor(0x8F, 0xB8, 0xE8));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font("Liberation Sans");
  font.setPixelSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(image.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Wireless LAN");
  return image;
}

// The header's sort arrows: 9 x 5 triangles in black on white (white is the
// mask colour, black takes the grey text colour when loaded).
QImage DrawSortArrow(bool up) {
  QImage image(9, 5, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int row = 0; row < 5; ++row) {
    const int y = up ? row : 4 - row;
    for (int x = 4 - row; x <= 4 + row; ++x) image.setPixel(x, y, 0xFF000000u);
  }
  return image;
}

QImage DrawIcon(QColor colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colour);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawEllipse(3, 3, 26, 26);
  return image;
}

}  // namespace

void RegisterTamsoviewResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    afx::DialogTemplate main{IDD_UTILITY_DIALOG,
                             0, 0, 446, 271,
                             WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND |
                                 DS_SETFONT,
                             WS_EX_APPWINDOW,
                             "",
                             "Arial",
                             10,
                             {
                                 {afx::kStaticClass, IDC_SHEET_PLACEHOLDER, "", 11, 29, 420, 217,
                                  WS_CHILD | SS_BLACKFRAME},
                                 {afx::kStaticClass, IDC_BANNER, "", 13, 7, 314, 17,
                                  WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, IDB_BANNER},
                             }};
    afx::RegisterDialogTemplate(main);
    // The pages of the main property sheet: child dialogs without a caption
    // (the sheet names the tabs), each sized so that the sheet covers the
    // main dialog's placeholder. Their controls come with each page's code.
    for (UINT page : {IDD_STATUS_PAGE, IDD_PROFILES_PAGE, IDD_OPTIONS_PAGE, IDD_HELP_PAGE}) {
      afx::RegisterDialogTemplate(
          {page, 0, 0, kPageWidth, kPageHeight, WS_CHILD | DS_SETFONT, 0, "", "Arial", 10, {}});
    }
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_BANNER, DrawBanner());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_SORT_DOWN, DrawSortArrow(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_SORT_UP, DrawSortArrow(true));
    afx::RegisterImage(afx::ImageKind::kIcon, IDR_MAINFRAME, DrawIcon(QColor(0x1F, 0x4E, 0x8C)));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_NO_CONNECTION, DrawIcon(Qt::gray));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_PROBLEM, DrawIcon(Qt::yellow));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_WORKING, DrawIcon(Qt::green));
  });
}
