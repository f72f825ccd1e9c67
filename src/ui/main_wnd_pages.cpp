// The main window's mouse, mouse-pad, hub and headset pages and its power display.

#include <QLayout>

#include "platform/trace.h"
#include "ui/main_wnd.h"
#include "ui/pages/headset_page.h"
#include "ui/pages/hub_page.h"
#include "ui/pages/mouse_page.h"
#include "ui/pages/mousepad_page.h"
#include "ui/pages/power_display.h"

#include <QStackedWidget>

namespace orvex {

namespace {

// Rows of the page table (one page per model, in "talmo_device_switch" order).
constexpr int kMousePageRow = 0;
// Indices into m_pages. AttachPeripheralPages empties the placeholder page at each of these rows
// and puts its real page in it.
constexpr int kPadObjectPageRow = 2;
constexpr int kHeadsetPageRow = 3;
constexpr int kHubPageRow = 4;
constexpr int kMousePadPageRow = 5;

}  // namespace

// Hands back the page at pageRow, emptied for a real page. It returns null when the window is not
// loaded, when the row is outside m_pages, or when the page has no layout.
QWidget* CMainWnd::TakePagePlaceholder(int pageRow) {
    if (!m_loaded || pageRow < 0 || pageRow >= m_pages->count()) {
        return nullptr;
    }
    QWidget* page = m_pages->widget(pageRow);
    if (page->layout() == nullptr) {
        TraceF("MAIN_WND PAGE %d HAS NO LAYOUT", pageRow);
        return nullptr;
    }
    // The placeholder's own lines give way to the page.
    while (QLayoutItem* item = page->layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
        }
        // Deleting a layout item frees only the item. A widget it held survives, hidden, as a
        // child of the page.
        delete item;
    }
    page->layout()->setContentsMargins(0, 0, 0, 0);
    return page;
}

// Runs once. After a success it returns true at once, and before load it returns false. All five
// placeholders must be found before any page is made, so a missing one returns false with no page
// created.
bool CMainWnd::AttachPeripheralPages(IPeripheralPageHost& host, const SEffectNames& names) {
    if (m_mousePage != nullptr || !m_loaded) {
        return m_mousePage != nullptr;
    }
    QWidget* mouse = TakePagePlaceholder(kMousePageRow);
    QWidget* padObject = TakePagePlaceholder(kPadObjectPageRow);
    QWidget* headset = TakePagePlaceholder(kHeadsetPageRow);
    QWidget* hub = TakePagePlaceholder(kHubPageRow);
    QWidget* pad = TakePagePlaceholder(kMousePadPageRow);
    if (mouse == nullptr || padObject == nullptr || headset == nullptr || hub == nullptr ||
        pad == nullptr) {
        Trace("MAIN_WND PERIPHERAL PAGES MISSING");
        return false;
    }
    // Each page is parented to its placeholder and then added to that placeholder's emptied,
    // margin-free layout.
    m_mousePage = new CMousePage(*this, host, names, mouse);
    mouse->layout()->addWidget(m_mousePage);
    // The clicks open the device settings window as the click table gives them.
    connect(m_mousePage, &CMousePage::EditorRequested, this,
            [this](int button) { OpenDeviceSettings(MouseButtonRequest(button)); });
    connect(m_mousePage, &CMousePage::LedEditorRequested, this,
            [this](int led) { OpenDeviceSettings(PictureRequest(kSetMouse, {led})); });
    connect(m_mousePage, &CMousePage::ButtonsRequested, this,
            [this] { OpenDeviceSettings(SubPageRequest(kSetMouse, 0)); });
    connect(m_mousePage, &CMousePage::FactoryResetRequested, this, [this] {
        // FactoryResetRequested is emitted with 1 only when the user confirms.
        if (Confirm(QStringLiteral("message_text_12"))) {
            emit FactoryResetRequested(1);
        }
    });
    // The same class serves both pad rows; only the preview source differs.
    m_padObjectPage = new CMousePadPage(*this, host, EPreviewSource::PadObject, names, padObject);
    padObject->layout()->addWidget(m_padObjectPage);
    m_mousePadPage = new CMousePadPage(*this, host, EPreviewSource::MousePad, names, pad);
    pad->layout()->addWidget(m_mousePadPage);
    m_hubPage = new CHubPage(*this, host, names, hub);
    hub->layout()->addWidget(m_hubPage);
    connect(m_hubPage, &CHubPage::EditorRequested, this,
            [this](int led) { OpenDeviceSettings(PictureRequest(kSetHub, {led})); });
    m_headsetPage = new CHeadsetPage(*this, host, names, headset);
    headset->layout()->addWidget(m_headsetPage);
    return true;
}

// Makes the display once, and only after load; until then it returns null. The pad-object page's
// power indicator is passed only if that page already exists, so attaching the peripheral pages
// first gives the display its indicator.
CPowerDisplay* CMainWnd::AttachPowerDisplay(IPeripheralPageHost& host, ITimerHost& timers) {
    if (m_powerDisplay == nullptr && m_loaded) {
        m_powerDisplay = new CPowerDisplay(
            *this, host, timers,
            m_padObjectPage != nullptr ? m_padObjectPage->PowerIndicator() : nullptr, this);
    }
    return m_powerDisplay;
}

// Visits each page in a fixed order and skips those not yet made, so before attachment it does
// nothing.
void CMainWnd::ForEachPeripheralPage(const std::function<void(CLitPage&)>& action) {
    for (CLitPage* page : std::initializer_list<CLitPage*>{
             m_mousePage, m_mousePadPage, m_padObjectPage, m_hubPage, m_headsetPage}) {
        if (page != nullptr) {
            action(*page);
        }
    }
}

void CMainWnd::ReloadPeripheralPages() {
    ForEachPeripheralPage([](CLitPage& page) { page.Reload(); });
}

}  // namespace orvex
