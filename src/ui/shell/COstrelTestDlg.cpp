/*
 * Builds the main window and turns each input it gets (button clicks, hotkeys, connection changes,
 * hand-overs between pages, the close request) into a call on MainWindowModel. The model returns a
 * list of ShellEffects, which Run carries out in order on the page widgets. Before acting on a
 * list that is not empty, Run brings page visibility in line with the model's visible group, so
 * each action finds its page already shown or hidden. The live window is kept in a file-level
 * pointer, which lets PostDeviceChange and the scan-failure callback reach it from other threads
 * through queued calls. In the constructor, ShowPage runs last because its effects may reach both
 * the pages and the buttons.
 */
#include "ui/shell/COstrelTestDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "ui/config/CAdvancecdDlg.h"
#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/diagnostics/CPenTestDlg.h"
#include "ui/diagnostics/ColumnSelectDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CAboutDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/dialog_keys.h"
#include "ui/shell/drawing.h"
#include "ui/shell/full_screen_view.h"
#include "ui/shell/hotkey_filter.h"
#include "ui/shell/page_geometry.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"
#include "ui/shell/version.h"
#include "ui/shell/window_drag.h"

namespace ostrel::ui {

namespace {

// Set by the constructor. The destructor clears it only if it still points at that window, so a
// newer window is not lost when an older one is destroyed.
COstrelTestDlg* instance = nullptr;

// Window-relative area of the connection icon: paintEvent draws the status picture here, and
// kRepaintStatusIcon repaints only this area.
const QRect kStatusIconRect(975, 100, 20, 20);

// One caption or page button: its control id, its untranslated caption, where it sits and which
// skin strip it uses.
struct ButtonPlace {
  int control;
  const char* caption;
  int left;  // negative: from the right edge of the client area
  int top;
  int width;
  int height;
  int strip;  // 0: not skinned
};

// Example: the close button's left of -42 on a window W wide puts it at W - 42, so with its width
// of 42 it ends at the right edge; minimise and about follow 30 pixels apart to its left. The nine
// entries fill buttons_ exactly, in this order. The link button has strip 0, so it is never
// skinned.
constexpr ButtonPlace kButtons[] = {
    {kButtonAbout, OSTREL_TR("ostrel", "关于"), -102, 0, 30, 27, 524},
    {kButtonMinimise, OSTREL_TR("ostrel", "最小化"), -72, 0, 30, 27, 505},
    {kButtonClose, OSTREL_TR("ostrel", "关闭"), -42, 0, 42, 27, 506},
    {kButtonHome, OSTREL_TR("ostrel", "首页"), 0, 83, 121, 44, 507},
    {kButtonBarChart, OSTREL_TR("ostrel", "柱形图"), 121, 83, 121, 44, 508},
    {kButtonPenBox, OSTREL_TR("ostrel", "笔盒测试"), 242, 83, 121, 44, 574},
    {kButtonHotkeys, OSTREL_TR("ostrel", "快捷键"), 363, 83, 121, 44, 611},
    {kButtonAdvanced, OSTREL_TR("ostrel", "高级功能"), 484, 83, 121, 44, 512},
    {kButtonLink, OSTREL_TR("ostrel", "链接"), 5, 5, 205, 69, 0},
};

// Only the Alt and Control bits are read. The key is taken as an uppercase letter counted from
// 'A', so 'D' gives Qt::Key_A + 3, which is Qt::Key_D.
QKeyCombination KeysOf(const HotkeyEntry& entry) {
  Qt::KeyboardModifiers modifiers;
  if ((entry.modifiers & kModAlt) != 0) modifiers |= Qt::AltModifier;
  if ((entry.modifiers & kModControl) != 0) modifiers |= Qt::ControlModifier;
  return QKeyCombination(modifiers, Qt::Key(Qt::Key_A + (entry.key - 'A')));
}

}  // namespace

COstrelTestDlg* COstrelTestDlg::Instance() {
  return instance;
}

COstrelTestDlg::COstrelTestDlg(CTouchDevice& device, CBootLoader& loader)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), model_(&device) {
  // Instance can see the window from here on, before the pages that call back into it are built.
  instance = this;
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("Ostrel"));
  setWindowIcon(ApplicationIcon());
  setAttribute(Qt::WA_OpaquePaintEvent);
  new WindowDrag(this);
  RegisterHotkeys();
  // The window opens at the screen's top-left corner.
  setGeometry(0, 0, kMainWindowWidth, kMainWindowHeight);
  setFixedSize(kMainWindowWidth, kMainWindowHeight);
  CreatePages(device, loader);
  CreateButtons();
  ShowPage(kPageHome);
}

