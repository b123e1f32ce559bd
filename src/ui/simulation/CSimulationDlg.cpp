/*
 * Builds the simulation page's controls over a full-screen frameless dialog and drives a
 * SimulationPage through them: control actions go into the page through ReadControls, and
 * SyncControls copies the page's state back to the buttons. A worker thread started in the
 * constructor sleeps on a condition variable until Redraw marks the picture dirty, a stop is
 * asked, or 250 ms pass; it then paints a SimulationScene into a fresh image and posts it through
 * ImageHandOver, whose callback stores it and schedules a repaint on the UI thread. The page's
 * pipeline calls Redraw at each frame end. The dialog is also the page's host for file choices and
 * messages, which tests replace through static hooks.
 */
#include "ui/simulation/CSimulationDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QWheelEvent>

#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"
#include "ui/simulation/simulation_painter.h"

namespace ostrel::ui {

namespace {

using FileHook = std::function<QString(bool, const QString&)>;
using MessageHook = std::function<void(const QString&)>;

// Function-local statics shared by every dialog; while empty, the real file dialogs and message
// boxes are used.
FileHook& FileDialogHook() {
  static FileHook hook;
  return hook;
}

MessageHook& MessageBoxHook() {
  static MessageHook hook;
  return hook;
}

constexpr int kControlFontHeight = 18;
// Without news the picture is drawn again this often, for the texts that change by themselves.
constexpr std::chrono::milliseconds kIdleRedraw{250};
// Only marked here; Tr translates it where each dialog uses it, so it follows the language in
// force at that moment.
constexpr const char* kRecordingFilter =
    OSTREL_TR("ostrel", "Recorded scan data (*.dat);;All files (*)");

struct ButtonPlace {
  int id;
  const char* caption;
  QRect rect;
};

}  // namespace

void CSimulationDlg::SetFileDialogHookForTests(FileHook hook) {
  FileDialogHook() = std::move(hook);
}

void CSimulationDlg::SetMessageBoxHookForTests(MessageHook hook) {
  MessageBoxHook() = std::move(hook);
}

CSimulationDlg::CSimulationDlg(CTouchDevice& device, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      page_(device, *this),
      handOver_(this, [this](QImage image) {
        // Runs on this dialog's thread, so frame_ and framesShown_ are touched only there.
        frame_ = std::move(image);
        ++framesShown_;
        update();
      }) {
  setObjectName(QStringLiteral("page-118"));
  // paintEvent always fills or covers the widget itself, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Modal to the main window only: the virtual frame's own window stays in reach, so fingers
  // can be put on the frame and the frame unplugged during a run.
  setWindowModality(Qt::WindowModal);
  // Without a window manager a full-screen request may be ignored: take the screen's size.
  setGeometry(QGuiApplication::primaryScreen()->geometry());
  CreateControls();
  SyncControls();
  // Installed once the controls exist and before the worker starts; from then on each processed
  // frame wakes the worker.
  page_.Pipeline().SetFrameEndListener([this] { Redraw(); });
  // The size is taken after setGeometry above, so every image the worker paints has the screen's
  // size.
  worker_ = std::thread([this, size = size()] { PaintLoop(size); });
}

CSimulationDlg::~CSimulationDlg() {
  // The worker stops first so it no longer reads the page; the listener is removed next so the
  // pipeline cannot call Redraw on a dialog being destroyed; only then does the page exit.
  StopWorker();
  page_.Pipeline().SetFrameEndListener(nullptr);
  page_.Exit();
}

QWidget* CSimulationDlg::Control(int id) const {
  // Finds the control by the object name CreateControls gave it from the same id.
  return findChild<QWidget*>(CMybutton::ControlName(id));
}

void CSimulationDlg::CreateControls() {
  const QFont font = SongFont(kControlFontHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageBackground);
  setPalette(palette);

  const auto button = [&](QWidget* parent, const ButtonPlace& b) {
    // Captions go through Tr at creation, so a later language switch does not change this dialog.
    auto* w = new QPushButton(Tr(b.caption), parent);
    w->setObjectName(CMybutton::ControlName(b.id));
    w->setGeometry(b.rect);
    w->setFont(font);
    w->setAutoDefault(false);
    // The keys belong to the drawing: the arrows move it.
    w->setFocusPolicy(Qt::NoFocus);
    return w;
  };
  const auto group = [&](const char* title, QRect rect) {
    auto* g = new QGroupBox(Tr(title), this);
    g->setGeometry(rect);
    g->setFont(font);
    return g;
  };
  const auto radio = [&](QWidget* parent, int id, const char* caption, int y) {
    auto* r = new QRadioButton(Tr(caption), parent);
    r->setObjectName(CMybutton::ControlName(id));
    r->setGeometry(10, y, 110, 24);
    r->setFont(font);
    r->setFocusPolicy(Qt::NoFocus);
    return r;
  };

  QPushButton* exit = button(this, {kSimExit, OSTREL_TR("ostrel", "退出"), {10, 10, 120, 32}});
  connect(exit, &QPushButton::clicked, this, [this] { OnExit(); });
  start_ = button(this, {kSimStart, OSTREL_TR("ostrel", "开始"), {10, 50, 120, 32}});
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });

