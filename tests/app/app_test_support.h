#pragma once
// Shared by the application tests: the main window offscreen with a device manager over a
// private data folder and a simulated bus, and running the event loop until a condition holds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/device_manager.h"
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

// The window and the manager are made in SetUp (a failed layout fails the test there) and
// go before the bus and the data folder.
class CDeviceManagerFixture : public ::testing::Test {
  protected:
    CDeviceManagerFixture()
        : m_skin(QStringLiteral(ORVEX_SKIN_SOURCE_DIR)),
          m_storage(CStoragePaths(m_data.path().toStdString(), ORVEX_DEFAULTS_SOURCE_DIR)) {
        RegisterOrvexControls(m_skin.Factory());
    }

    void SetUp() override {
        m_window = std::make_unique<CMainWnd>(m_skin);
        ASSERT_TRUE(m_window->IsLoaded());
        m_manager =
            std::make_unique<CDeviceManager>(*m_window, m_storage, m_bus.Backend(), nullptr);
    }
    void TearDown() override {
        m_manager.reset();
        m_window.reset();
    }

    QTemporaryDir m_data;
    CSkinResources m_skin;
    CStorage m_storage;
    CSimBus m_bus;
    std::unique_ptr<CMainWnd> m_window;
    std::unique_ptr<CDeviceManager> m_manager;
};

// The same with the light threads on a clock that the test moves.
class CManualLightFixture : public CDeviceManagerFixture {
  protected:
    void SetUp() override {
        CDeviceManagerFixture::SetUp();
        m_manager->SetLightClock(m_clock);
        // An engine and a stream for each main-window kind and each device object.
        m_lightThreads = 2 * (6 + m_manager->DeviceObjects().size());
    }

    CManualLightClock m_clock;
    size_t m_lightThreads = 0;
};

}  // namespace orvex::test
