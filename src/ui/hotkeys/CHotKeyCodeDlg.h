// CHotKeyCodeDlg: the key selection box. The four keys of one zone stand in four read-only
// fields; the field with the focus is the current slot, and a double click on a row of the key
// list puts that key into it. Dragged by its title band.
#pragma once

#include <QDialog>
#include <array>

#include "hotkeys/key_selection.h"

class QLineEdit;
class QTableWidget;

namespace ostrel::ui {

class CHotKeyCodeDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kSlot1 = 2564,  // .. 2567
    kKeyList = 3002,
  };

  CHotKeyCodeDlg(const KeyCombo& combo, QWidget* parent);

  // The combination as OK leaves it.
  const KeyCombo& Combo() const { return selection_.Combo(); }
  const KeySelection& Selection() const { return selection_; }
  QWidget* Control(int id) const;
  QTableWidget* KeyList() const { return list_; }
  // The list row a double click hits, as the list's own handler takes it.
  void PickRow(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSlots();

  KeySelection selection_;
  std::array<QLineEdit*, kKeySlots> slots_{};
  QTableWidget* list_ = nullptr;
};

}  // namespace ostrel::ui
