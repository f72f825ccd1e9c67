// The gallery page builds on the shipped skin at every display scale, with every custom class.

#include <gtest/gtest.h>

#include "ui/control_factory.h"
#include "ui/gallery.h"
#include "ui/skin_buttons.h"
#include "ui/skin_panels.h"
#include "ui/ui_test_support.h"

namespace orvex::test {
namespace {

// Builds a new gallery window for each scale in a list that mixes accepted values with 0, 97 and
// -5. Each window must take the base size scaled by the scale actually used, hold the expected
// custom controls, and render to a non-empty image once shown.
TEST(Gallery, ShowsEveryControlAtEveryScaleIncludingInvalidOnes) {
    CSkinResources skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR));
    RegisterOrvexControls(skin.Factory());
    skin.Language().Load(skin.FilePath("lang/en.lang"));
    for (const int dpi : {48, 96, 144, 192, 0, 97, -5}) {
        SCOPED_TRACE(dpi);
        CGalleryWnd gallery(skin);
        gallery.SetDpi(dpi);
        // IsAcceptedDpi rejects 0, 97 and -5, and the gallery then falls back to 96, so those give
        // the 96 size.
        const int used = IsAcceptedDpi(dpi) ? dpi : 96;
        EXPECT_EQ(gallery.size(), QSize(ScaleToDpi(CGalleryWnd::kBaseSize.width(), used),
                                        ScaleToDpi(CGalleryWnd::kBaseSize.height(), used)));
        // Exact counts for these classes, and presence only for the rest.
        EXPECT_EQ(gallery.findChildren<CWPButton*>().size(), 5);
        EXPECT_EQ(gallery.findChildren<CDeviceKeyButtonUI*>().size(), 6);
        EXPECT_EQ(gallery.findChildren<CMpDevicePowerUI*>().size(), 4);
        EXPECT_EQ(gallery.findChildren<CCircleProgressUI*>().size(), 5);
        EXPECT_FALSE(gallery.findChildren<CDeviceOptionUI*>().isEmpty());
        EXPECT_FALSE(gallery.findChildren<CComboEditContainerElementUI*>().isEmpty());
        EXPECT_FALSE(gallery.findChildren<CChartViewUI*>().isEmpty());
        EXPECT_FALSE(gallery.findChildren<CHandImgSelectButtonUI*>().isEmpty());
        gallery.show();
        EXPECT_FALSE(gallery.grab().isNull());
    }
}

}  // namespace
}  // namespace orvex::test
