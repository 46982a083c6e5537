// The program's entry: the application object, the one window, the loop.
#include "application.h"
#include "main.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 window;
  Form1 = &window;
  window.show();
  const int status = application.exec();
  Form1 = nullptr;
  return status;
}
