// The pixels that the build makes of pictures, against the pictures themselves: the maker's logo
// and the group box frame of the Fusion style.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>

#include "GroupBoxFrame.h"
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

// The Fusion style's group box frame, compiled in and put where QPixmap looks before it reads the
// file: the pixels must be those of Qt's own picture, and the key the one QPixmap uses, or the
// frame would be decoded after all.
TEST(GroupBoxFrame, CompiledPixelsAreTheStylesFrameUnderQPixmapsOwnKey) {
    const QImage picture = QImage(GroupBoxFrameResource()).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(EmbeddedGroupBoxFrame(), picture);

    QPixmapCache::clear();
    const QPixmap loaded(GroupBoxFrameResource());  // read, and cached under Qt's key
    ASSERT_FALSE(loaded.isNull());
    QPixmap cached;
    EXPECT_TRUE(QPixmapCache::find(PixmapCacheKey(GroupBoxFrameResource()), &cached));

    QPixmapCache::clear();
    PreloadGroupBoxFrame();
    ASSERT_TRUE(QPixmapCache::find(PixmapCacheKey(GroupBoxFrameResource()), &cached));
    EXPECT_EQ(cached.toImage(), loaded.toImage());
}
