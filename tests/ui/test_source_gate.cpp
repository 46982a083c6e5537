// The gate below the media player: file URIs pick the gated source, and
// while a gate is shut setSource returns and nothing of the file is read;
// once the last gate opens the file loads with its streams and duration.
// The player control opens every file with its source held until
// setSource has returned.

#include "gst_source_gate.h"
#include "media_files.h"
#include "media_player.h"
#include "new_players.h"
#include "test_main.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QtTest>

#include <gst/gst.h>

#include <optional>

Q_DECLARE_METATYPE(MediaKind)

class SourceGateTest : public QObject {
  Q_OBJECT

 private slots:
  void fileUrisPickTheGatedSource();
  void shutGateHoldsTheFile_data();
  void shutGateHoldsTheFile();
  void openHoldsTheFileWhileSetSourceRuns_data();
  void openHoldsTheFileWhileSetSourceRuns();

 private:
  MediaFiles media_;
};

void SourceGateTest::fileUrisPickTheGatedSource() {
  QVERIFY(TGstSourceGate::Installed());
  const QByteArray uri = QUrl::fromLocalFile(media_.Path(MediaKind::Wav)).toEncoded();
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.constData(), nullptr, nullptr);
  QVERIFY(source != nullptr);
  const QString type = G_OBJECT_TYPE_NAME(source);
  gst_object_unref(source);
  QCOMPARE(type, QString(kGatedFileSourceType));
}

void SourceGateTest::shutGateHoldsTheFile_data() {
  QTest::addColumn<MediaKind>("kind");
  QTest::addColumn<bool>("video");
  QTest::newRow("WAV") << MediaKind::Wav << false;
  QTest::newRow("Ogg Vorbis") << MediaKind::OggVorbis << false;
  QTest::newRow("MP4 H.264") << MediaKind::Mp4H264 << true;
}

// Two gates shut at once: only the last to open lets the file go.
void SourceGateTest::shutGateHoldsTheFile() {
  QFETCH(MediaKind, kind);
  QFETCH(bool, video);
  const QString path = media_.Path(kind);
  QVERIFY(!path.isEmpty());
  QMediaPlayer player;
  QAudioOutput output;
  player.setAudioOutput(&output);
  std::optional<TGstSourceGate> outer(std::in_place);
  std::optional<TGstSourceGate> inner(std::in_place);
  player.setSource(QUrl::fromLocalFile(path));
  QCOMPARE(TGstSourceGate::HeldSources(), 1);
  inner.reset();
  QCOMPARE(TGstSourceGate::HeldSources(), 1);
  QTest::qWait(500);  // an ungated file loads in a tenth of that here
  QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadingMedia);
  QVERIFY(!player.hasAudio());
  QCOMPARE(player.duration(), qint64(0));

  outer.reset();
  QCOMPARE(TGstSourceGate::HeldSources(), 0);
  QTRY_COMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
  QVERIFY(player.hasAudio());
  QCOMPARE(player.hasVideo(), video);
  QVERIFY(qAbs(player.duration() - kGeneratedMediaMs) < 100);
}

void SourceGateTest::openHoldsTheFileWhileSetSourceRuns_data() {
  QTest::addColumn<MediaKind>("kind");
  QTest::newRow("WAV") << MediaKind::Wav;
  QTest::newRow("MP4 H.264") << MediaKind::Mp4H264;
}

// setSource announces the new source as its last step, after its backend
// has made the file source: the source is held then, and let go once the
// open is done.
void SourceGateTest::openHoldsTheFileWhileSetSourceRuns() {
  QFETCH(MediaKind, kind);
  const QString path = media_.Path(kind);
  QVERIFY(!path.isEmpty());
  QList<int> heldAtSourceChanged;
  const NewPlayers watch([&](QMediaPlayer& made) {
    connect(&made, &QMediaPlayer::sourceChanged, this,
            [&] { heldAtSourceChanged.append(TGstSourceGate::HeldSources()); });
  });
  TMediaPlayer player;
  player.SetFileName(path);
  player.Open();
  QCOMPARE(heldAtSourceChanged, QList<int>{1});
  QCOMPARE(TGstSourceGate::HeldSources(), 0);
  QVERIFY(player.DeviceID() != 0);
  QVERIFY(qAbs(player.Player()->duration() - kGeneratedMediaMs) < 100);
}

PELK_UI_TEST_MAIN(SourceGateTest)
#include "test_source_gate.moc"
