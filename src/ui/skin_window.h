#pragma once
// Base of every skinned window: builds its content from a layout of the skin folder, finds
// controls by name, turns the stock signals of its controls into named notifications, runs
// per-control timers, keeps its texts in the current language and scales its fixed sizes with
// the window's display scale.

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/skin_dpi.h"
#include "ui/skin_resources.h"
#include "ui/timer_host.h"

class QLayout;

namespace orvex {

// One notification: what happened (a type name such as "click"), to which control, and two
// parameters whose meaning depends on the type.
struct SNotify {
    QString type;
    QPointer<QObject> sender;
    qint64 wParam = 0;
    qint64 lParam = 0;

    QString SenderName() const { return sender ? sender->objectName() : QString(); }
};

// Notification type names raised for the stock controls.
namespace notify {
inline constexpr char kClick[] = "click";                        // button clicked
inline constexpr char kSelectChanged[] = "selectchanged";        // checkable button; w = checked
inline constexpr char kValueChanged[] = "valuechanged";          // slider or spin box; w = value
inline constexpr char kMoveValueChanged[] = "movevaluechanged";  // slider dragged; w = value
inline constexpr char kTextChanged[] = "textchanged";            // edit text changed
inline constexpr char kKillFocus[] = "killfocus";    // edit finished (focus left, Return)
inline constexpr char kReturn[] = "return";          // Return pressed in a line edit
inline constexpr char kItemSelect[] = "itemselect";  // combo box; w = new, l = old index
inline constexpr char kTabSelect[] = "tabselect";    // tab or stacked page; w new, l old
inline constexpr char kWindowInit[] = "windowinit";  // once, after the first show
inline constexpr char kTimer[] = "timer";            // control timer; w = timer id
}  // namespace notify

// Dynamic properties that hold the language key of a control's texts.
inline constexpr char kTextKeyProperty[] = "textKey";
inline constexpr char kToolTipKeyProperty[] = "toolTipKey";

// A control that takes its own timers (set through its window's SetTimer) instead of having
// them reported as "timer" notifications.
class IControlTimer {
  public:
    virtual ~IControlTimer() = default;
    virtual void OnControlTimer(int id) = 0;
};

class CSkinWindow : public QWidget {
    Q_OBJECT

  public:
    // windowName names the window in traces ("MAIN" gives "MAIN_WND ...").
    CSkinWindow(const CSkinResources& skin, QString windowName, QWidget* parent = nullptr);
    ~CSkinWindow() override;

    // Builds the window's content from a skin layout (see CSkinResources::LayoutPath). The
    // window takes the layout's initial size. False when the layout cannot be built.
    bool LoadLayout(const QString& entry);

    // Builds a layout as a child of parent (not placed in any layout), attached to this window
    // like the main layout; null when it cannot be built.
    QWidget* LoadSubLayout(const QString& entry, QWidget* parent);

    // Connects a control created in code to the notifications, the language and the scale, as
    // if it had come from a layout. Attaching twice does nothing more.
    void AttachControl(QWidget* control);

    QWidget* Root() const { return m_root; }

    template <class T = QWidget>
    T* FindControl(const QString& name) const {
        return findChild<T*>(name);
    }

    // Delivers a notification to Notify.
    void SendNotify(QObject* sender, const QString& type, qint64 wParam = 0, qint64 lParam = 0);

    // Control timers: OnTimer(control, id) every periodMs until killed or the control is gone.
    bool SetTimer(QObject* control, int id, int periodMs);
    bool KillTimer(QObject* control, int id);
    bool IsTimerActive(QObject* control, int id) const;
    std::size_t ActiveTimerCount() const { return m_timers.ActiveCount(); }

    // Display scale in dots per inch; see AcceptDpi. Returns whether dpi was accepted. The
    // scale multiplies the fixed sizes, icon sizes and layout margins taken from the layouts,
    // the window's base size and the pixel lengths of the application's style sheet (the
    // window then carries a scaled copy of it).
    bool SetDpi(int dpi);
    int Dpi() const { return m_dpi; }
    int Scaled(int length) const { return ScaleToDpi(length, m_dpi); }

    // Sets a control's text: "%[key]" makes it follow the language, anything else is shown
    // as it is (and ends any key the control followed).
    void SetControlText(QWidget* control, const QString& textOrReference);
    // Makes the control's text the language text of key.
    void SetTextKey(QWidget* control, const QString& key);
    void SetToolTipKey(QWidget* control, const QString& key);

    // Re-reads every keyed text of the window from the language table (done on every change
    // of the table).
    void Retranslate();

    const CSkinResources& Skin() const { return m_skin; }
    const QString& WindowName() const { return m_windowName; }

    // Sends "windowinit" once, as the first show does: for a window that starts hidden (in
    // the tray) but must do its work from the start.
    void Initialise();

  signals:
    // After "windowinit" has been handled.
    void WindowInitialised();

  protected:
    // Every notification of the window's controls arrives here.
    virtual void Notify(const SNotify& msg);
    // A control timer fired; the default gives it to a control that takes its own timers
    // (IControlTimer) and otherwise sends "timer" with the id as wParam.
    virtual void OnTimer(QObject* control, int id);
    // After the language changed and the keyed texts were re-read: texts composed in code.
    virtual void OnLanguageChanged() {}
    // After the display scale changed: pictures drawn in code for the old scale.
    virtual void OnDpiChanged() {}
    // Layout classes this window builds itself (sub-layouts, window-specific controls); null
    // leaves the class to the control factory and the stock widgets.
    virtual QWidget* CreateControl(const QString& className, QWidget* parent, const QString& name);

    // Fixes the window size at base (96 dpi) scaled by the display scale.
    void SetBaseFixedSize(QSize base);

    void showEvent(QShowEvent* event) override;

  private:
    struct SScaledWidget {
        QPointer<QWidget> widget;
        QSize minimum;
        QSize maximum;
        QSize iconSize;  // buttons only
    };
    struct SScaledLayout {
        QPointer<QLayout> layout;
        QMargins margins;
        int spacing;
    };

    QWidget* Build(const QString& entry, QWidget* parent);
    bool AttachOne(QWidget* control);
    void ConnectStockSignals(QWidget* control);
    void RecordKeys(QWidget* control);
    void RecordScale(QWidget* control);
    void RecordLayout(QLayout* layout);
    void ApplyScale();
    void ApplyStyleScale();
    void TranslateControl(QWidget* control) const;

    const CSkinResources& m_skin;
    QString m_windowName;
    QWidget* m_root = nullptr;
    CTimerHost m_timers;
    int m_dpi = kDefaultDpi;
    QSize m_baseFixedSize;
    bool m_initSent = false;
    std::vector<SScaledWidget> m_scaledWidgets;
    std::vector<SScaledLayout> m_scaledLayouts;
};

// The skinned window a control lives in; null outside one.
CSkinWindow* SkinWindowOf(QWidget* control);

// Sends a notification from control to its window; nothing outside a skinned window.
void NotifyFrom(QWidget* control, const QString& type, qint64 wParam = 0, qint64 lParam = 0);

// control's length at 96 dpi scaled by its window's display scale.
int ScaledFor(const QWidget* control, int length);

}  // namespace orvex
