/*
 * Builds the mouse pad page's picture from 15 LED previews placed around the pad's edge by
 * LedCentre and four rings of eight marks. The preview source decides the page's object name, its
 * title text and whether a power indicator is added under the picture. The constructor sizes for
 * DPI and then reloads. SetPreviewColour and SetPreviewAlpha reach one flat index space through
 * Addressed: the base page's LED previews first, then the ring marks in ring order.
 */
#include "ui/pages/mousepad_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "lighting/light_tables.h"
#include "profiles/profile_document.h"
#include "ui/skin_buttons.h"
#include "ui/skin_panels.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// Width over height of the pad picture; heights are multiplied by it so that a preview looks
// square when the picture keeps this shape.
constexpr double kPadAspect = 1.6;
// A preview's side as a fraction of the picture's width.
constexpr double kLedSide = 0.055;

// Positions of the 15 LEDs along the pad's edge, clockwise from the top-left corner: six
// across the top, two down the right, five across the bottom, two up the left.
QPointF LedCentre(int led) {
    // Top edge: led 0 sits at x 0.12 and led 5 at 0.12 + 5 × 0.152 = 0.88.
    if (led < 6) {
        return {0.12 + led * 0.152, 0.0};
    }
    // Right edge: led 6 at y 0.36 and led 7 at 0.64.
    if (led < 8) {
        return {1.0, 0.36 + (led - 6) * 0.28};
    }
    // Bottom edge, right to left: led 8 at x 0.88 and led 12 at 0.88 − 4 × 0.19 = 0.12.
    if (led < 13) {
        return {0.88 - (led - 8) * 0.19, 1.0};
    }
    // Left edge, bottom to top: led 13 at y 0.64 and led 14 at 0.36, mirroring the right edge.
    return {0.0, 0.64 - (led - 13) * 0.28};
}

}  // namespace

CMousePadPage::CMousePadPage(CSkinWindow& window, IPeripheralPageHost& host, EPreviewSource source,
                             const SEffectNames& names, QWidget* parent)
    : CLitPage(window, host, source, kMousePadElement, BuiltInEffectCount(ELightKind::MousePad),
               names, parent) {
    setObjectName(source == EPreviewSource::PadObject ? QStringLiteral("mousepad_object_page")
                                                      : QStringLiteral("mousepad_page"));
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("page_title"));
    SetText(title, source == EPreviewSource::PadObject ? "hard_mp_device_name_text"
                                                       : "soft_mp_device_name_text");
    PictureColumn()->addWidget(title);

    auto* picture = new CPicturePanel(this, kPadAspect, 0.05);
    picture->setObjectName(QStringLiteral("mp_picture"));
    // Each rect is centred on its edge point, so for led 0 the rect starts at x 0.12 − 0.0275 =
    // 0.0925 and y −0.044, half of it beyond the top edge.
    for (int k = 0; k < kMousePadPreviewLeds; ++k) {
        CDeviceKeyButtonUI* led = NewLed(picture, QStringLiteral("mp_dkey_%1").arg(k));
        const QPointF c = LedCentre(k);
        picture->Place(led, QRectF(c.x() - kLedSide / 2, c.y() - kLedSide * kPadAspect / 2,
                                   kLedSide, kLedSide * kPadAspect));
        AddLed(led);
    }
    // The rings: kept dark (alpha 0) until a message colours them.
    for (int l = 0; l < kMousePadRings; ++l) {
        // The ring centres lie at x 0.2, 0.4, 0.6 and 0.8 on the pad's middle line.
        const QPointF centre(0.2 + l * 0.2, 0.5);
        for (int m = 0; m < kMousePadRingMarks; ++m) {
            CDeviceKeyButtonUI* mark =
                NewLed(picture, QStringLiteral("Talmomp_dkey_%1_%2").arg(l).arg(m));
            // The marks are spaced 45° apart. The radius is 0.06 across and 0.06 × 1.6 = 0.096
            // down, so each ring looks round.
            const double angle = m * 2 * M_PI / kMousePadRingMarks;
            const double side = kLedSide * 0.55;
            picture->Place(mark, QRectF(centre.x() + 0.06 * std::cos(angle) - side / 2,
                                        centre.y() + 0.06 * kPadAspect * std::sin(angle) -
                                            side * kPadAspect / 2,
                                        side, side * kPadAspect));
            mark->SetLight(0, 0, true);
            // The marks stay out of the base page's LED list, so LedCount excludes them and only
            // Addressed reaches them.
            m_ringMarks.push_back(mark);
        }
    }
    PictureColumn()->addWidget(picture, 1);
    if (source == EPreviewSource::PadObject) {
        m_power = new CMpDevicePowerUI(this);
        m_power->setObjectName(QStringLiteral("device_power_indicator"));
        m_power->LoadContent(window);
        m_power->SetKind(3);
        PictureColumn()->addWidget(m_power, 0, Qt::AlignLeft);
    }
    OnDpiChanged();
    Reload();
}

// With 15 LEDs and 4 × 8 marks this gives 47.
int CMousePadPage::AddressablePreviews() const {
    return LedCount() + int(m_ringMarks.size());
}

CDeviceKeyButtonUI* CMousePadPage::Addressed(int index) const {
    if (index < 0 || index >= AddressablePreviews()) {
        return nullptr;
    }
    // Index 15 maps to the first mark of ring 0, and index 46 maps to the last mark of ring 3.
    return index < LedCount() ? Led(index) : m_ringMarks[size_t(index - LedCount())];
}

bool CMousePadPage::SetPreviewColour(int index, QRgb colour) {
    CDeviceKeyButtonUI* preview = Addressed(index);
    if (preview == nullptr) {
        return false;
    }
    // Drops the colour's alpha byte and keeps the preview's current alpha, so a colour alone does
    // not light a dark ring mark.
    preview->SetLight(colour & 0xFFFFFFu, preview->LightAlpha(), true);
    return true;
}

bool CMousePadPage::SetPreviewAlpha(int index, int alpha) {
    CDeviceKeyButtonUI* preview = Addressed(index);
    if (preview == nullptr) {
        return false;
    }
    // The colour is kept; an alpha of 300, for example, is stored as 255.
    preview->SetLight(preview->LightColour(), std::clamp(alpha, 0, 255), true);
    return true;
}

}  // namespace orvex
