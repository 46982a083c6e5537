// The program's entry: the application object, the one window, the loop.
#include "application.h"
#include "main.h"
#include "quit_on_signals.h"

#include <QtGlobal>

namespace {

// Qt 6.4's X11 backing store waits for the X server to finish each image
// sent through shared memory before it paints that area again: a round
// trip per screen refresh, and a thread woken for it. Images of a few
// thousand pixels cost less sent plainly. A user's own setting wins.
void SendImagesPlainly() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

}  // namespace

int main(int argc, char** argv) {
  SendImagesPlainly();
  TApplication application(argc, argv);
  TQuitOnSignals quitOnSignals;
  TForm1 window;  // a signal may end the error box at its start
  Form1 = &window;
  if (!quitOnSignals.Requested()) window.show();
  const int status = quitOnSignals.Requested() ? 0 : application.exec();
  Form1 = nullptr;
  return status;
}
