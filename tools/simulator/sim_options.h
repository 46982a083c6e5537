#pragma once
// The simulator's command line.

#include "waveform.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct SimOptions {
  bool fromStdin = false;  // values come one per line from standard input
  WaveSettings wave;       // otherwise this shape is streamed
  unsigned rate = 100;     // samples per second
  QString linkPath;        // a symlink to make to the far end, if any
  std::optional<std::uint64_t> strayByteAfter;  // samples before one stray byte, if any
};

// Reads the command line into `options`. Returns an exit code when the
// simulator should end at once: after --help, --help-all or --version (0), or
// after a bad option or value, which it reports on standard error (2).
std::optional<int> ParseOptions(const QStringList& arguments, SimOptions& options);
