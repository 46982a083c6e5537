// pelk-bench-vorna-paced: the program as it is started, with the window's
// reading handler replaced by the frame-paced prototype (display and
// receiving), so that the proposed change can be measured under a real X
// server next to the program as it stands.

#include "application.h"
#include "main.h"
#include "paced_display.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 window;
  new FramePacedDisplay(window, *window.findChild<TSampleReader*>(), true);
  Form1 = &window;
  window.show();
  const int status = application.exec();
  Form1 = nullptr;
  return status;
}