// The scan-failure callback is cleared so a worker can no longer post to the panel. deviceCheck_
// was made with no parent, so Qt does not delete it with this window; it is deleted here.
COstrelTestDlg::~COstrelTestDlg() {
  if (instance == this) instance = nullptr;
  SetScanFailedCallback(nullptr);
  delete deviceCheck_;
}

void COstrelTestDlg::CreatePages(CTouchDevice& device, CBootLoader& loader) {
  // No parent: it is a top-level window of its own, outside the page area, and the destructor
  // deletes it.
  deviceCheck_ = new CDeviceChcekDlg(device, nullptr);

  CHomeDlg::Wiring wiring;
  wiring.connectionChanged = [this](int connected) { ConnectionChanged(connected); };
  wiring.sendAltChord = [this](char letter) { SendAltChord(letter); };
  wiring.leaveDeviceCheck = [this] { deviceCheck_->Leave(); };
  // The home page is wired and initialised before the other pages exist, so calls it makes back
  // into this window may find them still null.
  home_ = new CHomeDlg(device, loader, std::move(wiring), this);
  home_->move(kPageRect.topLeft());
  home_->show();
  home_->OnInitDialog();

  penBox_ = new CPenTestDlg(&device, this);
  advanced_ = new CAdvancecdDlg(
      device, loader, [this](char letter) { SendAltChord(letter); }, this);
  hotkeys_ = new CHotKeySetUpDlg(device, this);
  // These three share the page area and must start hidden. shownGroup_ begins as kHome, and
  // SyncPageVisibility does nothing until the model's group differs from it.
  for (QWidget* page : {static_cast<QWidget*>(penBox_), static_cast<QWidget*>(advanced_),
                        static_cast<QWidget*>(hotkeys_)}) {
    page->move(kPageRect.topLeft());
    page->hide();
  }

  barChart_ = new CColumnNormalDlg(device, this);
  barChart_->move(kBarChartViewRect.topLeft());
  barChart_->hide();
  // The bar chart and its control panel sit in separate rectangles but belong to one group, so
  // they show and hide together. SetView links the panel to the chart.
  panel_ = new ColumnSelectDlg(&device, this);
  panel_->move(kControlPanelRect.topLeft());
  panel_->hide();
  panel_->SetView(barChart_);
  // A failed scan cycle stops the panel; the failure is seen on a worker thread.
  QPointer<ColumnSelectDlg> panel = panel_;
  // The callback holds a guarded pointer and returns if the panel is already gone. Otherwise
  // OnStop is queued to the panel's thread, and Qt drops the call if the panel is deleted before
  // it runs.
  SetScanFailedCallback([panel] {
    if (panel.isNull()) return;
    QMetaObject::invokeMethod(
        panel, [panel] { panel->OnStop(); }, Qt::QueuedConnection);
  });
}

void COstrelTestDlg::CreateButtons() {
  const int clientWidth = width();
  std::size_t i = 0;
  for (const ButtonPlace& place : kButtons) {
    auto* button = new CMybutton(place.control, Tr(place.caption), this);
    // A negative left is measured from the client width taken after setFixedSize, so the caption
    // buttons line up against the right edge.
    const int left = place.left < 0 ? clientWidth + place.left : place.left;
    button->setGeometry(left, place.top, place.width, place.height);
    if (place.strip != 0) button->SetSkin(place.strip, place.height, place.width);
    const int control = place.control;
    connect(button, &CMybutton::clicked, this, [this, control] { OnButton(control); });
    buttons_[i++] = button;
  }
  // The link button is created and wired but starts hidden.
  Button(kButtonLink)->hide();
  // Home starts selected, to match the ShowPage(kPageHome) call that ends the constructor.
  Button(kButtonHome)->MarkSelected();
}

