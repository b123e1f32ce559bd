// CSimulationDlg: the full-screen algorithm simulation. The controls stand in a column on the
// left; a paint worker draws each frame the run processes (see simulation_painter.h) into its
// own image and hands it to the window. The arrow keys move the drawing, Ctrl and the wheel
// zoom it, "退出" or Escape end the run and close the page.
#pragma once

#include <QDialog>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "simulation/simulation_page.h"
#include "ui/shell/image_hand_over.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostrel {
class CTouchDevice;
}

namespace ostrel::ui {

class CSimulationDlg : public QDialog, private SimulationPageHost {
  Q_OBJECT

 public:
  CSimulationDlg(CTouchDevice& device, QWidget* parent);
  ~CSimulationDlg() override;

  // Stand-ins for the file dialogs and message boxes in tests: (save, proposed path) → the
  // chosen path, empty when cancelled; a box's text.
  static void SetFileDialogHookForTests(std::function<QString(bool, const QString&)> hook);
  static void SetMessageBoxHookForTests(std::function<void(const QString&)> hook);

  SimulationPage& Page() { return page_; }
  QWidget* Control(int id) const;
  // The last image the worker handed over, and how many it has.
  const QImage& Frame() const { return frame_; }
  int FramesShown() const { return framesShown_; }

  void OnStart();
  void OnExit();
  // "开始" with device data recorded to `path` without a file dialog (a file of the caller's,
  // replaced): for pictures of the page.
  bool StartDeviceRun(const QString& path);

  void reject() override;  // Escape: as "退出"
  void setVisible(bool visible) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  RecordingTarget AskRecordingPath(const std::string& proposed) override;
  std::string AskReplayPath(const std::string& proposed) override;
  void ShowMessage(const std::string& text) override;

  void CreateControls();
  void ReadControls();
  void SyncControls();
  // Something to draw again: a frame, a move of the view, the start.
  void Redraw();
  void PaintLoop(QSize size);
  void StopWorker();

  SimulationPage page_;
  QPushButton* start_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* forward_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* save_ = nullptr;
  QRadioButton* device_ = nullptr;
  QRadioButton* file_ = nullptr;
  QRadioButton* adc_ = nullptr;
  QRadioButton* pit_ = nullptr;
  QLineEdit* speed_ = nullptr;

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool dirty_ = true;
  std::atomic<bool> running_{false};  // the page's run has its model
  std::atomic<bool> drawModel_{true};
  QImage frame_;
  int framesShown_ = 0;
  ImageHandOver handOver_;
  bool ended_ = false;
  QString presetRecording_;
};

}  // namespace ostrel::ui
