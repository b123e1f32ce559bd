/*
 * Creates four sub-pages in one rect to the right of a column of six skinned buttons, and uses
 * Select to keep at most one sub-page visible while marking the matching button pressed. Clicks go
 * through OnButton: the calibration and touch-settings pages read the frame before they are shown,
 * and the firmware configuration page is shown only when its configuration loads. The simulation
 * runs as a modal window while every sub-page is hidden, and afterwards the sub-page shown before
 * it is restored. FrameDetected reloads whichever of the two frame-reading pages is on screen.
 */
#include "ui/config/CAdvancecdDlg.h"

#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>

#include "platform/ui_text.h"
#include "ui/calibration/CCal9ViewDlg.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/config/CFirmConfDlg.h"
#include "ui/config/CUpdateFirmDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "ui/shell/page_geometry.h"
#include "ui/simulation/CSimulationDlg.h"

namespace ostrel::ui {
namespace {

const QColor kColumnColour{215, 231, 246};
const QColor kColumnLine{193, 213, 232};
// Starts at x 178, just right of the 175-pixel column and its rule.
const QRect kSubPageRect{178, 0, 826, 584};

struct ColumnButton {
  int control;
  const char* caption;
  int y;
  int strip;
  bool visible;
};
// buttons_ is filled in this order. The firmware configuration and hotkey buttons share y 189, and
// both start hidden; the factory chord shows only the first of the two.
constexpr ColumnButton kColumn[] = {
    {CAdvancecdDlg::kFirmwareUpdateButton, OSTREL_TR("ostrel", "固件更新"), 27, 511, true},
    {CAdvancecdDlg::kCalibrationButton, OSTREL_TR("ostrel", "设备校准"), 81, 513, true},
    {CAdvancecdDlg::kTouchSettingsButton, OSTREL_TR("ostrel", "功能设置"), 135, 592, true},
    {CAdvancecdDlg::kFirmwareConfigButton, OSTREL_TR("ostrel", "固件配置"), 189, 618, false},
    {CAdvancecdDlg::kHotkeySetupButton, OSTREL_TR("ostrel", "热键设置"), 189, 603, false},
    {CAdvancecdDlg::kSimulationButton, OSTREL_TR("ostrel", "算法模拟"), 243, 582, false},
};

}  // namespace

CAdvancecdDlg::CAdvancecdDlg(CTouchDevice& device, CBootLoader& loader,
                             std::function<void(char)> sendAltChord, QWidget* parent)
    : CPageDlg(QStringLiteral("page-110"), kPageRect.size(), parent), device_(device) {
  update_ = new CUpdateFirmDlg(device, loader, sendAltChord, this);
  calibration_ = new CCalibrationDlg(device, this);
  settings_ = new CDeviceSetUpDlg(device, sendAltChord, this);
  firmConf_ = new CFirmConfDlg(device, this);
  // This order has to match kNumbers in SubPage, which maps a position back to its sub-page
  // number.
  subPages_ = {update_, calibration_, settings_, firmConf_};
  for (QWidget* page : subPages_) {
    page->setGeometry(kSubPageRect);
    page->hide();
  }
  CreateButtons();
  ShowSubPage(kFirmwareUpdatePage);
  // The firmware configuration and the simulation are for the factory: their buttons stay
  // hidden until this chord, heard while the page is shown, wherever the focus is in its window.
  auto* chord = new QShortcut(kFactoryChord, this);
  chord->setContext(Qt::WindowShortcut);
  connect(chord, &QShortcut::activated, this, [this] { ShowFactoryButtons(); });
}

void CAdvancecdDlg::ShowFactoryButtons() {
  Button(kFirmwareConfigButton)->show();
  Button(kSimulationButton)->show();
}

void CAdvancecdDlg::CreateButtons() {
  for (std::size_t i = 0; i < std::size(kColumn); ++i) {
    const ColumnButton& b = kColumn[i];
    CMybutton* button = CMybutton::Place(this, b.control, b.caption, {8, b.y, 168, 54}, b.strip);
    button->setVisible(b.visible);
    const int control = b.control;
    connect(button, &CMybutton::clicked, this, [this, control] { OnButton(control); });
    buttons_[i] = button;
  }
}

// A linear search over the six buttons; returns null when no button has that number.
CMybutton* CAdvancecdDlg::Button(int control) const {
  for (CMybutton* b : buttons_) {
    if (b->ControlId() == control) return b;
  }
  return nullptr;
}

void CAdvancecdDlg::OnButton(int control) {
  switch (control) {
    case kFirmwareUpdateButton:
      ShowSubPage(kFirmwareUpdatePage);
      break;
    case kCalibrationButton:
      // Reading first sets the calibration page's flag, so its showEvent, triggered by
      // ShowSubPage, does not read again.
      calibration_->LoadFromFrame();
      ShowSubPage(kCalibrationPage);
      break;
    case kTouchSettingsButton:
      settings_->LoadSettingsFromFrame();
      ShowSubPage(kTouchSettingsPage);
      break;
    case kFirmwareConfigButton:
      ShowSubPage(kFirmwareConfigPage);
      break;
    case kSimulationButton:
      OpenSimulation();
      break;
    // kHotkeySetupButton reaches this default and does nothing.
    default:  // OSTREL_TR("ostrel", "热键设置") has no action
      break;
  }
}

void CAdvancecdDlg::ShowSubPage(int n) {
  switch (n) {
    case kFirmwareUpdatePage:
      Select(update_, kFirmwareUpdateButton);
      break;
    case kCalibrationPage:
      Select(calibration_, kCalibrationButton);
      break;
    case kTouchSettingsPage:
      Select(settings_, kTouchSettingsButton);
      break;
    case kSimulationPage:
      // The simulation has no sub-page widget: Select(nullptr) hides all four and marks the
      // simulation button pressed.
      Select(nullptr, kSimulationButton);
      break;
    case kFirmwareConfigPage:
      // When the configuration fails to load, nothing changes, and the sub-page and button shown
      // before stay as they were.
      if (firmConf_->LoadConfiguration()) Select(firmConf_, kFirmwareConfigButton);
      break;
    default:
      break;
  }
}

void CAdvancecdDlg::Select(QWidget* page, int pressedButton) {
  for (QWidget* p : subPages_) p->setVisible(p == page);
  for (CMybutton* b : buttons_) {
    if (b->ControlId() == pressedButton) {
      b->MarkSelected();
    } else {
      b->MarkNormal();
    }
  }
}

void CAdvancecdDlg::OpenSimulation() {
  // Taken before ShowSubPage hides everything; it is -1 only when no sub-page was shown already.
  const int shown = SubPage();
  ShowSubPage(kSimulationPage);
  {
    // The scope destroys the dialog before the previous sub-page is restored; its parent is the
    // top-level window, not this page.
    CSimulationDlg simulation(device_, window());
    if (runSimulation) {
      runSimulation(simulation);
    } else {
      simulation.exec();
    }
  }
  // The page is never left without a sub-page: the one shown before comes back as it was.
  if (shown == kFirmwareConfigPage) {
    // Restored through Select directly, which skips the LoadConfiguration call in ShowSubPage, so
    // the page comes back unchanged and cannot fail to return.
    Select(firmConf_, kFirmwareConfigButton);
  } else {
    // With no sub-page recorded (-1), it falls back to the firmware-update page.
    ShowSubPage(shown < 0 ? kFirmwareUpdatePage : shown);
  }
}

void CAdvancecdDlg::FrameDetected() {
  // Settings are checked first; the calibration page is reloaded only while neither of its
  // full-screen views is visible.
  if (settings_->isVisible()) {
    settings_->LoadSettingsFromFrame();
  } else if (calibration_->isVisible() && !calibration_->TwoPointView()->isVisible() &&
             !calibration_->NinePointView()->isVisible()) {
    calibration_->LoadFromFrame();
  }
}

int CAdvancecdDlg::SubPage() const {
  static constexpr int kNumbers[] = {kFirmwareUpdatePage, kCalibrationPage, kTouchSettingsPage,
                                     kFirmwareConfigPage};
  for (std::size_t i = 0; i < subPages_.size(); ++i) {
    // isHidden reflects only a widget's own hide, unlike isVisible, so the result holds even while
    // this page itself is hidden.
    if (!subPages_[i]->isHidden()) return kNumbers[i];
  }
  return -1;
}

void CAdvancecdDlg::OnUpdateStart() {
  update_->OnStart();
}

void CAdvancecdDlg::OnUpdateBrowse() {
  update_->OnBrowse();
}

void CAdvancecdDlg::PaintPage(QPainter& painter) {
  // The column is 175 pixels wide, and its rule at x 175 separates it from the sub-page area.
  painter.fillRect(QRect(0, 0, 175, 584), kColumnColour);
  painter.setPen(QPen(kColumnLine, 1));
  painter.drawLine(175, 0, 175, 584);
}

// Escape never closes the page.
void CAdvancecdDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;
  CPageDlg::keyPressEvent(event);
}

}  // namespace ostrel::ui
