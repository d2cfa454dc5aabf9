// The program's resources: the module its texts come from (the language
// module), and the images (bitmaps, icons) registered by id from the
// program's resource script.
#pragma once

#include <QImage>

#include "platform/win32/base/win_types.h"

// The module strings load from; nullptr gives empty texts.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

namespace afx {

enum class ImageKind { kBitmap, kIcon };

// Registers an image under an id (the program does this once at start).
void RegisterImage(ImageKind kind, UINT id, const QImage& image);
// nullptr when no image of that kind has the id.
HBITMAP FindBitmap(UINT id);
HICON FindIcon(UINT id);
QImage BitmapImage(HBITMAP bitmap);
QImage IconImage(HICON icon);

}  // namespace afx

// Loads an icon of the program's resources (shared: DestroyIcon does not free it).
HICON AfxLoadIcon(UINT id);
BOOL DestroyIcon(HICON icon);
