#include "application.h"

#include "error_box.h"
#include "media_backend.h"

#include <QFont>

namespace {

// The window's stored font is "MS Sans Serif" 8 pt. Liberation Sans has the
// metrics of the Windows sans fonts, so the labels fit the boxes the design
// gives them; the platform's default sans font is the last resort.
void SubstituteWindowsFonts() {
  QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans"});
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt Multimedia picks its backend on first use, which comes later than this.
  ChooseMediaBackend();
  SubstituteWindowsFonts();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  ShowingErrors([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}