void COstrelTestDlg::RegisterHotkeys() {
  auto* hotkeys = new HotkeyFilter(this);
  // Alt+F4 does nothing in the tool's windows.
  hotkeys->Add(QKeyCombination(Qt::AltModifier, Qt::Key_F4), nullptr);
  // The main window's own keys open a window of their own; behind a modal box it could not be
  // used, and over a full-screen view it would hide the view when it closes, so they wait
  // until the box or view has closed.
  const auto unlessModal = [this](std::function<void()> action) {
    // The wrapped action runs only while PagesCovered reports nothing over the pages. A press made
    // while they are covered is ignored, not kept for later.
    return [this, action] {
      if (!PagesCovered(this)) action();
    };
  };
  // The full-screen device check has no page of its own; F11 opens it.
  hotkeys->Add(QKeyCombination(Qt::Key_F11), unlessModal([this] { deviceCheck_->Open(); }));
  // Help requests show the About box, like OSTREL_TR("ostrel", "关于").
  hotkeys->Add(QKeyCombination(Qt::Key_F1),
               unlessModal([this] { Run({ShellAction::kShowAbout}); }));
  // Each table hotkey is checked when pressed: it does nothing after EndDialog, and while the
  // pages are covered only keys that the model says keep the current page go through.
  for (const HotkeyEntry& entry : kMainWindowHotkeys) {
    const int id = entry.id;
    hotkeys->Add(KeysOf(entry), [this, id] {
      if (ended_) return;
      // Over a modal box or a full-screen view, a key that shows another page would change
      // the pages behind it, out of sight: it does nothing until the box or view is closed.
      if (PagesCovered(this) && model_.HotkeyShowsAnotherPage(id)) return;
      OnHotkey(id);
    });
  }
}

// Linear search by control id. It returns null for an id no button has, and before CreateButtons
// every slot is null.
CMybutton* COstrelTestDlg::Button(int control) const {
  for (CMybutton* b : buttons_) {
    if (b != nullptr && b->ControlId() == control) return b;
  }
  return nullptr;
}

void COstrelTestDlg::ShowPage(int page) {
  Run(model_.ShowPage(page));
}

// The advanced page hears only of a new connection, while the hotkey page hears of both kinds of
// change. The null checks cover calls that arrive while the home page is set up, before these
// pages are built.
void COstrelTestDlg::ConnectionChanged(int connected) {
  Run(model_.ConnectionChanged(connected));
  if (connected != 0 && advanced_ != nullptr) advanced_->FrameDetected();
  if (hotkeys_ != nullptr) hotkeys_->FrameChanged(connected != 0);
}

void COstrelTestDlg::SendAltChord(char letter) {
  Run(model_.SendAltChord(letter));
}

void COstrelTestDlg::OnHotkey(int id) {
  Run(model_.OnHotkey(id));
}

void COstrelTestDlg::OnButton(int control) {
  Run(model_.OnButton(control));
}

void COstrelTestDlg::OnDeviceChange(int event, const QString& path) {
  home_->OnDeviceChange(event, path.toStdString());
}

// The path is copied into a QString now, so the queued call owns its text after the caller's
// string has gone.
void COstrelTestDlg::PostDeviceChange(int event, const std::string& path) {
  const QString qpath = QString::fromStdString(path);
  // The application object is the context, so events that come before the window exists or
  // after it has gone are dropped on the UI thread.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [event, qpath] {
        // Instance is read when the call runs, not when it was posted.
        if (COstrelTestDlg* window = Instance()) window->OnDeviceChange(event, qpath);
      },
      Qt::QueuedConnection);
}

// Caching the shown group in shownGroup_ stops repeated effect lists from setting visibility again
// when the group has not changed.
void COstrelTestDlg::SyncPageVisibility() {
  const PageGroup group = model_.VisibleGroup();
  if (group == shownGroup_) return;
  shownGroup_ = group;
  // panel_ and barChart_ share kBarChart. A page that is still null is skipped.
  const std::pair<QWidget*, PageGroup> pages[] = {
      {home_, PageGroup::kHome},         {barChart_, PageGroup::kBarChart},
      {panel_, PageGroup::kBarChart},    {penBox_, PageGroup::kPenBox},
      {advanced_, PageGroup::kAdvanced}, {hotkeys_, PageGroup::kHotkeys},
  };
  for (const auto& [page, pageGroup] : pages) {
    if (page != nullptr) page->setVisible(pageGroup == group);
  }
}

