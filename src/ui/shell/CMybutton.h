// CMybutton: the skinned push button. It paints one slice of a four-slice strip (normal,
// hover, pressed, disabled), follows the mouse for the hover slice, and can be forced to one
// slice, which is how a page marks the selected page or sub-page button.
#pragma once

#include <QAbstractButton>
#include <QBasicTimer>
#include <QImage>

namespace ostrel::ui {

class CMybutton : public QAbstractButton {
  Q_OBJECT

 public:
  enum Slice : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

  // `controlId` is the control number; it also names the widget ("control-<id>").
  CMybutton(int controlId, const QString& caption, QWidget* parent);

  int ControlId() const { return controlId_; }

  // Takes the strip picture `bitmapId`, whose slices are `width` × `height`.
  void SetSkin(int bitmapId, int height, int width);
  // The same strip with this caption (a marked source text, drawn in the tool's language) in
  // place of the picture's own.
  void SetSkin(int bitmapId, int height, int width, const char* caption);
  // Draws slice `state` (the forced state while forced) at once; states beyond 3 draw nothing.
  void DrawSlice(int state);

  // The selected-page look, and back to normal.
  void MarkSelected();
  void MarkNormal();

  bool Skinned() const { return skinned_; }
  bool Hovering() const { return hovering_; }
  bool Forced() const { return forced_; }
  int ForcedState() const { return forcedState_; }
  // The slice of the last paint, -1 when nothing was drawn.
  int ShownSlice() const { return shownSlice_; }

  static QString ControlName(int controlId);
  // A button placed at `rect` and skinned with strip `bitmapId` of the rectangle's size;
  // `caption` is a marked source text, shown in the tool's language.
  static CMybutton* Place(QWidget* parent, int controlId, const char* caption, const QRect& rect,
                          int bitmapId);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  int StateForPaint() const;

  int controlId_;
  QImage strip_;
  int sliceHeight_ = 0;
  int sliceWidth_ = 0;
  bool skinned_ = false;
  bool hovering_ = false;
  bool passMouseMoves_ = true;
  bool forced_ = false;
  int forcedState_ = kNormal;
  int requestedSlice_ = -1;  // set by DrawSlice for the paint it asks for
  int shownSlice_ = -1;
  QBasicTimer hoverTimer_;
};

}  // namespace ostrel::ui
