/*
 * Shows exceptions and plain messages through one modal box, whose text is finished first.
 */
#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowErrorBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), ErrorBoxText(message),
                  QMessageBox::Ok, QApplication::activeWindow());
  // Runs its own event loop, so the caller waits here until the box closes.
  box.exec();
}

void ShowException(const std::exception& error) {
  ShowErrorBox(QString::fromUtf8(error.what()));
}
