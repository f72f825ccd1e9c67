/*
 * Builds the hub page on the CLitPage base: a title, and a hub picture carrying kHubPreviewLeds
 * LED previews. Each preview is covered by a flat, clickable button in the same cell. A click
 * emits EditorRequested with that LED's index, which the main window turns into a device-settings
 * request for the hub. Like the other lit pages, it ends by applying DPI sizes and reloading.
 */
#include "ui/pages/hub_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "lighting/light_tables.h"
#include "profiles/profile_document.h"
#include "ui/skin_buttons.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// The width-to-height ratio handed to the hub's CPicturePanel.
constexpr double kHubAspect = 2.4;

}  // namespace

CHubPage::CHubPage(CSkinWindow& window, IPeripheralPageHost& host, const SEffectNames& names,
                   QWidget* parent)
    : CLitPage(window, host, EPreviewSource::Hub, kHubElement, BuiltInEffectCount(ELightKind::Hub),
               names, parent) {
    setObjectName(QStringLiteral("hub_page"));
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("page_title"));
    SetText(title, "hub_device_name_text");
    PictureColumn()->addWidget(title);

    auto* picture = new CPicturePanel(this, kHubAspect, 0.05);
    picture->setObjectName(QStringLiteral("hub_picture"));
    // Two rows of six along the hub's face, the order the hub lights them.
    for (int n = 0; n < kHubPreviewLeds; ++n) {
        // Cells fill left to right in rows of six. For example, n = 7 gives column 1 and row 1, so
        // the cell starts at (0.21, 0.56) and is 0.12 by 0.26.
        const int column = n % 6;
        const int row = n / 6;
        const QRectF cell(0.06 + column * 0.15, 0.2 + row * 0.36, 0.12, 0.26);
        CDeviceKeyButtonUI* led = NewLed(picture, QStringLiteral("talmohub_key_%1").arg(n));
        // The preview lets mouse events through, so clicks reach the transparent button placed
        // over the same cell.
        led->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->Place(led, cell);
        AddLed(led);
        auto* button = new QPushButton(picture);
        button->setObjectName(QStringLiteral("DPI_TEST_BUTTON_%1").arg(n));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: "
                           "none; } QPushButton:hover { border: 2px solid "
                           "#2ec4a9; border-radius: 4px; }"));
        button->setToolTip(Text("hub_led_tip").arg(n + 1));
        picture->Place(button, cell);
        // n is captured by value, so each button reports its own LED index.
        connect(button, &QPushButton::clicked, this, [this, n] { emit EditorRequested(n); });
    }
    PictureColumn()->addWidget(picture, 1);
    OnDpiChanged();
    Reload();
}

}  // namespace orvex
