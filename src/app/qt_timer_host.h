#pragma once
// ITimerHost on Qt timers: callbacks run on the thread that owns the host (the user interface
// thread); SetTimer and KillTimer from another thread are forwarded to it.

#include <QObject>
#include <chrono>
#include <map>

#include "devices/device_view.h"

class QTimer;

namespace orvex {

class CQtTimerHost : public QObject, public ITimerHost {
    Q_OBJECT

  public:
    explicit CQtTimerHost(QObject* parent = nullptr);
    ~CQtTimerHost() override;

    void SetTimer(int id, std::chrono::milliseconds period, Callback callback) override;
    void KillTimer(int id) override;
    // Only meaningful on the owning thread.
    bool IsActive(int id) const;

  private:
    struct STimer {
        QTimer* timer = nullptr;  // owned through Qt parenting
        Callback callback;
    };

    void SetTimerHere(int id, std::chrono::milliseconds period, Callback callback);
    void KillTimerHere(int id);
    void Fire(int id);

    std::map<int, STimer> m_timers;
};

}  // namespace orvex
