/*
 * Chooses the logo's source by comparing MakerLogo with one fixed path.
 */
#include "MakerLogo.h"

#include "MakerData.h"
#include "MakerLogoPixels.h"

QPixmap MakerLogoPixmap() {
    if (MakerLogo == QLatin1String(":/images/logo.jpg"))
        return QPixmap::fromImage(EmbeddedMakerLogo());
    return QPixmap(MakerLogo);
}
