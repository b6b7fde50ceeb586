#pragma once

#include <QPixmap>

// The logo that MakerData.h names: from the pixels the build made of images/logo.jpg when the
// header names that picture, otherwise loaded from the resources.
QPixmap MakerLogoPixmap();
