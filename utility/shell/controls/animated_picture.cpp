// CAnimatedPicture; see animated_picture.h.
#include "utility/shell/controls/animated_picture.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <chrono>
#include <cstring>

#include "platform/win32/resources/binary_resources.h"

#include "utility/shell/controls/gif_decoder.h"

namespace {

// Decodes a GIF or another picture and shows it in a static control, still or animated. Loading
// leads from resource to memory block to bytes, and leaves the frames or the still picture beside
// a black composed image. Play draws a still picture once, or starts a thread that draws a frame,
// asks for a repaint, waits and disposes of the frame. OnPaint paints a copy of the composed
// image, which composedMutex_ guards between the two threads. The frame list has no lock, so it
// may change only after Stop has joined the thread.
QImage FrameImage(const gif::Frame& frame) {
  QImage image(std::max(frame.width, 1), std::max(frame.height, 1), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      image.setPixel(x, y, frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)]);
  return image;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAnimatedPicture, CStatic)
  ON_WM_PAINT()
  ON_MESSAGE(WM_DESTROY, OnDestroyMessage)
END_MESSAGE_MAP()

CAnimatedPicture::CAnimatedPicture() = default;

// Unload joins the thread; destroying a std::thread that is still joinable would terminate the
// program.
CAnimatedPicture::~CAnimatedPicture() { Unload(); }

BOOL CAnimatedPicture::Load(LPCSTR name, LPCSTR type) {
  HRSRC resource = FindResource(nullptr, name, type);
  if (resource == nullptr) return FALSE;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const void* data = LockResource(loaded);
  if (data == nullptr || size == 0) return FALSE;
  // The platform's blocks are all fixed (nothing here moves one).
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, size);
  if (block == nullptr) return FALSE;
  // The block is needed only during the call, because the loader decodes into images of its own.
  std::memcpy(block, data, size);
  const BOOL result = LoadFromMemory(block, size);
  GlobalFree(block);
  return result;
}

BOOL CAnimatedPicture::LoadFromMemory(HGLOBAL memory, DWORD size) {
  const SIZE_T allocated = GlobalSize(memory);
  if (allocated == 0) return FALSE;
  return LoadFromData(static_cast<const uint8_t*>(memory), std::min<size_t>(size, allocated));
}

