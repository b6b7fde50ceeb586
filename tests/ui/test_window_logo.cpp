// The logo pixels that the build makes of images/logo.jpg, against the picture itself.
#include <QImage>
#include <QLabel>

#include "MakerData.h"
#include "MakerLogo.h"
#include "test_window_fixture.h"

TEST_F(WindowTest, LogoShowsThePictureOfTheResourcesPixelForPixel) {
    const QImage picture = QImage(MakerLogo).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(MakerLogoPixmap().toImage().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(Get<QLabel>("Image1")->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              picture);
}
