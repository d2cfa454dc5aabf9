// CAnimatedPicture: a picture control that shows a GIF of two or more
// images as an animation on a thread of its own, composing the frames into
// an off-screen image by their delays and disposal methods; a GIF of one
// image, or another picture format, is shown still.
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/afx/controls.h"
#include "platform/afx/gdi.h"
#include "platform/win32/system/global_memory.h"

struct GifFrame {
  QImage picture;  // the frame's pixels with their transparency
  int nWidth = 0;
  int nHeight = 0;
  int nLeft = 0;
  int nTop = 0;
  int nDelay = -1;   // hundredths of a second, -1 without a control extension
  int nDisposal = 0;
};

class CAnimatedPicture : public CStatic {
 public:
  CAnimatedPicture();
  ~CAnimatedPicture() override;

  // A resource of the program (a name or MAKEINTRESOURCE id, and its type),
  // copied into a memory block for LoadFromMemory; FALSE when the program
  // has no such resource.
  BOOL Load(LPCSTR name, LPCSTR type);
  // The data of a memory block (at most its allocated size).
  BOOL LoadFromMemory(HGLOBAL memory, DWORD size);
  BOOL LoadFromData(const uint8_t* data, size_t size);
  void SetBackground(COLORREF colour);
  void Play();
  void Stop();
  void Unload();

  // What the animation does for one frame (the thread's steps; a test may
  // step them itself): draw the frame into the composed image, and dispose
  // of it.
  void DrawFrame(size_t index);
  void DisposeFrame(size_t index);
  // After the last frame: the whole image cleared to the background.
  void ClearComposed();
  // The delay the thread waits after a frame, in ms.
  static int FrameWaitMs(int delay) { return delay < 5 ? 100 : delay * 10; }

  const std::vector<GifFrame>& Frames() const { return frames_; }
  QImage Composed() const;
  SIZE PictureSize() const { return size_; }
  COLORREF Background() const { return background_; }
  bool IsLoaded() const { return loaded_; }
  bool IsPlaying() const { return playing_ != 0; }
  bool IsGif() const { return gif_; }

 protected:
  void OnPaint();
  LRESULT OnDestroyMessage(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void Run();
  void InvalidateFromThread();

  std::vector<GifFrame> frames_;
  QImage still_;
  SIZE size_{0, 0};
  COLORREF background_ = 0xFFFFFF;
  bool gif_ = false;
  mutable std::mutex composedMutex_;
  QImage composed_;
  QImage saved_;  // the area under a frame of disposal method 3
  bool hasSaved_ = false;
  std::thread thread_;
  std::mutex stopMutex_;
  std::condition_variable stopEvent_;
  bool stopSignalled_ = false;
  std::atomic<int> stop_{0};
  std::atomic<int> playing_{0};
  bool loaded_ = false;
  size_t current_ = 0;
};
