// Tamsoview's resource script: dialog template 102, the templates of the
// sheet's pages and the images of the main window. The images are drawn
// here until the artwork files exist.
#include "utility/shell/app/tamsoview_resources.h"

#include <QLinearGradient>
#include <QPainter>
#include <mutex>

#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/resources/binary_resources.h"
#include "utility/shell/status_page/tips_animation.h"
#include "utility/shell/tray/tray_icons.h"

namespace {

// A gradient band with rounded ends on magenta, the colour its static
// leaves out (the dialog's face shows in the corners).
QImage DrawBanner() {
  QImage image(628, 32, QImage::Format_RGB32);  // 314 x 17 dialog units of the template font
  image.fill(QColor(0xFF, 0x00, 0xFF));
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), 0);
  gradient.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
  gradient.setColorAt(1, QColor(0x8F, 0xB8, 0xE8));
  // Hard edges: a blended edge pixel would be neither the band nor the key.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRoundedRect(image.rect(), 10, 10);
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

// The same picture as an icon: its white is transparent.
QImage WhiteTransparent(const QImage& picture) {
  QImage icon = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (icon.pixel(x, y) == 0xFFFFFFFFu) icon.setPixel(x, y, 0x00000000u);
  return icon;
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

// The status page's pictures stand on its white connection area.
QImage WhiteCanvas(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// Signal of the connection: one red bar for level 1, else `level` green bars.
QImage DrawStatusSignal(int level) {
  QImage image = WhiteCanvas(43, 15);
  QPainter painter(&image);
  const QColor lit = level == 1 ? QColor(0xD0, 0x20, 0x20) : QColor(0x2E, 0x9E, 0x3C);
  for (int i = 0; i < 5; ++i) {
    const int height = 3 + 2 * i;
    painter.fillRect(QRect(9 + 5 * i, 13 - height, 4, height), i < level ? lit : QColor(0xC8, 0xC8, 0xC8));
  }
  return image;
}

QImage DrawStatusLock() {
  QImage image = WhiteCanvas(16, 16);
  QPainter painter(&image);
  const QColor green(0x20, 0x90, 0x40);
  painter.setPen(QPen(green, 2));
  painter.drawArc(4, 1, 8, 10, 0, 180 * 16);
  painter.fillRect(2, 7, 12, 8, green);
  return image;
}

QImage DrawAntenna(bool radiating) {
  QImage image = WhiteCanvas(24, 24);
  QPainter painter(&image);
  const QColor colour = radiating ? QColor(0x1F, 0x4E, 0x8C) : QColor(0xA0, 0xA0, 0xA0);
  painter.setPen(QPen(colour, 2));
  painter.drawLine(12, 8, 12, 22);
  painter.drawLine(7, 22, 17, 22);
  if (radiating) {
    painter.drawArc(6, 2, 12, 12, 30 * 16, 120 * 16);
    painter.drawArc(2, -2, 20, 20, 35 * 16, 110 * 16);
  }
  return image;
}

// A link of the diagram: green when the far end answered, red with a
// warning sign when not.
QImage DrawLink(bool up) {
  QImage image = WhiteCanvas(56, 16);
  QPainter painter(&image);
  const QColor colour = up ? QColor(0x2E, 0x9E, 0x3C) : QColor(0xD0, 0x20, 0x20);
  painter.fillRect(0, 7, 56, 3, colour);
  if (!up) {
    const QPolygon sign({QPoint(28, 0), QPoint(36, 15), QPoint(20, 15)});
    painter.setBrush(QColor(0xF0, 0xC0, 0x00));
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawPolygon(sign);
    painter.fillRect(27, 5, 2, 6, QColor(0x40, 0x40, 0x40));
    painter.fillRect(27, 12, 2, 2, QColor(0x40, 0x40, 0x40));
  }
  return image;
}

QImage DrawDiagramComputer(bool notebook) {
  QImage image = WhiteCanvas(40, 36);
  QPainter painter(&image);
  painter.setPen(QColor(0x30, 0x30, 0x30));
  if (notebook) {
    painter.fillRect(8, 6, 24, 16, QColor(0x5A, 0x8C, 0xD2));
    painter.drawRect(7, 5, 25, 17);
    painter.fillRect(3, 23, 34, 5, QColor(0x90, 0x90, 0x90));
  } else {
    painter.fillRect(6, 4, 28, 20, QColor(0x5A, 0x8C, 0xD2));
    painter.drawRect(5, 3, 29, 21);
    painter.fillRect(16, 25, 8, 4, QColor(0x30, 0x30, 0x30));
    painter.fillRect(10, 29, 20, 3, QColor(0x90, 0x90, 0x90));
  }
  return image;
}

QImage DrawDiagramAccessPoint() {
  QImage image = WhiteCanvas(40, 36);
  QPainter painter(&image);
  painter.setPen(QColor(0x30, 0x30, 0x30));
  painter.fillRect(4, 22, 32, 10, QColor(0x90, 0x90, 0x90));
  painter.drawRect(4, 22, 31, 9);
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
  painter.drawLine(10, 22, 10, 6);
  painter.drawLine(30, 22, 30, 6);
  return image;
}

QImage DrawDiagramInternet() {
  QImage image = WhiteCanvas(40, 36);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x3C, 0x8C, 0xDC));
  painter.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1));
  painter.drawEllipse(4, 2, 32, 32);
  painter.drawLine(4, 18, 36, 18);
  painter.drawEllipse(13, 2, 14, 32);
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
    // The status page: in its upper half the current connection (status
    // line, antenna, signal and lock, the diagram computer - access point -
    // Internet with its two links, the clock) on a white area the page
    // paints, the tips area at the right; Connect, Disconnect and Refresh;
    // the list of networks in range (made by the page in its lower half).
    constexpr DWORD kStatusText = WS_CHILD | WS_VISIBLE | SS_LEFT;
    constexpr DWORD kPicture = WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY;
    constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    afx::RegisterDialogTemplate(
        {IDD_STATUS_PAGE, 0, 0, kPageWidth, kPageHeight, WS_CHILD | DS_SETFONT, 0, "", "Arial", 10,
         {
             {afx::kButtonClass, 1189, "", 5, 2, 274, 86, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
             {afx::kButtonClass, 1190, "", 3, 90, 421, 118, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
             {afx::kStaticClass, 1056, "", 21, 20, 150, 9, kStatusText},
             {afx::kStaticClass, 1242, "", 16, 30, 14, 12, kPicture, 0, IDB_ANTENNA_IDLE},
             {afx::kStaticClass, 1161, "", 30, 44, 25, 8, kPicture, 0, IDB_STATUS_SIGNAL_5},
             {afx::kStaticClass, 1162, "", 88, 42, 10, 8, kPicture, 0, IDB_STATUS_LOCK},
             {afx::kStaticClass, 1128, "", 131, 33, 23, 18, kPicture, 0, IDB_DIAGRAM_NOTEBOOK},
             {afx::kStaticClass, 1129, "", 160, 38, 32, 8, kPicture, 0, IDB_LINK_DOWN},
             {afx::kStaticClass, 1130, "", 211, 33, 23, 18, kPicture, 0, IDB_DIAGRAM_ACCESS_POINT},
             {afx::kStaticClass, 1131, "", 244, 38, 32, 8, kPicture, 0, IDB_LINK_DOWN},
             {afx::kStaticClass, 1132, "", 290, 33, 23, 18, kPicture, 0, IDB_DIAGRAM_INTERNET},
             {afx::kStaticClass, 1047, "", 21, 68, 150, 9, kStatusText},
             {afx::kStaticClass, 1049, "", 8, 102, 230, 9, kStatusText},
             {afx::kStaticClass, 1050, "", 180, 68, 96, 9, WS_CHILD | WS_VISIBLE | SS_RIGHT},
             {afx::kStaticClass, 1239, "", 283, 35, 95, 20, kStatusText},
             {afx::kStaticClass, 1243, "", 60, 38, 240, 12, kStatusText},
             {afx::kStaticClass, 1244, "", 30, 34, 23, 18, WS_CHILD | SS_BITMAP | SS_NOTIFY, 0, IDB_ZERO_CONFIG},
             {afx::kStaticClass, 1105, "", 283, 12, 55, 9, kStatusText},
             {afx::kStaticClass, 1106, "", 283, 35, 95, 14, kStatusText},
             {afx::kStaticClass, 1163, "", 283, 50, 95, 8, kStatusText},
             {afx::kStaticClass, 1164, "", 283, 58, 95, 13, kStatusText},
             {afx::kStaticClass, 1053, "", 283, 71, 45, 8, WS_CHILD | SS_LEFT | SS_NOTIFY},
             {afx::kStaticClass, 1054, "", 333, 71, 45, 8, WS_CHILD | SS_RIGHT | SS_NOTIFY},
             {afx::kButtonClass, 1007, "", 244, 101, 52, 11, kButton},
             {afx::kButtonClass, 1046, "", 300, 101, 54, 11, kButton},
             {afx::kButtonClass, 1048, "", 370, 101, 52, 11, kButton},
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
    // The profile list page and the help page register their own
    // templates with their code (RegisterProfilePageResources,
    // RegisterHelpResources).
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_BANNER, DrawBanner());
    const std::vector<uint8_t>& animation = TipsAnimationGif();
    win32::RegisterResource(MAKEINTRESOURCE(IDR_TIPS_ANIMATION), kAnimationResourceType, animation.data(),
                            animation.size());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_SORT_DOWN, DrawSortArrow(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_SORT_UP, DrawSortArrow(true));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_MOVE_UP, WhiteTransparent(DrawSortArrow(true)));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_MOVE_DOWN, WhiteTransparent(DrawSortArrow(false)));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_CONNECTED_MARK, DrawConnectedMark());
    const UINT bars[] = {IDB_SIGNAL_1, IDB_SIGNAL_2, IDB_SIGNAL_3, IDB_SIGNAL_4, IDB_SIGNAL_5};
    for (int i = 0; i < 5; ++i) afx::RegisterImage(afx::ImageKind::kBitmap, bars[i], DrawSignalBars(i + 1));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_LOCK, DrawLock());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_ADHOC, DrawAdhoc());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_INFRASTRUCTURE, DrawInfrastructure());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_HEADER_ANTENNA, DrawHeaderPicture(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_HEADER_LOCK, DrawHeaderPicture(true));
    for (int level = 1; level <= 5; ++level) {
      const UINT ids[] = {IDB_STATUS_SIGNAL_1, IDB_STATUS_SIGNAL_2, IDB_STATUS_SIGNAL_3, IDB_STATUS_SIGNAL_4,
                          IDB_STATUS_SIGNAL_5};
      afx::RegisterImage(afx::ImageKind::kBitmap, ids[level - 1], DrawStatusSignal(level));
    }
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_STATUS_LOCK, DrawStatusLock());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_ANTENNA_IDLE, DrawAntenna(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_ANTENNA_RADIATING, DrawAntenna(true));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_LINK_UP, DrawLink(true));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_LINK_DOWN, DrawLink(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_DIAGRAM_DESKTOP, DrawDiagramComputer(false));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_DIAGRAM_NOTEBOOK, DrawDiagramComputer(true));
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_DIAGRAM_ACCESS_POINT, DrawDiagramAccessPoint());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_ZERO_CONFIG, DrawDiagramAccessPoint());
    afx::RegisterImage(afx::ImageKind::kBitmap, IDB_DIAGRAM_INTERNET, DrawDiagramInternet());
    afx::RegisterImage(afx::ImageKind::kIcon, IDR_MAINFRAME, DrawIcon(QColor(0x1F, 0x4E, 0x8C)));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_NO_CONNECTION, DrawIcon(Qt::gray));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_PROBLEM, DrawIcon(Qt::yellow));
    afx::RegisterImage(afx::ImageKind::kIcon, IDI_TRAY_WORKING, DrawIcon(Qt::green));
    RegisterTrayIcons();
  });
}