  QGroupBox* source = group(OSTREL_TR("ostrel", "数据类型"), {5, 92, 130, 94});
  device_ = radio(source, kSimDeviceData, OSTREL_TR("ostrel", "设备数据"), 32);
  file_ = radio(source, kSimFileData, OSTREL_TR("ostrel", "文件数据"), 60);
  // Device data is the starting source, and ADC below the starting display.
  device_->setChecked(true);

  QGroupBox* kind = group(OSTREL_TR("ostrel", "数据显示"), {5, 194, 130, 94});
  adc_ = radio(kind, kSimAdc, "ADC", 32);
  pit_ = radio(kind, kSimPit, "PIT", 60);
  adc_->setChecked(true);
  for (QRadioButton* r : {adc_, pit_}) {
    // Read the controls and draw in the new way; nothing is sent to the frame.
    connect(r, &QRadioButton::clicked, this, [this] {
      ReadControls();
      Redraw();
    });
  }

  QGroupBox* fileData = group(OSTREL_TR("ostrel", "文件数据设置"), {5, 296, 130, 216});
  auto* label = new QLabel(Tr(OSTREL_TR("ostrel", "速度")), fileData);
  label->setGeometry(10, 34, 40, 24);
  // Set smaller where a language's word is wider than the place before the field.
  label->setFont(FitToWidth(font, label->text(), label->contentsRect().width()));
  speed_ = new QLineEdit(QStringLiteral("100"), fileData);
  speed_->setObjectName(CMybutton::ControlName(kSimSpeed));
  speed_->setGeometry(52, 34, 68, 24);
  speed_->setFont(font);
  speed_->setFocusPolicy(Qt::ClickFocus);
  // Allows up to nine digits, or none, so any accepted value stays below 2^31; the page receives
  // the raw text.
  speed_->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,9}"), speed_));
  pause_ = button(fileData, {kSimPause, OSTREL_TR("ostrel", "暂停"), {10, 68, 110, 30}});
  connect(pause_, &QPushButton::clicked, this, [this] {
    page_.TogglePause();
    SyncControls();
  });
  forward_ = button(fileData, {kSimForward, OSTREL_TR("ostrel", "向前"), {10, 104, 110, 30}});
  connect(forward_, &QPushButton::clicked, this, [this] { page_.StepForward(); });
  back_ = button(fileData, {kSimBack, OSTREL_TR("ostrel", "后退"), {10, 140, 110, 30}});
  connect(back_, &QPushButton::clicked, this, [this] { page_.StepBack(); });
  save_ = button(fileData,
                 {kSimSave, OSTREL_TR("ostrel", "保存"), {10, 176, 110, 30}});  // has no action
}

void CSimulationDlg::ReadControls() {
  // The source, the display kind and the speed text are passed to the page together.
  page_.ReadControls(file_->isChecked() ? SimSource::kFile : SimSource::kDevice,
                     pit_->isChecked() ? kSimKindPit : kSimKindAdc, speed_->text().toStdString());
  // Cached in an atomic so the worker can read it without calling into the page.
  drawModel_ = page_.DrawsModel();
}

void CSimulationDlg::SyncControls() {
  // Enables and captions the buttons from the page's state.
  start_->setEnabled(page_.StartEnabled());
  pause_->setText(Tr(page_.PauseText()));
  for (QPushButton* b : {forward_, back_, save_}) b->setEnabled(page_.StepsEnabled());
}

void CSimulationDlg::OnStart() {
  ReadControls();
  // A failed start changes nothing here; running_ is set only afterwards, so the worker reads the
  // pipeline only once the page has its model.
  if (!page_.Start(width())) return;
  running_ = true;
  SyncControls();
  Redraw();
}

bool CSimulationDlg::StartDeviceRun(const QString& path) {
  device_->setChecked(true);
  // Set only for this one start, so AskRecordingPath answers with it instead of a dialog; cleared
  // afterwards so later starts ask again.
  presetRecording_ = path;
  OnStart();
  presetRecording_.clear();
  // Reports whether the run actually began, not only that it was asked to.
  return page_.Running();
}

void CSimulationDlg::OnExit() {
  // Later calls, such as a click on exit followed by Escape, return at once.
  if (ended_) return;
  ended_ = true;
  StopWorker();
  page_.Pipeline().SetFrameEndListener(nullptr);
  page_.Exit();
  QDialog::reject();
}

void CSimulationDlg::reject() {
  OnExit();
}

void CSimulationDlg::setVisible(bool visible) {
  QDialog::setVisible(visible);
  // Raised on each show so the full-screen page does not cover the virtual frame's windows.
  if (visible) RaiseVirtualFrameWindows();
}

