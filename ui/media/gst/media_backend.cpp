/*
 * Overwrites any QT_MEDIA_BACKEND value already in the process's environment.
 */
#include "media_backend.h"

#include <QByteArray>
#include <QtGlobal>

void ChooseMediaBackend() { qputenv("QT_MEDIA_BACKEND", QByteArray(kMediaBackend)); }
