/*
 * Fills Qt's pixmap cache with a compiled-in image under the key that QPixmap will compute for the
 * resource. The key has to match character for character, or the entry is never found.
 */
#include "GroupBoxFrame.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// As QPixmap writes numbers into its cache keys: each byte from the lowest, low digit first.
template <typename T>
QString CacheKeyHex(T Value) {
    static const char DIGITS[] = "0123456789abcdef";
    QString hex;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&Value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // On a little-endian machine the uint 0x1a becomes "a1000000".
        hex += QLatin1Char(DIGITS[bytes[i] & 0xf]);
        hex += QLatin1Char(DIGITS[bytes[i] >> 4]);
    }
    return hex;
}

constexpr uint PIXMAP_TYPE = 0;  // QPlatformPixmap::PixmapType

}  // namespace

QString GroupBoxFrameResource() {
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
}

QString PixmapCacheKey(const QString& Path) {
    const QFileInfo info(Path);
    // The casts fix the number of digits: 8 for the time, 16 for the size, 8 for the type.
    return QLatin1String("qt_pixmap") + info.absoluteFilePath() +
           CacheKeyHex(uint(info.lastModified().toSecsSinceEpoch())) +
           CacheKeyHex(quint64(info.size())) + CacheKeyHex(PIXMAP_TYPE);
}

void PreloadGroupBoxFrame() {
    const QString key = PixmapCacheKey(GroupBoxFrameResource());
    QPixmap cached;
    // An entry already cached is kept.
    if (!QPixmapCache::find(key, &cached))
        QPixmapCache::insert(key, QPixmap::fromImage(EmbeddedGroupBoxFrame()));
}
