// Resource handle and image table; see resources.h.
#include "platform/afx/resources/resources.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Keeps registered images in one process-wide table keyed by kind and id, and hands out the
// address of an entry, cast to HBITMAP or HICON, as its handle. BitmapImage and IconImage cast
// that address back without a lookup, so they may only be given handles from FindBitmap, FindIcon
// or AfxLoadIcon.
struct ImageEntry {
  QImage image;
};

struct ImageTable {
  std::mutex mutex;
  std::map<std::pair<int, UINT>, std::unique_ptr<ImageEntry>> images;
};

ImageTable& images() {
  static ImageTable* t = new ImageTable;
  return *t;
}

std::atomic<HINSTANCE> g_resourceHandle{nullptr};

ImageEntry* Find(afx::ImageKind kind, UINT id) {
  ImageTable& t = images();
  std::lock_guard lock(t.mutex);
  auto it = t.images.find({static_cast<int>(kind), id});
  return it == t.images.end() ? nullptr : it->second.get();
}

}  // namespace

HINSTANCE AfxGetResourceHandle() { return g_resourceHandle; }
void AfxSetResourceHandle(HINSTANCE module) { g_resourceHandle = module; }

namespace afx {

void RegisterImage(ImageKind kind, UINT id, const QImage& image) {
  ImageTable& t = images();
  std::lock_guard lock(t.mutex);
  auto& slot = t.images[{static_cast<int>(kind), id}];
  // Entries are never erased, and registering an id again replaces the image inside the existing
  // entry, so handles already given out stay valid and show the new image.
  if (slot == nullptr) slot = std::make_unique<ImageEntry>();
  slot->image = image;
}

HBITMAP FindBitmap(UINT id) { return reinterpret_cast<HBITMAP>(Find(ImageKind::kBitmap, id)); }
HICON FindIcon(UINT id) { return reinterpret_cast<HICON>(Find(ImageKind::kIcon, id)); }

QImage BitmapImage(HBITMAP bitmap) {
  return bitmap == nullptr ? QImage() : reinterpret_cast<ImageEntry*>(bitmap)->image;
}

QImage IconImage(HICON icon) { return icon == nullptr ? QImage() : reinterpret_cast<ImageEntry*>(icon)->image; }

}  // namespace afx

HICON AfxLoadIcon(UINT id) { return afx::FindIcon(id); }
BOOL DestroyIcon(HICON icon) { return icon != nullptr ? TRUE : FALSE; }
