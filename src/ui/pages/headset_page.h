#pragma once
// The headset page: the headset's picture with its light preview, whether the headset is
// there, and the light sub-page. The headset's audio controls come with the headset's own
// page work; nothing here pretends to them.

#include "ui/pages/lit_page.h"

class QLabel;

namespace orvex {

class CHeadsetPage : public CLitPage {
    Q_OBJECT

  public:
    CHeadsetPage(CSkinWindow& window, IPeripheralPageHost& host, const SEffectNames& names,
                 QWidget* parent = nullptr);
    void Reload() override;
    void Retranslate() override;

  protected:
    // The headset may have come or gone since the page was last shown.
    void showEvent(QShowEvent* event) override;

  private:
    void ShowPresence();
    QLabel* m_presence = nullptr;
};

}  // namespace orvex
