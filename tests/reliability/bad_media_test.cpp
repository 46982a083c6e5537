// Media the user may pick that cannot be played, chosen in the real file
// dialog of the real window: each gives one error box with the backend's
// text and leaves the player without media, and afterwards the window still
// shows readings, switches the LED and opens a good file whose volume the
// readings set. What is not a regular file (a named pipe, a socket, a
// device, or a link to one) is refused before the media backend sees it,
// and a file that is slow to open leaves the window live meanwhile.
//
// A file without read permission means nothing to root, so when the tests
// run as root that row runs again in a child process as the user nobody.

#include "linked_window.h"
#include "error_box.h"
#include "main.h"
#include "media_error_text.h"
#include "media_files.h"
#include "media_player.h"
#include "modal_driver.h"
#include "new_players.h"
#include "test_main.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QSaveFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

enum class BadMedia {
  Empty, RandomBytesAsMp3, WavCutInHeader, WavCutInData, Missing, Unreadable,
  NamedPipe, LinkToNamedPipe, Socket, DeviceFile, LinkToDeviceFile, LinkToSound
};
Q_DECLARE_METATYPE(BadMedia)

// How a file whose open waits on a lease ends its wait.
enum class SlowFile { AnswersLater, NeverAnswers, WindowClosed };
Q_DECLARE_METATYPE(SlowFile)

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray RandomBytes(int size) {
  std::mt19937 random(20240607);
  QByteArray bytes(size, '\0');
  for (char& byte : bytes) byte = char(random() & 0xFF);
  return bytes;
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A WAV whose format says it has no channels: GStreamer's parser refuses
// it with nothing but its generic error.
QByteArray WithoutChannels(QByteArray wav) {
  const qsizetype format = wav.indexOf("fmt ");
  if (format < 0 || wav.size() < format + 12) return {};
  wav[format + 10] = wav[format + 11] = '\0';  // after the chunk's id, size and format tag
  return wav;
}

// Replaces the file's contents at once: a reader that has it open keeps
// reading the old ones.
bool ReplaceFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString MakeFifo(const QString& path) {
  return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

QString MakeLink(const QString& target, const QString& path) {
  return !target.isEmpty() && QFile::link(target, path) ? path : QString();
}

// A listening Unix socket bound at `path`; the socket lives as long as the
// test program, which is enough for one row.
QString MakeSocket(const QString& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  if (socket < 0 || std::size_t(encoded.size()) >= sizeof(address.sun_path)) return {};
  std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
  return ::listen(socket, 1) == 0 ? path : QString();
}

// Makes the file of `kind` in `dir`; a good WAV from `media` is the base
// for the cut ones. Returns the path the user types.
QString MakeBadMedia(BadMedia kind, const QTemporaryDir& dir, MediaFiles& media) {
  const QByteArray wav = Contents(media.Path(MediaKind::Wav));
  switch (kind) {
    case BadMedia::Empty:
      return WriteFile(dir.filePath("empty.wav"), {}) ? dir.filePath("empty.wav") : QString();
    case BadMedia::RandomBytesAsMp3:
      return WriteFile(dir.filePath("noise.mp3"), RandomBytes(20000)) ? dir.filePath("noise.mp3")
                                                                      : QString();
    case BadMedia::WavCutInHeader:  // the header alone is 44 bytes
      return WriteFile(dir.filePath("header.wav"), wav.left(30)) ? dir.filePath("header.wav")
                                                                 : QString();
    case BadMedia::WavCutInData:
      return WriteFile(dir.filePath("short.wav"), wav.left(wav.size() / 3))
                 ? dir.filePath("short.wav") : QString();
    case BadMedia::Missing:
      return dir.filePath("no-such-file.wav");
    case BadMedia::NamedPipe: return MakeFifo(dir.filePath("pipe.wav"));
    case BadMedia::LinkToNamedPipe:
      return MakeLink(MakeFifo(dir.filePath("pipe")), dir.filePath("pipe-link.wav"));
    case BadMedia::Socket: return MakeSocket(dir.filePath("socket.wav"));
    case BadMedia::DeviceFile: return "/dev/zero";
    case BadMedia::LinkToDeviceFile: return MakeLink("/dev/zero", dir.filePath("zero.wav"));
    case BadMedia::LinkToSound:
      return MakeLink(media.Path(MediaKind::Wav), dir.filePath("tone-link.wav"));
    case BadMedia::Unreadable: {
      const QString path = dir.filePath("locked.wav");
      if (!WriteFile(path, wav) || !QFile::setPermissions(path, {})) return {};
      return path;
    }
  }
  return {};
}

// Should a named pipe reach the media backend, its open waits for a writer
// with the main thread held; this writer comes along after a while so that
// the row fails instead of hanging the test. It gives every reader that
// waits an empty stream at once.
class LateWriter {
 public:
  explicit LateWriter(const QString& path) : path_(QFile::encodeName(path)) {
    thread_ = std::thread([this] { Write(); });
  }
  ~LateWriter() {
    stop_ = true;
    thread_.join();
  }
  LateWriter(const LateWriter&) = delete;
  LateWriter& operator=(const LateWriter&) = delete;

 private:
  void Write() {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    while (!stop_) {  // a writer's open fails at once while no reader waits
      const int descriptor = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) ::close(descriptor);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  QByteArray path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Everything a user does after the refused file still works: a reading is
// shown, the LED switches, a good file opens and the next reading sets its
// volume.
void CheckWindowStillUsable(LinkedWindow& linked, ModalDriver& driver, MediaFiles& media) {
  TForm1& form = *linked.form;
  const qsizetype boxes = driver.Boxes().size();
  linked.device.Send(SampleBytes(512));
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("2.50"));
  QCOMPARE(form.ProgressBar1->value(), 50);
  form.CheckBox1->click();
  QCOMPARE(linked.device.Receive(), QByteArray("1"));
  driver.TypeInNextDialog(media.Path(MediaKind::Wav));
  form.Button1->click();
  QVERIFY2(form.MediaPlayer1->DeviceID() != 0, qPrintable(driver.BoxTexts().join('\n')));
  linked.device.Send(SampleBytes(1023));
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("5.00"));
  QCOMPARE(form.MediaPlayer1->AudioOutput()->volume(), 1.0f);
  QCOMPARE(driver.Boxes().size(), boxes);
}

void CheckNoMediaOpen(const TMediaPlayer& player) {
  QCOMPARE(player.DeviceID(), 0);
  QVERIFY(player.Player() == nullptr);
  QVERIFY(!player.Button(TMediaButton::Play)->isEnabled());
}

// A write lease that this test holds on a regular file, as a stand-in for
// a file system that is slow to answer: every other open of the file waits
// until the lease is given up, or the kernel's lease-break time has passed.
class FileLease {
 public:
  explicit FileLease(const QString& path)
      : descriptor_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {
    std::signal(SIGIO, SIG_IGN);  // the kernel's notice of a waiting open: to this process
    if (descriptor_ >= 0 && ::fcntl(descriptor_, F_SETLEASE, F_WRLCK) != 0) {
      ::close(descriptor_);
      descriptor_ = -1;
    }
  }
  ~FileLease() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;

  bool Held() const { return descriptor_ >= 0; }
  // While an open waits, the lease reads as the kind it is being broken to.
  bool WaitedOn() const { return Held() && ::fcntl(descriptor_, F_GETLEASE) != F_WRLCK; }
  void GiveUp() const {
    if (Held()) ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
  }

 private:
  int descriptor_;
};

// For a thread of the test: sleeps until `done` holds, at most `seconds`.
template <class Done>
void WaitUntil(const Done& done, int seconds) {
  for (int tries = 0; tries < seconds * 50 && !done(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The type the dialog's model lists for `name` in `folder`, without asking
// the model for the path (which would look the file up anew).
QString ListedType(const QFileSystemModel& model, const QString& folder, const QString& name) {
  const QModelIndex parent = model.index(folder);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex entry = model.index(row, 0, parent);
    if (model.fileName(entry) == name) return model.type(entry);
  }
  return {};
}

// How long the kernel lets an open wait on a lease before breaking it.
int LeaseBreakSeconds() {
  QFile setting("/proc/sys/fs/lease-break-time");
  bool read = false;
  const int seconds = setting.open(QIODevice::ReadOnly) ? setting.readAll().trimmed().toInt(&read) : 0;
  return read ? seconds : 0;
}

struct ChildRun {
  enum Outcome { Passed, Failed, CannotRun } outcome;
  QString detail;
};

// LeakSanitizer reads its suppressions when the child ends, as nobody, and
// the checkout that holds them may be private (mode 0700): the child gets a
// copy in its own home. Returns the child's LSAN_OPTIONS, or nothing when
// the copy cannot be made.
std::optional<QString> LsanOptionsForChild(const QString& options, const QTemporaryDir& home) {
  QStringList parts = options.split(':', Qt::SkipEmptyParts);
  for (QString& part : parts) {
    if (!part.startsWith("suppressions=")) continue;
    const QString copy = home.filePath("lsan.supp");
    if (!QFile::copy(part.mid(int(qstrlen("suppressions="))), copy)) return std::nullopt;
    part = "suppressions=" + copy;
  }
  return parts.join(':');
}

// The whole of the child's output, past QtTest's limit on one message.
void PrintChildOutput(const QString& output) {
  const QByteArray bytes = ("--- output of the run as nobody ---\n" + output +
                            "\n--- end of the output of the run as nobody ---\n").toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

// Runs the current row of the current test again as the user nobody, in a
// child process of this test program. The child works in a home of its own:
// nobody may not reach the build tree, the current folder of ctest's runs.
ChildRun RunRowAsNobody() {
  const QString setpriv = QStandardPaths::findExecutable("setpriv");
  if (setpriv.isEmpty()) return {ChildRun::CannotRun, "setpriv is missing"};
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return {ChildRun::CannotRun, "there is no such user"};
  QTemporaryDir home;  // GStreamer keeps its plugin registry under it
  if (::chown(QFile::encodeName(home.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
    return {ChildRun::CannotRun, "a folder cannot be handed to nobody"};
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  environment.insert("XDG_CACHE_HOME", home.path());
  if (environment.contains("LSAN_OPTIONS")) {
    const std::optional<QString> lsan = LsanOptionsForChild(environment.value("LSAN_OPTIONS"), home);
    if (!lsan) return {ChildRun::CannotRun, "the leak suppressions cannot be copied for nobody"};
    environment.insert("LSAN_OPTIONS", *lsan);
  }
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setWorkingDirectory(home.path());
  child.setProcessChannelMode(QProcess::MergedChannels);
  const QString row = QString("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag());
  child.start(setpriv, {QString("--reuid=%1").arg(nobody->pw_uid),
                        QString("--regid=%1").arg(nobody->pw_gid), "--clear-groups", "--",
                        QCoreApplication::applicationFilePath(), row});
  const bool finished = child.waitForFinished(240000);
  const QString output = QString::fromLocal8Bit(child.readAll());
  // setpriv's own failure to start the program (126, 127) says nothing of it.
  const bool exited = finished && child.exitStatus() == QProcess::NormalExit;
  if (exited && (child.exitCode() == 126 || child.exitCode() == 127))
    return {ChildRun::CannotRun, "nobody cannot run this program, which may sit in a private "
                                 "folder: " + output.trimmed()};
  if (exited && child.exitCode() == 0) return {ChildRun::Passed, {}};
  PrintChildOutput(output);
  if (!finished) return {ChildRun::Failed, "the run as nobody did not finish (its output is above)"};
  if (!exited) return {ChildRun::Failed, "the run as nobody crashed (its output is above)"};
  return {ChildRun::Failed, QString("the run as nobody failed with exit code %1 (its output is "
                                    "above)").arg(child.exitCode())};
}

}  // namespace

class BadMediaTest : public QObject {
  Q_OBJECT

 private slots:
  void refusedWithOneBox_data();
  void refusedWithOneBox();
  void genericErrorGivesWayToTheFirst();
  void errorTextOfAFileRewrittenWhileItOpens_data();
  void errorTextOfAFileRewrittenWhileItOpens();
  void directoryOpensInTheDialog();
  void dialogOpensNoFile_data();
  void dialogOpensNoFile();
  void slowOpenLeavesTheWindowLive_data();
  void slowOpenLeavesTheWindowLive();

 private:
  MediaFiles media_;
};

void BadMediaTest::refusedWithOneBox_data() {
  QTest::addColumn<BadMedia>("kind");
  QTest::addColumn<QString>("shown");  // <path> stands for the path; empty: it opens
  QTest::newRow("empty file") << BadMedia::Empty << "Stream contains no data.";
  QTest::newRow("random bytes named .mp3")
      << BadMedia::RandomBytesAsMp3 << "Could not determine type of stream.";
  QTest::newRow("WAV cut inside its header")
      << BadMedia::WavCutInHeader
      << "The stream is of a different type than handled by this element.";
  // Shorter than its header says: the sound that is there plays.
  QTest::newRow("WAV cut inside its data") << BadMedia::WavCutInData << QString();
  QTest::newRow("name of no file") << BadMedia::Missing << "Resource not found.";
  QTest::newRow("file without read permission")
      << BadMedia::Unreadable << "Could not open file \"<path>\" for reading.";
  // Never handed to the backend, whose open would wait for good.
  const QString notRegular = "\"<path>\" is not a regular file.";
  QTest::newRow("named pipe") << BadMedia::NamedPipe << notRegular;
  QTest::newRow("link to a named pipe") << BadMedia::LinkToNamedPipe << notRegular;
  QTest::newRow("socket") << BadMedia::Socket << notRegular;
  QTest::newRow("device file") << BadMedia::DeviceFile << notRegular;
  QTest::newRow("link to a device file") << BadMedia::LinkToDeviceFile << notRegular;
  // What a link names is what counts.
  QTest::newRow("link to a sound file") << BadMedia::LinkToSound << QString();
}

void BadMediaTest::refusedWithOneBox() {
  QFETCH(BadMedia, kind);
  QFETCH(QString, shown);
  if (kind == BadMedia::Unreadable && ::geteuid() == 0) {
    const ChildRun run = RunRowAsNobody();
    if (run.outcome == ChildRun::CannotRun)
      QSKIP(qPrintable("root reads any file, and as nobody: " + run.detail));
    QVERIFY2(run.outcome == ChildRun::Passed, qPrintable(run.detail));
    return;
  }
  QTemporaryDir dir;
  const QString path = MakeBadMedia(kind, dir, media_);
  QVERIFY2(!path.isEmpty(), "could not make the test file");
  if (kind == BadMedia::Unreadable)
    QVERIFY2(!QFile(path).open(QIODevice::ReadOnly), "this user can still read the file");
  std::optional<LateWriter> writer;
  if (kind == BadMedia::NamedPipe || kind == BadMedia::LinkToNamedPipe) writer.emplace(path);
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  form.MediaPlayer1->SetFileName(media_.Path(MediaKind::Wav));  // open before, closed by a refusal
  form.MediaPlayer1->Open();
  driver.TypeInNextDialog(path);
  form.Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 1);
  if (shown.isEmpty()) {
    QVERIFY(form.MediaPlayer1->DeviceID() != 0);
    QVERIFY(driver.Boxes().isEmpty());
  } else {
    QTRY_COMPARE(driver.BoxTexts(), QStringList{QString(shown).replace("<path>", path)});
    QTest::qWait(300);  // a late second error would show now
    QCOMPARE(driver.Boxes().size(), 1);
    QCOMPARE(driver.Boxes().first().Icon, QMessageBox::Critical);
    CheckNoMediaOpen(*form.MediaPlayer1);
    if (QTest::currentTestFailed()) return;
  }
  CheckWindowStillUsable(linked, driver, media_);
}

// Under load the backend may pass on only GStreamer's generic follow-up
// error; the player then asks GStreamer for the file's first error.
void BadMediaTest::genericErrorGivesWayToTheFirst() {
  QVERIFY(IsGenericMediaError("GStreamer encountered a general stream error."));
  QVERIFY(IsGenericMediaError("Internal data stream error."));
  QVERIFY(!IsGenericMediaError("The stream is of a different type than handled by this element."));
  QTemporaryDir dir;
  const QString cut = MakeBadMedia(BadMedia::WavCutInHeader, dir, media_);
  QVERIFY(!cut.isEmpty());
  QCOMPARE(FirstMediaError(QUrl::fromLocalFile(cut), TMediaPlayer::kOpenTimeoutMs),
           QString("The stream is of a different type than handled by this element."));
  QCOMPARE(FirstMediaError(QUrl::fromLocalFile(media_.Path(MediaKind::Wav)),
                           TMediaPlayer::kOpenTimeoutMs),
           QString());
}

void BadMediaTest::errorTextOfAFileRewrittenWhileItOpens_data() {
  const QByteArray wav = Contents(media_.Path(MediaKind::Wav));
  // Each refused by the first element that looks at it, so with the same
  // text whatever the load: without channels the generic one, random bytes
  // a specific one.
  const QByteArray generic = WithoutChannels(wav), specific = RandomBytes(20000);
  QTest::addColumn<QByteArray>("readFirst");
  QTest::addColumn<QByteArray>("readLater");
  QTest::addColumn<QStringList>("shown");  // any one of them
  const QStringList unknownType{"Could not determine type of stream."};
  QTest::newRow("generic at first") << generic << specific << unknownType;
  QTest::newRow("specific at first") << specific << generic << unknownType;
  // Which of GStreamer's two generic texts comes first depends on the load.
  QTest::newRow("generic at first, opening later")
      << generic << wav
      << QStringList{"GStreamer encountered a general stream error.", "Internal data stream error."};
}

// The backend's verdict comes from the file as it first read it; the file
// is then rewritten at once, as on a share someone writes to, so that a
// second look at it finds other contents. A generic text gives way to the
// second look's specific one, and stands where the second look finds no
// error; a specific text is shown as it came.
void BadMediaTest::errorTextOfAFileRewrittenWhileItOpens() {
  QFETCH(QByteArray, readFirst);
  QFETCH(QByteArray, readLater);
  QFETCH(QStringList, shown);
  QTemporaryDir dir;
  const QString path = dir.filePath("rewritten.wav");
  QVERIFY(!readFirst.isEmpty() && !readLater.isEmpty() && WriteFile(path, readFirst));
  bool rewritten = false;
  const auto rewrite = [&] {
    if (!std::exchange(rewritten, true)) QVERIFY(ReplaceFile(path, readLater));
  };
  const NewPlayers watch([&](QMediaPlayer& made) {
    connect(&made, &QMediaPlayer::errorOccurred, this, rewrite);
    connect(&made, &QMediaPlayer::mediaStatusChanged, this, [=](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::InvalidMedia) rewrite();
    });
  });
  ModalDriver driver;
  LinkedWindow linked;
  driver.TypeInNextDialog(path);
  linked.form->Button1->click();
  QVERIFY(rewritten);
  QTRY_COMPARE(driver.Boxes().size(), 1);
  QVERIFY2(shown.contains(driver.BoxTexts().first()), qPrintable(driver.BoxTexts().first()));
  QTest::qWait(300);  // a late second error would show now
  QCOMPARE(driver.Boxes().size(), 1);
  CheckNoMediaOpen(*linked.form->MediaPlayer1);
}

// A folder cannot be picked: the dialog opens it instead of returning it.
// Should its name reach the player all the same, the player refuses it.
void BadMediaTest::directoryOpensInTheDialog() {
  QTemporaryDir dir;
  const QString folder = dir.filePath("folder");
  QVERIFY(QDir().mkdir(folder));
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  driver.TypeInNextDialog(folder);
  driver.CancelNextDialog();  // the dialog is still up, now inside the folder
  form.Button1->click();
  QCOMPARE(driver.DialogsAnswered(), 2);
  QCOMPARE(driver.UnexpectedDialogs(), 0);
  QCOMPARE(QDir(form.OpenDialog1->directory()).canonicalPath(), QDir(folder).canonicalPath());
  QVERIFY(driver.Boxes().isEmpty());
  CheckNoMediaOpen(*form.MediaPlayer1);
  if (QTest::currentTestFailed()) return;

  form.MediaPlayer1->SetFileName(folder);
  ShowingErrors([&] { form.MediaPlayer1->Open(); });
  QTRY_COMPARE(driver.BoxTexts(), QStringList{QString("\"%1\" is a directory.").arg(folder)});
  CheckNoMediaOpen(*form.MediaPlayer1);
  if (QTest::currentTestFailed()) return;
  CheckWindowStillUsable(linked, driver, media_);
}

// The file dialog tells the types and icons of the files it lists by their
// names: opening one to look inside would hold the window for as long as
// the file does not answer (/proc/kmsg, read by root, answers only at the
// kernel's next message). Here the folder that holds such a file, one
// without a suffix that the dialog lists with its type, is typed in the
// dialog's name box, or is the working folder when the window starts.
void BadMediaTest::dialogOpensNoFile_data() {
  QTest::addColumn<bool>("workingFolder");
  QTest::newRow("folder typed in the name box") << false;
  QTest::newRow("working folder at start-up") << true;
}

void BadMediaTest::dialogOpensNoFile() {
  QFETCH(bool, workingFolder);
  QTemporaryDir dir;
  const QString notes = dir.filePath("notes");
  QVERIFY(WriteFile(notes, "a few words of plain text\n"));
  FileLease lease(notes);
  if (!lease.Held()) QSKIP("this file system grants no leases");
  // An open of the file is let go after a while, so that the test fails
  // instead of hanging.
  std::atomic<bool> opened{false}, finished{false};
  std::thread watch([&] {
    WaitUntil([&] { return finished || lease.WaitedOn(); }, 240);
    opened = lease.WaitedOn();
    std::this_thread::sleep_for(std::chrono::seconds(opened ? 1 : 0));
    lease.GiveUp();
  });
  const QString startFolder = QDir::currentPath();
  const auto cleanUp = qScopeGuard([&] {
    QDir::setCurrent(startFolder);
    finished = true;
    watch.join();
  });
  if (workingFolder) QVERIFY(QDir::setCurrent(dir.path()));
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  if (!workingFolder) {
    driver.TypeInNextDialog(dir.path() + "/", ModalDriver::Typing::KeyByKey);
    driver.CancelNextDialog();  // the dialog is still up, now inside the folder
    form.Button1->click();
    QVERIFY(driver.CompletionListSeen());
  }
  const auto* model = form.OpenDialog1->findChild<QFileSystemModel*>();
  QVERIFY(model != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!ListedType(*model, dir.path(), "notes").isEmpty(), 30000);
  QVERIFY2(!opened, "the dialog opened a file it lists");
}

// A file whose open takes its time, as on a network file system that is
// slow to answer or does not answer at all: here a write lease that this
// test holds makes every other open wait until the lease is given up. While
// the open waits, a reading that arrives is shown, under a busy cursor, and
// Open pressed again does nothing; the file opens once it answers, is
// refused once the open's bound has passed, and the open gives up, without
// a box, when the window is closed.
void BadMediaTest::slowOpenLeavesTheWindowLive_data() {
  QTest::addColumn<SlowFile>("file");
  QTest::addColumn<QString>("shown");  // <path> stands for the path; empty: no box
  QTest::addColumn<bool>("opens");
  QTest::addColumn<bool>("returnsUnanswered");  // the open returned while the file still waited
  QTest::newRow("answers once a reading is shown")
      << SlowFile::AnswersLater << QString() << true << false;
  QTest::newRow("does not answer within the bound")
      << SlowFile::NeverAnswers << "\"<path>\" does not answer." << false << true;
  QTest::newRow("window closed while it waits")
      << SlowFile::WindowClosed << QString() << false << true;
}

void BadMediaTest::slowOpenLeavesTheWindowLive() {
  QFETCH(SlowFile, file);
  QFETCH(QString, shown);
  QFETCH(bool, opens);
  QFETCH(bool, returnsUnanswered);
  // The kernel breaks a lease on its own after its lease-break time.
  const int holdSeconds = std::min(LeaseBreakSeconds() - 5, 25);
  if (file != SlowFile::AnswersLater && holdSeconds * 1000 < TMediaPlayer::kOpenTimeoutMs + 5000)
    QSKIP("the kernel breaks leases too soon to outlast the open's bound");
  QTemporaryDir dir;
  const QString path = dir.filePath("slow.wav");
  QVERIFY(WriteFile(path, Contents(media_.Path(MediaKind::Wav))));
  FileLease lease(path);
  if (!lease.Held()) QSKIP("this file system grants no leases");
  ModalDriver driver;
  LinkedWindow linked;
  TForm1& form = *linked.form;
  std::atomic<bool> held{true}, shownWhileHeld{false}, returned{false};
  std::optional<Qt::CursorShape> cursorWhileHeld;
  connect(form.Edit1, &QLineEdit::textChanged, form.Edit1, [&] {
    if (!held || shownWhileHeld) return;
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorWhileHeld = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
    form.Button1->click();
    shownWhileHeld = true;
  });
  // Once an open waits on the lease, the device sends a reading; once the
  // reading is shown, the lease is given up, or the window closed, or the
  // open left to its bound.
  std::thread device([&] {
    WaitUntil([&] { return lease.WaitedOn(); }, 10);
    linked.device.Send(SampleBytes(512));
    WaitUntil([&] { return shownWhileHeld.load(); }, 10);
    if (file == SlowFile::WindowClosed)
      QMetaObject::invokeMethod(&form, [&form] { form.close(); }, Qt::QueuedConnection);
    if (file != SlowFile::AnswersLater) WaitUntil([&] { return returned.load(); }, holdSeconds);
    held = false;
    lease.GiveUp();
  });
  driver.TypeInNextDialog(path);
  form.Button1->click();
  const bool returnedUnanswered = held;
  returned = true;
  device.join();
  QVERIFY(shownWhileHeld);
  QCOMPARE(cursorWhileHeld, std::optional(Qt::BusyCursor));
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  QCOMPARE(returnedUnanswered, returnsUnanswered);
  QTRY_COMPARE(form.Edit1->text(), QStringLiteral("2.50"));
  const QStringList boxes = shown.isEmpty() ? QStringList() : QStringList{shown.replace("<path>", path)};
  QCOMPARE(driver.BoxTexts(), boxes);
  QCOMPARE(form.MediaPlayer1->DeviceID() != 0, opens);
  QCOMPARE(driver.DialogsAnswered() + driver.UnexpectedDialogs(), 1);
  if (file == SlowFile::NeverAnswers) CheckWindowStillUsable(linked, driver, media_);
  if (file == SlowFile::WindowClosed) QVERIFY(!form.isVisible());
}

PELK_UI_TEST_MAIN(BadMediaTest)
#include "bad_media_test.moc"
