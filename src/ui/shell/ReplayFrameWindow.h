// ReplayFrameWindow: the sibling of the "Virtual frame" window for a frame played back from a
// capture: which capture, how far it has played, and what the replay waits for or why it
// stopped answering.
#pragma once

#include <QBasicTimer>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace ostrel::capture {
class ReplayTransport;
}

namespace ostrel::ui {

class ReplayFrameWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ReplayFrameWindow(std::shared_ptr<capture::ReplayTransport> replay,
                             QWidget* parent = nullptr);

  void Refresh();
  // To the right of `main`, kept on its screen.
  void PlaceBeside(const QWidget& main);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  std::shared_ptr<capture::ReplayTransport> replay_;
  QLabel* file_ = nullptr;
  QLabel* position_ = nullptr;
  QLabel* state_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QBasicTimer refresh_;
};

}  // namespace ostrel::ui
