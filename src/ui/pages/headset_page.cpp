/*
 * Builds the headset page on the CLitPage base: a title, the headset picture with its one LED
 * preview, and a presence line, all in the picture column. The base is given the headset preview
 * source, element and built-in effect count. This class adds only the presence text. It refreshes
 * that text after every reload, retranslation and show, since the host may see the headset come or
 * go at any time.
 */
#include "ui/pages/headset_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "lighting/light_tables.h"
#include "profiles/profile_document.h"
#include "ui/skin_buttons.h"
#include "ui/skin_window.h"

namespace orvex {

CHeadsetPage::CHeadsetPage(CSkinWindow& window, IPeripheralPageHost& host,
                           const SEffectNames& names, QWidget* parent)
    : CLitPage(window, host, EPreviewSource::Headset, kHeadsetElement,
               BuiltInEffectCount(ELightKind::Headset), names, parent) {
    setObjectName(QStringLiteral("headset_page"));
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("page_title"));
    SetText(title, "hd_device_name_text");
    PictureColumn()->addWidget(title);

    auto* picture = new CPicturePanel(this, 1.0, 0.04);
    picture->setObjectName(QStringLiteral("hd_picture"));
    picture->SetPicture(QStringLiteral("file='hd/headset.png'"));
    // The light sits on the left ear cup.
    CDeviceKeyButtonUI* led = NewLed(picture, QStringLiteral("talmoheadset_dkey_0"));
    picture->Place(led, QRectF(0.13, 0.55, 0.12, 0.16));
    AddLed(led);
    PictureColumn()->addWidget(picture, 1);

    m_presence = new QLabel(this);
    m_presence->setObjectName(QStringLiteral("hd_presence"));
    m_presence->setWordWrap(true);
    PictureColumn()->addWidget(m_presence);
    // Called only once every widget exists, because Reload ends in ShowPresence, which writes to
    // m_presence.
    OnDpiChanged();
    Reload();
}

void CHeadsetPage::Reload() {
    CLitPage::Reload();
    ShowPresence();
}

void CHeadsetPage::Retranslate() {
    CLitPage::Retranslate();
    ShowPresence();
}

void CHeadsetPage::showEvent(QShowEvent* event) {
    CLitPage::showEvent(event);
    ShowPresence();
}

void CHeadsetPage::ShowPresence() {
    // The host decides which of the two text keys is shown.
    m_presence->setText(Text(m_host.IsHeadsetPresent() ? "hd_present" : "hd_absent"));
}

}  // namespace orvex
