// VirtualFrameWindow: a small tool window, beside the main window, that does to the built-in
// frame what a person does to a real one: unplug, re-plug, restart into the boot loader, or
// put a frame of another profile on the bus.
#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace ostrel {
class VirtualFrameControl;
}

class QComboBox;
class QLabel;

namespace ostrel::ui {

class VirtualFrameWindow : public QWidget {
  Q_OBJECT

 public:
  VirtualFrameWindow(VirtualFrameControl& control, QWidget* parent = nullptr);

  void Unplug();
  void Replug();
  void Restart();
  bool UseProfile(const QString& name);

  QString StatusText() const;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void Refresh();

  VirtualFrameControl& control_;
  QLabel* status_ = nullptr;
  QComboBox* profiles_ = nullptr;
  QBasicTimer refresh_;
};

}  // namespace ostrel::ui
