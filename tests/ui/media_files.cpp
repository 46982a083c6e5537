#include "media_files.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace {

QString FileNameFor(MediaKind kind) {
  switch (kind) {
    case MediaKind::Wav: return "tone.wav";
    case MediaKind::Mp3: return "tone.mp3";
    case MediaKind::OggVorbis: return "tone.ogg";
    case MediaKind::Flac: return "tone.flac";
    case MediaKind::Mp4H264: return "clip.mp4";
    case MediaKind::NotMedia: return "not-media.wav";
  }
  return {};
}

QStringList EncoderArguments(MediaKind kind) {
  const QString tone = "sine=frequency=440:duration=2";
  switch (kind) {
    case MediaKind::Wav: return {"-f", "lavfi", "-i", tone, "-c:a", "pcm_s16le"};
    case MediaKind::Mp3: return {"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame"};
    case MediaKind::OggVorbis: return {"-f", "lavfi", "-i", tone, "-c:a", "libvorbis"};
    case MediaKind::Flac: return {"-f", "lavfi", "-i", tone, "-c:a", "flac"};
    case MediaKind::Mp4H264:
      return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
              "-i", tone, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
    case MediaKind::NotMedia: break;
  }
  return {};
}

}  // namespace

QString MediaFiles::Path(MediaKind kind) {
  const QString path = dir_.filePath(FileNameFor(kind));
  if (QFile::exists(path)) return path;
  return Make(kind, path);
}

QString MediaFiles::Make(MediaKind kind, const QString& path) {
  if (kind == MediaKind::NotMedia) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("This is plain text, not a sound.\n");
    return path;
  }
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} +
                             EncoderArguments(kind) + QStringList{path});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
      ffmpeg.exitCode() != 0) {
    qWarning("ffmpeg failed for %s: %s", qPrintable(path), ffmpeg.readAllStandardError().constData());
    return {};
  }
  return path;
}
