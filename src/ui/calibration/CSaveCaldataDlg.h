// CSaveCaldataDlg: the "Save the calibration data?" box the calibration views ask before they
// close. Only its three buttons end it: "是" (1), "否" (7) and "取消" (2).
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
#include <optional>

namespace ostrel::ui {

class CMybutton;

class CSaveCaldataDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int { kYes = 1, kCancel = 2, kNo = 7 };
  static constexpr int kWidth = 373;
  static constexpr int kHeight = 175;

  explicit CSaveCaldataDlg(QWidget* parent);

  // Runs the box modally: kYes, kNo or kCancel.
  int DoModal();
  // The question as the views ask it: the box, or the test hook when one is set. With `at`
  // the box's top-left corner on the screen, else centred on its parent.
  static int Ask(QWidget* parent, std::optional<QPoint> at = std::nullopt);

  CMybutton* Button(int control) const;

  // Tests answer the question instead of the box: the hook returns kYes, kNo or kCancel. An
  // empty function shows the box again.
  static void SetAnswerHookForTests(std::function<int()> hook);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}
};

}  // namespace ostrel::ui
