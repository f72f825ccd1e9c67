#pragma once
// Shared by the application tests: a device manager over a private data folder and a simulated
// bus, its selector either a plain recorder or the main window offscreen, and running the event
// loop until a condition holds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/device_manager.h"
#include "devices/selector_view.h"
#include "lighting/manual_light_clock.h"
#include "profiles/storage.h"
#include "profiles/storage_paths.h"
#include "support/sim_bus.h"
#include "ui/control_factory.h"
#include "ui/main_wnd.h"
#include "ui/skin_resources.h"

namespace orvex::test {

// Processes events until `done` holds; the deadline is a bound against hanging, not a timing
// expectation.
inline bool PumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Waits until the device sequences posted so far and the results they send back to the user
// interface thread have run (a result may post the next sequence).
inline void Settle(CDeviceManager& manager) {
    for (int round = 0; round < 4; ++round) {
        manager.WaitForApplies();
        QCoreApplication::processEvents();
    }
    manager.WaitForApplies();
}

// The manager is made in SetUp over a selector recorder, or over the main window for tests
// that look at the window (WithWindow; a failed layout fails the test there); both go before
// the bus and the data folder.
class CDeviceManagerFixture : public ::testing::Test {
  protected:
    CDeviceManagerFixture()
        : m_skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)),
          m_storage(CStoragePaths(m_data.path().toStdString(), ORVEX_DEFAULTS_SOURCE_DIR)) {
        RegisterOrvexControls(m_skin.Factory());
    }

    virtual bool WithWindow() const { return false; }

    void SetUp() override {
        if (WithWindow()) {
            m_window = std::make_unique<CMainWnd>(m_skin);
            ASSERT_TRUE(m_window->IsLoaded());
            m_view = m_window.get();
        }
        m_manager = std::make_unique<CDeviceManager>(*m_view, m_storage, m_bus.Backend(), nullptr);
    }
    void TearDown() override {
        m_manager.reset();
        m_window.reset();
    }

    QTemporaryDir m_data;
    CSkinResources m_skin;
    CStorage m_storage;
    CSimBus m_bus;
    CSelectorRecorder m_recorder;
    ISelectorView* m_view = &m_recorder;
    std::unique_ptr<CMainWnd> m_window;
    std::unique_ptr<CDeviceManager> m_manager;
};

// The same with the light threads on a clock that the test moves.
class CManualLightFixture : public CDeviceManagerFixture {
  protected:
    void SetUp() override {
        CDeviceManagerFixture::SetUp();
        m_manager->SetLightClock(m_clock);
        // A stream for each main-window kind and each device object (engines have no thread).
        m_lightThreads = 6 + m_manager->DeviceObjects().size();
    }

    CManualLightClock m_clock;
    size_t m_lightThreads = 0;
};

}  // namespace orvex::test