void COstrelTestDlg::Run(const ShellEffects& effects) {
  // An empty list changes nothing, not even page visibility.
  if (effects.empty()) return;
  SyncPageVisibility();
  for (ShellAction action : effects) {
    switch (action) {
      case ShellAction::kHomeDetect:
        home_->Detect();
        break;
      case ShellAction::kControlPanelStop:
        panel_->OnStop();
        break;
      case ShellAction::kDeviceCheckHide:
        deviceCheck_->hide();
        break;
      case ShellAction::kDeviceCheckStop:
        deviceCheck_->OnStop();
        break;
      case ShellAction::kControlPanelStart:
        panel_->OnStart();
        break;
      case ShellAction::kBarChartInitPower:
        barChart_->RequestInitPower();
        break;
      case ShellAction::kControlPanelDraw:
        panel_->OnDraw();
        break;
      case ShellAction::kControlPanelToggleTouchEn:
        panel_->ToggleTouchEn();
        break;
      case ShellAction::kBarChartToggleSmoothing:
        barChart_->ToggleSmoothing();
        break;
      case ShellAction::kAdvancedShowFirmwareUpdate:
        advanced_->ShowSubPage(0);
        break;
      case ShellAction::kUpdateStart:
        advanced_->OnUpdateStart();
        break;
      case ShellAction::kUpdateBrowse:
        advanced_->OnUpdateBrowse();
        break;
      case ShellAction::kHotkeyPageRefresh:
        hotkeys_->RefreshFromFrame();
        break;
      case ShellAction::kSendOnOffToggle:
        model_.SendOnOffToggle();
        break;
      case ShellAction::kRepaintPageButtons:
        // Only the button the model reports as pressed is marked selected; every other page button
        // is set back to normal.
        for (const PageButton& b : kPageButtons) {
          CMybutton* button = Button(b.control);
          if (b.control == model_.PressedButton()) {
            button->MarkSelected();
          } else {
            button->MarkNormal();
          }
        }
        break;
      case ShellAction::kRepaintStatusIcon:
        update(kStatusIconRect);
        break;
      case ShellAction::kMinimise:
        showMinimized();
        break;
      case ShellAction::kShowAbout: {
        // exec blocks here in a nested event loop until the box closes, and the effects after it
        // in the list wait until then.
        CAboutDlg about(this);
        about.exec();
        break;
      }
      case ShellAction::kStopBarChartWorker:
        barChart_->StopWorker();
        break;
      case ShellAction::kStopDeviceCheckWorker:
        deviceCheck_->StopWorker();
        break;
      case ShellAction::kEndDialog:
        EndDialog();
        break;
    }
  }
}

// Paints the whole window: the band colour, a picture at (5, 5), the model's status picture in
// kStatusIconRect, and the version with its build padded to four digits, so major 1, minor 2 and
// build 37 read 1.2.0037.
void COstrelTestDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBandColour);
  painter.drawImage(5, 5, Picture(586));
  painter.drawImage(kStatusIconRect.topLeft(), Picture(model_.StatusPicture()));
  painter.setFont(GuiFont(23, true));
  painter.setPen(kPageBackground);
  DrawTextIn(painter, QRect(60, 10, 300, 30), Qt::AlignLeft | Qt::AlignTop,
             QString::asprintf("%d.%d.%04d", kVersionMajor, kVersionMinor, kVersionBuild));
}

void COstrelTestDlg::keyPressEvent(QKeyEvent* event) {
  // Escape and Enter never close or confirm the main window.
  if (IsDialogKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ended_ makes this run once, whichever path calls it first. The device check is a separate
// window, so it is hidden here as well as the main window before Ended is emitted.
void COstrelTestDlg::EndDialog() {
  if (ended_) return;
  ended_ = true;
  deviceCheck_->hide();
  hide();
  Q_EMIT Ended();
}

void COstrelTestDlg::closeEvent(QCloseEvent* event) {
  // A close that comes before EndDialog has run leaves the shutdown to the model's close sequence.
  // The close is accepted either way.
  if (!ended_) Run(model_.CloseSequence());
  event->accept();
}

}  // namespace ostrel::ui
