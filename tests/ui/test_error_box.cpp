// The standard error box: its text rule, and that an error escaping any
// event handler is shown in it while the program goes on.

#include "comport_error.h"
#include "error_box.h"
#include "media_player.h"
#include "modal_driver.h"
#include "test_main.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// An object whose event handler fails the way a handler of the program may.
class FailingReceiver : public QObject {
 public:
  explicit FailingReceiver(std::function<void()> fail) : fail_(std::move(fail)) {}
  int EventsHandled() const { return handled_; }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++handled_;
    fail_();
    return true;
  }

 private:
  std::function<void()> fail_;
  int handled_ = 0;
};

}  // namespace

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void fullStopRule_data();
  void fullStopRule();
  void escapingErrorIsShownAndProgramGoesOn_data();
  void escapingErrorIsShownAndProgramGoesOn();
};

void ErrorBoxTest::fullStopRule_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "Resource not found" << "Resource not found.";
  QTest::newRow("closing parenthesis") << "Unable to open com port (win error code: 2)"
                                       << "Unable to open com port (win error code: 2)";
  QTest::newRow("full stop") << "Could not determine type of stream."
                             << "Could not determine type of stream.";
  QTest::newRow("digit") << "code 2" << "code 2.";
  QTest::newRow("slash, just after the full stop") << "a/" << "a/.";
  QTest::newRow("hyphen, just before it") << "a-" << "a-";
  QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
  QTest::newRow("trailing space") << "a " << "a ";
  QTest::newRow("non-ASCII letter") << "Fehler ä" << "Fehler ä.";
  QTest::newRow("empty") << "" << "";
}

void ErrorBoxTest::fullStopRule() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorBoxText(message), shown);
}

void ErrorBoxTest::escapingErrorIsShownAndProgramGoesOn_data() {
  QTest::addColumn<std::function<void()>>("fail");
  QTest::addColumn<QString>("shown");
  QTest::newRow("serial link error")
      << std::function<void()>([] { throw EComPort(ComPortMessages::kOpenFailed, 2); })
      << "Unable to open com port (win error code: 2)";
  QTest::newRow("media error")
      << std::function<void()>([] { throw EMediaError(kUnknownMediaError); })
      << "Unknown error code.";
  QTest::newRow("any standard error")
      << std::function<void()>([] { throw std::runtime_error("Out of paper"); })
      << "Out of paper.";
}

// The error leaves the event handler, reaches the application object, is
// shown once per failure, and the event loop keeps delivering events.
void ErrorBoxTest::escapingErrorIsShownAndProgramGoesOn() {
  QFETCH(std::function<void()>, fail);
  QFETCH(QString, shown);
  ModalDriver driver;
  FailingReceiver receiver(fail);
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QTRY_COMPARE(driver.Boxes().size(), 1);
  const SeenBox& box = driver.Boxes().first();
  QCOMPARE(box.Text, shown);
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The application title is the platform default: the executable's name.
  QCOMPARE(box.Title, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  QCOMPARE(box.Title, QStringLiteral("test_ui_error_box"));

  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QTRY_COMPARE(driver.Boxes().size(), 2);
  QCOMPARE(driver.Boxes().last().Text, shown);
  QCOMPARE(receiver.EventsHandled(), 2);
}

PELK_UI_TEST_MAIN(ErrorBoxTest)
#include "test_error_box.moc"
