// The program's icon (packaging/icons) for the title bar and task switcher of every window. Its
// pictures are pixels the build took from the icon's PNG files (tools/logo-pixels), like the logo:
// decoding a PNG would make Qt's image reader list and open the image format plugins at every
// start. A size is made into a pixmap only when the platform asks for it, so a platform that shows
// no icon (offscreen) pays nothing for it.
#pragma once

#include <QIcon>
#include <QImage>

QIcon ProgramIcon();

// The pictures the icon is made of, one per size, compiled in.
QImage EmbeddedProgramIcon48();
QImage EmbeddedProgramIcon128();
