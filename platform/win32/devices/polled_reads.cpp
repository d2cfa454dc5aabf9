/*
 * Completes overlapped reads by polling. Queue appends a read and starts the thread on first use;
 * ReadLoop retries the front read until the attempt reports an end. lock_ guards the queue and the
 * stop flag but is released during attempts and completions. Stopping is final and leaves queued
 * reads to CancelAll.
 */
#include "platform/win32/devices/polled_reads.h"

#include <vector>


namespace win32 {

PolledReads::PolledReads(Attempt attempt, std::chrono::milliseconds interval)
    : attempt_(std::move(attempt)), interval_(interval) {}

PolledReads::~PolledReads() { Stop(); }

DWORD PolledReads::Queue(void* data, DWORD size, OVERLAPPED* overlapped) {
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_) return ERROR_INVALID_HANDLE;
  reads_.push_back({data, size, overlapped});
  if (!reader_.joinable()) reader_ = std::thread([this] { ReadLoop(); });
  return ERROR_IO_PENDING;
}

void PolledReads::CancelAll() {
  std::vector<PendingRead> aborted;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Whoever takes a read off the queue under the lock completes it, so the reader will not
    // complete these again.
    aborted.assign(reads_.begin(), reads_.end());
    reads_.clear();
  }
  for (const PendingRead& read : aborted) CompleteOverlapped(read.overlapped, ERROR_OPERATION_ABORTED, 0);
}

void PolledReads::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  // A thread cannot join itself, so a Stop reached from the reader only sets the flag.
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
}

bool PolledReads::Stopped() {
  std::lock_guard<std::mutex> hold(lock_);
  return stopping_;
}

void PolledReads::ReadLoop() {
  for (;;) {
    PendingRead read{};
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) return;
      if (!reads_.empty()) read = reads_.front();
    }
    DWORD bytes = 0;
    DWORD error = ERROR_SUCCESS;
    if (read.overlapped != nullptr && attempt_(read.data, read.size, &bytes, &error)) {
      bool still = false;
      {
        std::lock_guard<std::mutex> hold(lock_);
        // A read cancelled meanwhile has been completed already; what was
        // read for it is lost, as data arriving after a cancel would be.
        if (!reads_.empty() && reads_.front().overlapped == read.overlapped) {
          reads_.pop_front();
          still = true;
        }
      }
      if (still) CompleteOverlapped(read.overlapped, error, bytes);
      // No sleep after a finished read, so waiting data drains at once.
      continue;
    }
    std::this_thread::sleep_for(interval_);
  }
}

}  // namespace win32
