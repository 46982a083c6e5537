#pragma once
// The application object: a QApplication that shows every error escaping an
// event handler in the standard error box instead of letting it reach the
// event loop, and that prepares the platform stand-ins the window relies on
// (the media backend, the window font).

#include <QApplication>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};