BOOL CAnimatedPicture::LoadFromData(const uint8_t* data, size_t size) {
  // Ends a running animation before its frames are replaced. loaded_ then stays false until the
  // last check below has passed, so after a FALSE result Play and SetBackground do nothing.
  Unload();
  background_ = 0;
  if (data == nullptr) return FALSE;
  if (!gif::IsGif(data, size)) {
    // Other pictures: the platform's image loader stands in for the OLE one.
    still_ = QImage::fromData(data, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
    if (still_.isNull()) return FALSE;
    size_ = SIZE{still_.width(), still_.height()};
  } else {
    gif_ = true;
    gif::Picture picture;
    if (!gif::Decode(data, size, &picture)) return FALSE;
    // The decoder's colour has red in its high byte, a COLORREF has it in the low one: 0x112233
    // becomes 0x332211. Without a global colour table the background stays 0, which is black.
    if (picture.globalTable) background_ = RGB(static_cast<BYTE>(picture.background >> 16),
                                               static_cast<BYTE>(picture.background >> 8),
                                               static_cast<BYTE>(picture.background));
    size_ = SIZE{picture.width, picture.height};
    if (picture.frames.size() == 1) {
      // One image: shown still, composed on the background.
      still_ = QImage(std::max(picture.width, 1), std::max(picture.height, 1), QImage::Format_RGB32);
      still_.fill(afx::QtColour(background_));
      QPainter p(&still_);
      const gif::Frame& f = picture.frames[0];
      p.drawImage(f.left, f.top, FrameImage(f));
    } else {
      for (const gif::Frame& f : picture.frames) {
        if (!f.image) continue;  // plain text is not drawn
        GifFrame frame;
        frame.picture = FrameImage(f);
        frame.nWidth = f.width;
        frame.nHeight = f.height;
        frame.nLeft = f.left;
        frame.nTop = f.top;
        frame.nDelay = f.delay;
        frame.nDisposal = f.disposal;
        frames_.push_back(frame);
      }
      if (frames_.empty()) return FALSE;
    }
  }
  // The limit bounds the memory of the composed image: at four bytes a pixel, 16384 by 16384 takes
  // 1 GiB.
  if (size_.cx <= 0 || size_.cy <= 0 || size_.cx > 16384 || size_.cy > 16384) return FALSE;
  if (m_hWnd != nullptr) SetWindowPos(nullptr, 0, 0, size_.cx, size_.cy, SWP_NOMOVE | SWP_NOZORDER);
  {
    std::lock_guard lock(composedMutex_);
    composed_ = QImage(size_.cx, size_.cy, QImage::Format_RGB32);
    if (composed_.isNull()) return FALSE;
    composed_.fill(Qt::black);
  }
  loaded_ = true;
  return TRUE;
}

void CAnimatedPicture::SetBackground(COLORREF colour) {
  if (!loaded_) return;
  background_ = colour;
  ClearComposed();
}

void CAnimatedPicture::ClearComposed() {
  std::lock_guard lock(composedMutex_);
  composed_.fill(afx::QtColour(background_));
}

void CAnimatedPicture::Play() {
  if (!loaded_) return;
  if (gif_ && frames_.size() >= 2) {
    // A second thread while one runs would draw into an image the first
    // one's Stop does not wait for: Play while playing does nothing.
    if (playing_ || thread_.joinable()) return;
    // Cleared before the thread exists. If Run cleared it instead, a Stop that came right after
    // Play could be lost.
    stop_ = 0;
    playing_ = 1;
    thread_ = std::thread([this] { Run(); });
    return;
  }
  {
    std::lock_guard lock(composedMutex_);
    QPainter p(&composed_);
    p.drawImage(QRect(0, 0, size_.cx, size_.cy), still_);
  }
  Invalidate(TRUE);
}

// Needs both signals: stop_ ends the loop in Run, and stopSignalled_ ends its wait. They are reset
// only after the join, ready for the next Play. current_ is kept, so playing resumes at the frame
// where it stopped. The animation thread must not call this, as it cannot join itself. Without a
// thread the call does no harm.
void CAnimatedPicture::Stop() {
  playing_ = 0;
  stop_ = 1;
  {
    std::lock_guard lock(stopMutex_);
    stopSignalled_ = true;
  }
  stopEvent_.notify_all();
  if (thread_.joinable()) thread_.join();  // the thread wakes at once from its wait
  {
    std::lock_guard lock(stopMutex_);
    stopSignalled_ = false;
  }
  stop_ = 0;
}

// Stop has to come first, since the thread reads frames_ and current_ without a lock.
void CAnimatedPicture::Unload() {
  Stop();
  frames_.clear();
  still_ = QImage();
  {
    std::lock_guard lock(composedMutex_);
    composed_ = QImage();
    saved_ = QImage();
    hasSaved_ = false;
  }
  size_ = SIZE{0, 0};
  gif_ = false;
  loaded_ = false;
  current_ = 0;
  background_ = 0xFFFFFF;
}

// The deep copy lets the caller paint without holding the lock while the thread draws the next
// frame.
QImage CAnimatedPicture::Composed() const {
  std::lock_guard lock(composedMutex_);
  return composed_.copy();
}

void CAnimatedPicture::DrawFrame(size_t index) {
  if (index >= frames_.size()) return;
  const GifFrame& f = frames_[index];
  std::lock_guard lock(composedMutex_);
  const QRect area(f.nLeft, f.nTop, f.nWidth, f.nHeight);
  // Disposal method 3 puts back what was under the frame, so that area is copied before the frame
  // covers it.
  if (f.nDisposal == 3) {
    saved_ = composed_.copy(area);
    hasSaved_ = true;
  }
  QPainter p(&composed_);
  p.drawImage(area.topLeft(), f.picture);
}

void CAnimatedPicture::DisposeFrame(size_t index) {
  if (index >= frames_.size()) return;
  const GifFrame& f = frames_[index];
  std::lock_guard lock(composedMutex_);
  // Method 2 fills the frame's area with the background, and method 3 restores the saved area.
  // After any other method the frame stays, and the next one is drawn over it.
  if (f.nDisposal == 2) {
    QPainter p(&composed_);
    p.fillRect(QRect(f.nLeft, f.nTop, f.nWidth, f.nHeight), afx::QtColour(background_));
  } else if (f.nDisposal == 3 && hasSaved_) {
    QPainter p(&composed_);
    // Copies the saved pixels as they are instead of blending them with the frame that is to
    // vanish.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(f.nLeft, f.nTop, saved_);
    // Dropping the saved area makes a second disposal of the same frame do nothing.
    saved_ = QImage();
    hasSaved_ = false;
  }
}

void CAnimatedPicture::InvalidateFromThread() {
  // Queued to the window's thread; dropped when the widget is gone.
  QWidget* widget = GetWidget();
  if (widget == nullptr) return;
  QMetaObject::invokeMethod(widget, [widget] { widget->update(); }, Qt::QueuedConnection);
}

void CAnimatedPicture::Run() {
  playing_ = 1;
  // A frame stopped in the middle is disposed of before it is drawn again.
  if (current_ < frames_.size()) DisposeFrame(current_);
  while (!stop_) {
    DrawFrame(current_);
    InvalidateFromThread();
    if (stop_) break;
    {
      std::unique_lock lock(stopMutex_);
      // The predicate covers a signal given before the wait began, as well as a wake-up without
      // cause. A delay of 5 waits 50 ms; 4, or -1 for none, waits 100 ms.
      stopEvent_.wait_for(lock, std::chrono::milliseconds(FrameWaitMs(frames_[current_].nDelay)),
                          [this] { return stopSignalled_; });
    }
    if (stop_) break;
    DisposeFrame(current_);
    // With three frames the index runs 0, 1, 2 and back to 0. Clearing the image there keeps the
    // last round's picture from showing through the new one.
    if (++current_ >= frames_.size()) {
      current_ = 0;
      ClearComposed();
    }
  }
  playing_ = 0;
}

void CAnimatedPicture::OnPaint() {
  CPaintDC dc(this);
  const QImage picture = Composed();
  // The composed image is null until a picture is loaded and again after Unload.
  if (picture.isNull() || dc.Target() == nullptr) return;
  QPainter p(dc.Target());
  p.drawImage(0, 0, picture);
}

// The thread is ended before the window goes, as it keeps asking that window for repaints.
LRESULT CAnimatedPicture::OnDestroyMessage(WPARAM, LPARAM) {
  Stop();
  return Default();
}
