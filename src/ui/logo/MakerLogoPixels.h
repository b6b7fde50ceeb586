// The maker's logo, images/logo.jpg, turned into pixels by the build (tools/logo-pixels), so that
// no start of the window decodes a JPEG: that would map and run libjpeg, some 0.4 MB of resident
// memory for a 180 x 60 picture.
#pragma once

#include <QImage>

// The picture over pixels compiled into the program; valid as long as the program runs.
QImage EmbeddedMakerLogo();
