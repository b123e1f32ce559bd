#include "ui/shell/image_hand_over.h"

#include <utility>

namespace ostrel::ui {

void ImageHandOver::Post(QImage image) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(image);
  }
  if (posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      receiver_,
      [this] {
        QImage next;
        {
          std::lock_guard lock(mutex_);
          posted_ = false;
          // A picture taken by the previous hand-over, or dropped, leaves nothing for this one.
          if (waiting_.isNull()) return;
          next = std::exchange(waiting_, QImage());
        }
        shown_(std::move(next));
      },
      Qt::QueuedConnection);
}

void ImageHandOver::Drop() {
  std::lock_guard lock(mutex_);
  waiting_ = QImage();
}

}  // namespace ostrel::ui
