// The focus of the sign-in sheet window, always visible: a ring in the
// palette's highlight colour just inside the edge of whichever of the
// window's controls has the keyboard focus. The window's style marks some
// controls faintly or not at all (the grid, the tree, check boxes, flat
// buttons), and only after a Tab; the ring marks them all alike, however
// the focus came there.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace talven {

class FocusMarker : public QWidget {
 public:
  // Marks the controls; the marker belongs to window.
  FocusMarker(QWidget* window, std::vector<QWidget*> controls);

  static constexpr int kWidth = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* focus);
  void Fit();

  std::vector<QPointer<QWidget>> controls_;
  QPointer<QWidget> marked_;
  QPointer<QWidget> home_;
};

}  // namespace talven
