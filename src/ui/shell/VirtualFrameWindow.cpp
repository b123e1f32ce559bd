#include "ui/shell/VirtualFrameWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>

#include "app/virtual_frame_control.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::ui {

namespace {
constexpr int kRefreshMs = 250;
}

VirtualFrameWindow::VirtualFrameWindow(VirtualFrameControl& control, QWidget* parent)
    : QWidget(parent, Qt::Window), control_(control) {
  setObjectName(QStringLiteral("virtual-frame"));
  setWindowTitle(QStringLiteral("Virtual frame"));

  auto* layout = new QGridLayout(this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  layout->addWidget(status_, 0, 0, 1, 3);

  auto* unplug = new QPushButton(QStringLiteral("Unplug"), this);
  unplug->setObjectName(QStringLiteral("unplug"));
  auto* replug = new QPushButton(QStringLiteral("Plug in"), this);
  replug->setObjectName(QStringLiteral("replug"));
  auto* restart = new QPushButton(QStringLiteral("Restart into boot loader"), this);
  restart->setObjectName(QStringLiteral("restart"));
  layout->addWidget(unplug, 1, 0);
  layout->addWidget(replug, 1, 1);
  layout->addWidget(restart, 1, 2);

  profiles_ = new QComboBox(this);
  profiles_->setObjectName(QStringLiteral("profiles"));
  for (const std::string& name : vf::BuiltInProfileNames()) {
    profiles_->addItem(QString::fromStdString(name));
  }
  profiles_->setCurrentText(QString::fromStdString(control_.Frame()->ProfileName()));
  auto* use = new QPushButton(QStringLiteral("Use profile"), this);
  use->setObjectName(QStringLiteral("use-profile"));
  layout->addWidget(new QLabel(QStringLiteral("Profile"), this), 2, 0);
  layout->addWidget(profiles_, 2, 1);
  layout->addWidget(use, 2, 2);

  connect(unplug, &QPushButton::clicked, this, &VirtualFrameWindow::Unplug);
  connect(replug, &QPushButton::clicked, this, &VirtualFrameWindow::Replug);
  connect(restart, &QPushButton::clicked, this, &VirtualFrameWindow::Restart);
  connect(use, &QPushButton::clicked, this, [this] { UseProfile(profiles_->currentText()); });

  Refresh();
  refresh_.start(kRefreshMs, this);
}

void VirtualFrameWindow::Unplug() {
  control_.Unplug();
  Refresh();
}

void VirtualFrameWindow::Replug() {
  control_.Replug();
  Refresh();
}

void VirtualFrameWindow::Restart() {
  control_.Restart();
  Refresh();
}

bool VirtualFrameWindow::UseProfile(const QString& name) {
  std::string error;
  const bool ok = control_.SwitchProfile(name.toStdString(), &error);
  Refresh();
  if (!ok) status_->setText(QString::fromStdString(error));
  return ok;
}

QString VirtualFrameWindow::StatusText() const {
  const auto frame = control_.Frame();
  const QString profile = QString::fromStdString(frame->ProfileName());
  if (!frame->Present()) return QStringLiteral("Profile %1: unplugged").arg(profile);
  const bool loader = frame->Mode() == vf::FrameMode::kBootLoader;
  return QStringLiteral("Profile %1: %2 on the bus")
      .arg(profile, loader ? QStringLiteral("boot loader") : QStringLiteral("application"));
}

void VirtualFrameWindow::Refresh() {
  status_->setText(StatusText());
}

void VirtualFrameWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == refresh_.timerId()) {
    Refresh();
    return;
  }
  QWidget::timerEvent(event);
}

}  // namespace ostrel::ui
