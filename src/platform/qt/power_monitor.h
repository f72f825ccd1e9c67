#pragma once
// System suspend and resume, from logind's PrepareForSleep signal on the system bus. The
// application is awake at start; while it sleeps the main window ignores device and timer work.

#include <QDBusConnection>
#include <QObject>

namespace orvex {

class CPowerMonitor : public QObject {
    Q_OBJECT

  public:
    static constexpr char kLogindService[] = "org.freedesktop.login1";
    static constexpr char kLogindPath[] = "/org/freedesktop/login1";
    static constexpr char kLogindInterface[] = "org.freedesktop.login1.Manager";
    static constexpr char kPrepareForSleep[] = "PrepareForSleep";

    explicit CPowerMonitor(QObject* parent = nullptr);

    // Listens to PrepareForSleep from the owner of the logind name only. False (traced) without
    // a bus; the application then stays awake throughout.
    bool Start(const QDBusConnection& bus = QDBusConnection::systemBus());

    bool IsAwake() const { return m_awake; }

  public slots:
    // true: the system is about to sleep; false: it has woken up. A repeated state is ignored.
    void OnPrepareForSleep(bool sleeping);

  signals:
    void Suspending();
    void Resumed();

  private:
    bool m_awake = true;
};

}  // namespace orvex
