#pragma once
// Timers per control, the way the windows use them: each control may run several timers, told
// apart by an integer id; a timer repeats until it is killed and dies with its control.

#include <QObject>
#include <functional>
#include <map>
#include <utility>

namespace orvex {

class CTimerHost : public QObject {
    Q_OBJECT

  public:
    using Callback = std::function<void(QObject* control, int id)>;

    explicit CTimerHost(Callback onTimer, QObject* parent = nullptr);

    // Starts (or restarts with the new period) timer id of control. Refused for a null control
    // or a negative period.
    bool SetTimer(QObject* control, int id, int periodMs);
    // Whether the timer was running.
    bool KillTimer(QObject* control, int id);
    void KillTimers(QObject* control);

    bool IsActive(QObject* control, int id) const;
    std::size_t ActiveCount() const { return m_byKey.size(); }

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    using Key = std::pair<QObject*, int>;

    void Forget(QObject* control);

    Callback m_onTimer;
    std::map<Key, int> m_byKey;   // (control, id) -> Qt timer id
    std::map<int, Key> m_byQtId;  // Qt timer id -> (control, id)
    std::map<QObject*, QMetaObject::Connection> m_watched;
};

}  // namespace orvex
