// The tray menu's and the balloon's network icons; see tray_icons.h. The
// pictures show as many bars as the signal step is strong (one to five),
// with a gold lock for a secured network.
#include "utility/shell/tray/tray_icons.h"

#include <QPainter>
#include <cstdlib>
#include <mutex>

#include "platform/afx/resources/resources.h"

namespace {

// By step 0 (weakest) to 4 (strongest).
constexpr UINT kMenuSecured[] = {233, 232, 231, 230, 229};
constexpr UINT kMenuOpen[] = {238, 237, 236, 235, 234};
constexpr UINT kBalloonSecured[] = {248, 247, 246, 245, 240};
constexpr UINT kBalloonOpen[] = {253, 252, 251, 250, 249};

QImage DrawNetworkIcon(int width, int step, bool secured) {
  QImage image(width, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (int i = 0; i < 5; ++i) {
    const int height = 4 + 2 * i;
    const QRect bar(2 * i, 15 - height, 1, height);
    painter.fillRect(bar, i <= step ? QColor(0x2E, 0x9E, 0x3C) : QColor(0xB4, 0xB4, 0xB4));
  }
  if (secured) {
    // Right of the bars, which end at x 8.
    const int x = width - 6;
    painter.setPen(QColor(0x60, 0x50, 0x10));
    painter.drawRect(x + 1, 7, 3, 3);
    painter.fillRect(x, 10, 6, 5, QColor(0xD8, 0xA8, 0x20));
  }
  return image;
}

}  // namespace

int SignalStep(int rssi) {
  const int s = std::abs(rssi);
  return s >= 81 ? 0 : s >= 71 ? 1 : s >= 67 ? 2 : s >= 57 ? 3 : 4;
}

UINT TrayNetworkIconId(const NetworkEntry& entry) {
  return (entry.nEncryption != 0 ? kMenuSecured : kMenuOpen)[SignalStep(entry.nRssi)];
}

UINT BalloonIconId(const NetworkEntry& entry) {
  return (entry.nEncryption != 0 ? kBalloonSecured : kBalloonOpen)[SignalStep(entry.nRssi)];
}

void RegisterTrayIcons() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int step = 0; step < 5; ++step) {
      afx::RegisterImage(afx::ImageKind::kIcon, kMenuSecured[step], DrawNetworkIcon(16, step, true));
      afx::RegisterImage(afx::ImageKind::kIcon, kMenuOpen[step], DrawNetworkIcon(16, step, false));
      afx::RegisterImage(afx::ImageKind::kIcon, kBalloonSecured[step], DrawNetworkIcon(48, step, true));
      afx::RegisterImage(afx::ImageKind::kIcon, kBalloonOpen[step], DrawNetworkIcon(48, step, false));
    }
  });
}
