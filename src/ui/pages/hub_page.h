#pragma once
// The hub page: the hub's 12 LED previews on its picture, each with a button over it
// ("DPI_TEST_BUTTON_" + n) that opens the device editor's lighting page for that LED, and the
// light sub-page.

#include "ui/pages/lit_page.h"

namespace orvex {

inline constexpr int kHubPreviewLeds = 12;

class CHubPage : public CLitPage {
    Q_OBJECT

  public:
    CHubPage(CSkinWindow& window, IPeripheralPageHost& host, const SEffectNames& names,
             QWidget* parent = nullptr);

  signals:
    // The device editor's lighting page for this LED.
    void EditorRequested(int led);
};

}  // namespace orvex
