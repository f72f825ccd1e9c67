#pragma once
// The mouse pad pages: the pad on the main window's channel and the pad with a device object
// of its own. The pad's picture carries its 15 LED previews around the edge and four rings of
// eight marks that another window colours by message; the light sub-page edits the pad's
// light setting. The object's pad shows its own power indicator on the page; the main
// window's pad has the main window's power line.

#include <QRgb>

#include "ui/pages/lit_page.h"

namespace orvex {

class CMpDevicePowerUI;

inline constexpr int kMousePadPreviewLeds = 15;
inline constexpr int kMousePadRings = 4;
inline constexpr int kMousePadRingMarks = 8;

class CMousePadPage : public CLitPage {
    Q_OBJECT

  public:
    // `source` is EPreviewSource::MousePad or EPreviewSource::PadObject.
    CMousePadPage(CSkinWindow& window, IPeripheralPageHost& host, EPreviewSource source,
                  const SEffectNames& names, QWidget* parent = nullptr);

    // The pad object's power indicator; null on the main window's pad.
    CMpDevicePowerUI* PowerIndicator() const { return m_power; }

    // The colour and the alpha of a preview addressed by its index counted from the first
    // LED preview (the previews, then the ring marks ring by ring); false, changing nothing,
    // for an index outside them.
    bool SetPreviewColour(int index, QRgb colour);
    bool SetPreviewAlpha(int index, int alpha);
    int AddressablePreviews() const;

  private:
    CDeviceKeyButtonUI* Addressed(int index) const;

    std::vector<CDeviceKeyButtonUI*> m_ringMarks;  // owned through Qt parenting
    CMpDevicePowerUI* m_power = nullptr;
};

}  // namespace orvex
