#include "video_window_release.h"

#include <QVideoWidget>

void HideAndReleasePictures(QVideoWidget& window) {
  if (window.isVisible()) {
    window.resize(1, 1);
    window.repaint();  // the backing stores take the new size in this paint
  }
  window.hide();
}
