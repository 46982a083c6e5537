#include "application.h"

#include "error_box.h"
#include "freed_memory.h"
#include "media_backend.h"
#include "software_video.h"

#include <QFont>
#include <QIcon>

namespace {

// The window's stored font is "MS Sans Serif" 8 pt. Liberation Sans has the
// metrics of the Windows sans fonts, so the labels fit the boxes the design
// gives them; the platform's default sans font is the last resort.
void SubstituteWindowsFonts() {
  QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans"});
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  ShareOneHeap();  // before the media threads start
  PaintVideoInSoftware();  // before the first window
  // Qt Multimedia picks its backend on first use, which comes later than this.
  ChooseMediaBackend();
  SubstituteWindowsFonts();
  // The program's own icon, in every window's frame and the task list; the
  // desktop entry of the same name gives it to desktops that look it up.
  setWindowIcon(QIcon(QStringLiteral(":/pelk-vorna.svg")));
  setDesktopFileName(QStringLiteral("pelk-vorna"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  ShowingErrors([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}
