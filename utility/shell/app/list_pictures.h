// The pictures of the status page's network list and the profile list:
// thirteen 43 x 15 images on magenta (the mask colour), in the order both
// lists number them, and the security picture of a cipher and
// authentication class.
#pragma once

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/image_list.h"
#include "utility/shell/app/tamsoview_resources.h"

inline constexpr int kListPictureWidth = 43;
inline constexpr int kListPictureHeight = 15;
inline constexpr COLORREF kListPictureMask = 0xFF00FF;

enum ListPicture : int {
  kImageConnected = 0,
  kImageFirstBar = 1,  // 1 to 5: one to five bars
  kImageLock = 6,
  kImageAdhoc = 7,
  kImageInfrastructure = 8,
  kImageLockTkip = 9,
  kImageLockAesPsk = 10,
  kImageLockAes = 11,
  kImageLockOther = 12,
};

// TKIP (2) and AES (3) have their pictures, with a pre-shared key (2) and
// without; any other cipher the last lock.
inline int SecurityPicture(int encryption, int authMode) {
  if (encryption == 2) return authMode == 2 ? kImageLock : kImageLockTkip;
  if (encryption == 3) return authMode == 2 ? kImageLockAesPsk : kImageLockAes;
  return kImageLockOther;
}

// Makes `list` with the colour flags and adds the thirteen pictures.
inline void LoadListPictures(CImageList* list, UINT colourFlags) {
  static constexpr UINT kBitmaps[] = {IDB_CONNECTED_MARK, IDB_SIGNAL_1, IDB_SIGNAL_2, IDB_SIGNAL_3, IDB_SIGNAL_4,
                                      IDB_SIGNAL_5,       IDB_LOCK,     IDB_ADHOC,    IDB_INFRASTRUCTURE,
                                      IDB_LOCK,           IDB_LOCK,     IDB_LOCK,     IDB_LOCK};
  list->Create(kListPictureWidth, kListPictureHeight, colourFlags | ILC_MASK, 13, 1);
  for (UINT id : kBitmaps) {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) list->Add(&bitmap, kListPictureMask);
  }
}