void CSimulationDlg::keyPressEvent(QKeyEvent* event) {
  static constexpr std::pair<int, ViewKey> kArrows[] = {{Qt::Key_Left, ViewKey::kLeft},
                                                        {Qt::Key_Right, ViewKey::kRight},
                                                        {Qt::Key_Up, ViewKey::kUp},
                                                        {Qt::Key_Down, ViewKey::kDown}};
  for (const auto& [key, move] : kArrows) {
    // An arrow moves the view and redraws; the event goes no further.
    if (event->key() == key) {
      page_.MoveView(move);
      Redraw();
      event->accept();
      return;
    }
  }
  // Enter neither starts nor closes anything; Escape goes to reject().
  if (IsEnterKey(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CSimulationDlg::wheelEvent(QWheelEvent* event) {
  // Only Ctrl with a vertical wheel delta zooms; anything else goes to the base class, and the
  // sign of the delta picks the zoom direction.
  if ((event->modifiers() & Qt::ControlModifier) == 0 || event->angleDelta().y() == 0) {
    QDialog::wheelEvent(event);
    return;
  }
  page_.ZoomView(event->angleDelta().y() > 0);
  Redraw();
  event->accept();
}

void CSimulationDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Until the worker's first image arrives, the page shows its plain background.
  if (frame_.isNull()) {
    painter.fillRect(rect(), kPageBackground);
    return;
  }
  painter.drawImage(0, 0, frame_);
}

RecordingTarget CSimulationDlg::AskRecordingPath(const std::string& proposed) {
  const QString start = QString::fromStdString(proposed);
  QString path;
  if (!presetRecording_.isEmpty()) {
    // The preset path comes with true as its second field, without checking whether the file
    // exists.
    return {presetRecording_.toStdString(), true};
  }
  if (FileDialogHook()) {
    path = FileDialogHook()(true, start);
  } else {
    // The dialog asks before it lets an existing recording be chosen.
    path = QFileDialog::getSaveFileName(
        this, Tr(OSTREL_TR("ostrel", "Record the frame's scan data")), start, Tr(kRecordingFilter));
  }
  // A cancelled dialog gives an empty target.
  if (path.isEmpty()) return {};
  // The second field tells the page whether the chosen file already exists.
  return {path.toStdString(), QFileInfo::exists(path)};
}

std::string CSimulationDlg::AskReplayPath(const std::string& proposed) {
  const QString start = QString::fromStdString(proposed);
  QString path;
  if (FileDialogHook()) {
    path = FileDialogHook()(false, start);
  } else {
    path = QFileDialog::getOpenFileName(this, Tr(OSTREL_TR("ostrel", "Replay recorded scan data")),
                                        start, Tr(kRecordingFilter));
  }
  // Empty when the dialog was cancelled.
  return path.toStdString();
}

void CSimulationDlg::ShowMessage(const std::string& text) {
  // The page passes untranslated texts; they are translated here, before the hook or the box gets
  // them.
  const QString t = Tr(text);
  if (MessageBoxHook()) {
    MessageBoxHook()(t);
    return;
  }
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Ostrel"), t, QMessageBox::Ok, this);
  box.exec();
}

void CSimulationDlg::Redraw() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the worker's wait predicate cannot miss it; the notify follows after
    // unlocking.
    dirty_ = true;
  }
  wake_.notify_all();
}

void CSimulationDlg::StopWorker() {
  {
    std::lock_guard lock(mutex_);
    // The loop checks stopping_ right after waking, so a stop wins over any pending redraw.
    stopping_ = true;
  }
  wake_.notify_all();
  // The joinable check lets StopWorker run twice, once from OnExit and again from the destructor.
  if (worker_.joinable()) worker_.join();
}

void CSimulationDlg::PaintLoop(QSize size) {
  // Kept across passes, so the last frame taken stays drawn until a newer one is taken.
  SimulationPicture picture;
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // wait_for also returns on timeout, so even without news the loop paints every 250 ms.
      wake_.wait_for(lock, kIdleRedraw, [this] { return stopping_ || dirty_; });
      if (stopping_) return;
      // Cleared before painting, so a Redraw that arrives during the paint sets it again and gets
      // one more pass.
      dirty_ = false;
    }
    SimulationScene scene;
    scene.picture = &picture;
    // drawModel_ is copied once per pass, so the picture taken and the scene drawn use the same
    // value.
    scene.drawModel = drawModel_;
    if (running_) {
      ScanPipeline& pipeline = page_.Pipeline();
      // Each frame is taken once: taking it empties its points and lets the next be located.
      if (const std::uint64_t ends = pipeline.FrameEndsSeen(); ends != seen) {
        seen = ends;
        pipeline.TakePicture(picture, scene.drawModel);
      }
      scene.model = &pipeline.Model();
      scene.view = page_.View();
      scene.signalThreshold = page_.Info().signalThreshold;
      // The page's own problem takes priority; only without one does the notice about unbuilt
      // touch extraction appear.
      std::string notice = page_.Problem(std::chrono::steady_clock::now());
      if (notice.empty() && !page_.Extraction().Locates()) {
        notice = UnbuiltTouchExtraction::kNotice;
      }
      scene.notice = Tr(notice);
    }
    // A fresh image on each pass, because posting moves it to the UI thread; a newer post replaces
    // one not yet shown.
    QImage image(size, QImage::Format_RGB32);
    PaintSimulation(image, scene);
    handOver_.Post(std::move(image));
  }
}

}  // namespace ostrel::ui
