#pragma once
// Test support for the widget tests: a skin folder written by the test, a window that records its
// notifications, and event-loop pumping bounded by a deadline.

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "ui/skin_resources.h"
#include "ui/skin_window.h"

namespace orvex::test {

// The shipped skin with the application's control classes and the English texts, prepared once
// for the whole run as the application prepares it.
CSkinResources& ShippedSkin();

// A throw-away skin folder with the application's control classes registered.
class CTestSkin {
  public:
    CTestSkin();
    // Writes a file below the skin folder (folders are created).
    bool Write(const QString& entry, const QByteArray& content);
    CSkinResources& Resources() { return *m_resources; }

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<CSkinResources> m_resources;
};

// Records every notification it receives.
class CRecordingWindow : public CSkinWindow {
  public:
    using CSkinWindow::CSkinWindow;

    const std::vector<SNotify>& Received() const { return m_received; }
    std::vector<QString> ReceivedTypes() const;
    int Count(const QString& type) const;
    void Clear() { m_received.clear(); }

  protected:
    void Notify(const SNotify& msg) override { m_received.push_back(msg); }

  private:
    std::vector<SNotify> m_received;
};

// Runs the event loop until done() holds or a generous deadline passes; returns done().
bool PumpUntil(const std::function<bool()>& done);

// Runs the posted events once.
void PumpPosted();

// A .ui document with body as the content of its root QWidget "root".
QByteArray UiDocument(const QByteArray& body);

}  // namespace orvex::test
