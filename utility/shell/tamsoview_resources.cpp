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

// The status page's pictures: 43 x 15 on magenta (transparent in the list).
QImage SignalCanvas() {
  QImage image(43, 15, QImage::Format_RGB32);
  image.fill(QColor(0xFF, 0x00, 0xFF));
  return image;
}

QImage DrawSignalBars(int bars) {
  QImage image = SignalCanvas();
  QPainter painter(&image);
  for (int i = 0; i < 5; ++i) {
    const int height = 3 + 2 * i;
    const QRect bar(9 + 5 * i, 13 - height, 4, height);
    painter.fillRect(bar, i < bars ? QColor(0x2E, 0x9E, 0x3C) : QColor(0xC8, 0xC8, 0xC8));
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
  }
  return image;
}

void DrawLockAt(QPainter& painter, int x, int y) {
  painter.setPen(QPen(QColor(0x60, 0x50, 0x10), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(x + 1, y, 7, 8, 0, 180 * 16);
  painter.fillRect(x, y + 5, 9, 7, QColor(0xD8, 0xA8, 0x20));
  painter.drawRect(x, y + 5, 8, 6);
  painter.fillRect(x + 4, y + 7, 1, 3, QColor(0x60, 0x50, 0x10));
}

QImage DrawLock() {
  QImage image = SignalCanvas();
  QPainter painter(&image);
  DrawLockAt(painter, 17, 1);
  return image;
}

void DrawComputerAt(QPainter& painter, int x) {
  painter.setPen(QColor(0x30, 0x30, 0x30));
  painter.fillRect(x, 2, 11, 8, QColor(0x5A, 0x8C, 0xD2));
  painter.drawRect(x, 2, 10, 7);
  painter.fillRect(x + 3, 11, 5, 2, QColor(0x30, 0x30, 0x30));
}

QImage DrawConnectedMark() {
  QImage image = SignalCanvas();
  QPainter painter(&image);  // no smoothing: a blend with the mask colour would show
  painter.setPen(QPen(QColor(0x2E, 0x9E, 0x3C), 2));
  painter.drawLine(21, 5, 21, 14);
  painter.drawArc(15, 0, 12, 10, 30 * 16, 120 * 16);
  painter.drawArc(12, -3, 18, 16, 35 * 16, 110 * 16);
  return image;
}

QImage DrawAdhoc() {
  QImage image = SignalCanvas();
  QPainter painter(&image);
  DrawComputerAt(painter, 4);
  DrawComputerAt(painter, 27);
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DotLine));
  painter.drawLine(16, 6, 26, 6);
  return image;
}

QImage DrawInfrastructure() {
  QImage image = SignalCanvas();
  QPainter painter(&image);
  DrawComputerAt(painter, 4);
  painter.setPen(QColor(0x30, 0x30, 0x30));
  painter.fillRect(28, 9, 11, 4, QColor(0x90, 0x90, 0x90));
  painter.drawRect(28, 9, 10, 3);
  painter.drawLine(31, 9, 31, 2);
  painter.drawLine(36, 9, 36, 2);
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DotLine));
  painter.drawLine(16, 6, 27, 6);
  return image;
}

// The header pictures: on white, which the page maps to the button face.
QImage DrawHeaderPicture(bool lock) {
  QImage image(16, 14, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  if (lock) {
    DrawLockAt(painter, 3, 1);
  } else {
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    painter.drawLine(8, 4, 8, 13);
    painter.drawArc(3, 0, 10, 8, 30 * 16, 120 * 16);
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
    // The status page: the list of networks in range (made by the page in
    // its lower half) with its Connect and Refresh buttons.
    afx::RegisterDialogTemplate({IDD_STATUS_PAGE, 0, 0, kPageWidth, kPageHeight, WS_CHILD | DS_SETFONT, 0, "", "Arial",
                                 10,
                                 {
                                     {afx::kButtonClass, 1007, "", 310, 74, 52, 14,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                                     {afx::kButtonClass, 1048, "", 368, 74, 52, 14,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                                 }});
    // The options page: three sections (manager, automatic connection, tray
    // icon), each a heading, an explanation and its choices with their labels;
    // the device button, the applied note, Cancel and Apply at the foot.
    constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
    constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    afx::RegisterDialogTemplate(
        {IDD_OPTIONS_PAGE, 0, 0, kPageWidth, kPageHeight, WS_CHILD | DS_SETFONT, 0, "", "Arial", 10,
         {
             {afx::kStaticClass, 1067, "", 14, 10, 300, 10, kText},
             {afx::kStaticClass, 1066, "", 22, 30, 390, 9, kText},
             {afx::kButtonClass, 1008, "", 22, 43, 10, 10, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
             {afx::kStaticClass, 1241, "", 36, 44, 370, 9, kText},
             {afx::kButtonClass, 1009, "", 22, 56, 10, 10, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
             {afx::kStaticClass, 1242, "", 36, 57, 370, 9, kText},
             {afx::kStaticClass, 1068, "", 14, 72, 300, 10, kText},
             {afx::kStaticClass, 1069, "", 22, 93, 390, 9, kText},
             {afx::kButtonClass, 1074, "", 22, 106, 10, 10, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
             {afx::kStaticClass, 1243, "", 36, 107, 370, 9, kText},
             {afx::kStaticClass, 1071, "", 14, 132, 300, 10, kText},
             {afx::kStaticClass, 1072, "", 22, 158, 390, 9, kText},
             {afx::kStaticClass, 1073, "", 22, 168, 390, 9, kText},
             {afx::kButtonClass, 1060, "", 22, 180, 10, 10, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX},
             {afx::kStaticClass, 1244, "", 36, 181, 370, 9, kText},
             {afx::kButtonClass, 1075, "", 14, 195, 90, 14, kPush},
             {afx::kStaticClass, 1184, "", 110, 198, 190, 9, kText},
             {afx::kButtonClass, 1077, "", 310, 195, 52, 14, kPush},
             {afx::kButtonClass, 1078, "", 368, 195, 52, 14, kPush},
         }});
    for (UINT page : {IDD_PROFILES_PAGE, IDD_HELP_PAGE}) {
      afx::RegisterDialogTemplate(
          {page, 0, 0, kPageWidth, kPageHeight, WS_CHILD | DS_SETFONT, 0, "", "Arial", 10, {}});
    }
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_BANNER, DrawBanner());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_SORT_DOWN, DrawSortArrow(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_SORT_UP, DrawSortArrow(true));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_CONNECTED_MARK, DrawConnectedMark());
    const UINT bars[] = {IDB_SIGNAL_1, IDB_SIGNAL_2, IDB_SIGNAL_3, IDB_SIGNAL_4, IDB_SIGNAL_5};
    for (int i = 0; i < 5; ++i) afx::RegisterImage(afx::ImageKind::kBitmap, bars[i], DrawSignalBars(i + 1));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_LOCK, DrawLock());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_ADHOC, DrawAdhoc());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_INFRASTRUCTURE, DrawInfrastructure());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_HEADER_ANTENNA, DrawHeaderPicture(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_HEADER_LOCK, DrawHeaderPicture(true));
    afx::RegisterImage(afx::ImageKind::kIcon, IDR_MAINFRAME, DrawIcon(QColor(0x1F, 0x4E, 0x8C)));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_NO_CONNECTION, DrawIcon(Qt::gray));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_PROBLEM, DrawIcon(Qt::yellow));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_WORKING, DrawIcon(Qt::green));
  });
}
