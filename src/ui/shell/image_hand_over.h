// The newest picture a worker thread painted, handed to the UI thread: one hand-over on its way
// at a time, and a newer picture replaces the one still waiting instead of piling up while the
// UI thread is busy.
#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>

namespace ostrel::ui {

class ImageHandOver {
 public:
  // `shown` runs on `receiver`'s thread with each picture that gets through; nothing runs once
  // the receiver is gone.
  ImageHandOver(QObject* receiver, std::function<void(QImage)> shown)
      : receiver_(receiver), shown_(std::move(shown)) {}
  ImageHandOver(const ImageHandOver&) = delete;
  ImageHandOver& operator=(const ImageHandOver&) = delete;

  void Post(QImage image);  // any thread
  void Drop();              // forgets a picture still waiting

 private:
  QObject* receiver_;
  std::function<void(QImage)> shown_;
  std::mutex mutex_;
  QImage waiting_;
  std::atomic<bool> posted_{false};
};

}  // namespace ostrel::ui
