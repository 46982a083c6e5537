#pragma once
// A symlink to the line's far end, such as /dev/COM15, that lasts as long as
// the simulator runs.

#include <QString>

class FarEndLink {
 public:
  FarEndLink() = default;
  ~FarEndLink();  // removes the link if it still points where it was made to
  FarEndLink(const FarEndLink&) = delete;
  FarEndLink& operator=(const FarEndLink&) = delete;

  // Makes `linkPath` point at `target`. A symlink left there by an earlier
  // run, pointing at nothing or already at `target`, is replaced; anything
  // else there (a file, a link to another terminal) is an error.
  bool Make(const QString& linkPath, const QString& target, QString* error);

 private:
  QString linkPath_;
  QString target_;
};
