// The Fusion style draws every group box's frame from a small PNG among Qt's own resources, loaded
// through QPixmap at the first paint. Reading it makes Qt's image reader list and open the image
// format plugins first (some 1.5 ms and 0.2 MB at start). QPixmap looks a file up in the pixmap
// cache before it reads it, so the frame is put there beforehand, from pixels the build took from
// that very PNG (tools/logo-pixels): the style finds it and draws the same pixels without a decode.
#pragma once

#include <QImage>
#include <QString>

// The resource that Fusion draws group box frames from.
QString GroupBoxFrameResource();
// The key under which QPixmap caches a pixmap loaded from Path.
QString PixmapCacheKey(const QString& Path);
// The frame's pixels, compiled in.
QImage EmbeddedGroupBoxFrame();
// Puts the frame into the pixmap cache; call it once the application object exists.
void PreloadGroupBoxFrame();
