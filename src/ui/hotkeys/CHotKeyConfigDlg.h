// CHotKeyConfigDlg: the hotkey slot box. One clickable line per zone of both columns shows the
// zone's keys; a click opens the key selection box for that zone. The box edits a copy of the
// page's combinations, which the page takes back on OK. Dragged by its title band.
#pragma once

#include <QDialog>
#include <functional>

#include "hotkeys/slot_box.h"

class QLabel;

namespace ostrel::ui {

class CHotKeyCodeDlg;

class CHotKeyConfigDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kFirstLeftSlot = 2074,   // .. 2098
    kFirstRightSlot = 2099,  // .. 2123
  };

  CHotKeyConfigDlg(int left, int right, const ComboArray& combos, QWidget* parent);

  const ComboArray& Combos() const { return box_.Combos(); }
  QLabel* Slot(int control) const;
  // What a click on a slot label does: the key box for the slot's zone, modally.
  void OnSlotClicked(int control);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowSlotText(int control);
  std::optional<int> ZoneOf(int control) const;

  SlotBox box_;
};

}  // namespace ostrel::ui
