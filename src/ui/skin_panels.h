#pragma once
// The application's own containers and drawn controls: the power indicator, the device
// selector item, the ring progress, the key selection panel, the window host, the chart, the
// editable list row and the colour palette.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ui/skin_window.h"

class QAbstractButton;

namespace orvex {

// Sets a picture control's image description: kept in its "bkimage" property and, for a label,
// shown when the picture can be loaded (nothing otherwise).
void SetControlImage(QWidget* control, const QString& desc);
QString ControlImage(const QWidget* control);

// The controls that show a device's power; any of them may be missing.
struct SPowerControls {
    QWidget* layout = nullptr;
    QLabel* value = nullptr;
    QWidget* wirelessLogo = nullptr;
    QProgressBar* progress = nullptr;
    QWidget* status = nullptr;
    QWidget* phone = nullptr;
};

// The tip keys of the phone on a mouse pad: none, then the phone types 1 to 3.
inline constexpr std::array<const char*, 4> kPhoneTypeKeys = {
    "Phone_type_no_device", "Phone_type_iphone", "Phone_type_samsung", "Phone_type_other"};

// The display of the device's power bytes: charge (byte 0), charge state (byte 1) and, for a
// mouse pad (kind 3), the phone on the pad (byte 5). wireless decides the charging picture.
void ShowPowerInfo(CSkinWindow* window, const SPowerControls& controls, int kind,
                   std::span<const uint8_t> power, bool wireless);

class CMpDevicePowerUI : public QFrame {
    Q_OBJECT

  public:
    static constexpr char kLayout[] = "XML/CustomControlXML/MpDevicePower.ui";

    explicit CMpDevicePowerUI(QWidget* parent = nullptr);
    QString GetClass() const { return QStringLiteral("MpDevicePower"); }

    // Builds the content from kLayout inside the control (once); false when it cannot be built.
    bool LoadContent(CSkinWindow& window);
    void SetKind(int kind, int second = 0);
    int Kind() const { return m_kind; }
    void ShowPowerLayout(bool visible);
    // Up to 64 bytes of the device's power information.
    void Update(std::span<const uint8_t> power);
    void Activate();

  private:
    SPowerControls Controls() const;

    int m_kind = 2;
    int m_second = 0;
    bool m_loaded = false;
};

class CDeviceOptionUI : public QFrame, public IControlTimer {
    Q_OBJECT

  public:
    static constexpr int kFirstTimer = 1000;
    static constexpr int kLastTimer = 1005;

    explicit CDeviceOptionUI(QWidget* parent = nullptr);
    QString GetClass() const { return QStringLiteral("DeviceOption"); }

    // The picture prefix and tip key prefix of a device kind; empty for a mouse pad variant
    // that has none.
    static QString KindPrefix(int kind, int variant);

    void SetKind(int kind, int variant);
    int Kind() const { return m_kind; }
    int Variant() const { return m_variant; }
    void SetDisplayName(const QString& name);
    QString DisplayName() const { return m_name; }
    void SetGroup(const QString& group) { m_group = group; }
    QString Group() const { return m_group; }
    void BindPage(const QString& tabName, int index);
    void BindPowerPage(const QString& tabName, int index);
    QString PageName() const { return m_pageName; }
    int PageIndex() const { return m_pageIndex; }
    QString PowerPageName() const { return m_powerName; }
    int PowerPageIndex() const { return m_powerIndex; }

    void ShowSynchro(bool show);
    void MarkSynchro(bool marked);
    bool IsSynchroMarked() const;

    // The device object's handler of timers 1000 to 1005.
    void SetTimerHandler(std::function<void(int id)> handler) {
        m_timerHandler = std::move(handler);
    }
    void OnControlTimer(int id) override;
    void Activate();

  private:
    void ApplyPictures();

    int m_kind = 0;
    int m_variant = 0;
    QString m_prefix;
    QString m_name;
    QString m_group;
    QString m_pageName, m_powerName;
    int m_pageIndex = -1;
    int m_powerIndex = -1;
    std::function<void(int)> m_timerHandler;
};

class CCircleProgressUI : public QProgressBar {
    Q_OBJECT

  public:
    explicit CCircleProgressUI(QWidget* parent = nullptr);
    QString GetClass() const { return QStringLiteral("CircleProgress"); }
    bool SetAttribute(const QString& name, const QString& value);

    void SetBkColor(const QColor& colour);
    void SetForeColor(const QColor& colour);
    // Clockwise sweep of the foreground pie in degrees: value / (maximum - minimum) * 360,
    // kept within 0 to 360; 0 when the limits are equal.
    static double SweepDegrees(int value, int minimum, int maximum);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_bk{0x26, 0x2b, 0x35};
    QColor m_fore{0x2e, 0xc4, 0xa9};
    QColor m_inner{Qt::white};
};

class CDeviceKeyButtonUI;

class CSelectPanelUI : public QFrame {
    Q_OBJECT

  public:
    explicit CSelectPanelUI(QWidget* parent = nullptr);
    QString GetClass() const { return QStringLiteral("SelectPanel"); }

    bool IsDragging() const { return m_dragging; }
    // The normalised selection rectangle in the panel's coordinates.
    QRect Selection() const;
    std::vector<CDeviceKeyButtonUI*> SelectedKeys() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Marks what the band touches as selected, at the band's release; by default the key
    // buttons among the children. A panel that paints its keys itself marks its own.
    virtual void SelectUnder(const QRect& band);

  private:
    void Press(const QPoint& pos);
    bool Move(const QPoint& pos);
    bool Release();
    void WatchKeys();

    bool m_armed = false;
    bool m_dragging = false;
    QPoint m_start, m_end;
    QWidget* m_overlay = nullptr;  // owned through Qt parenting
};

// Keeps another window (or widget) on its own rectangle and visible with it.
class CWndUI : public QWidget {
    Q_OBJECT

  public:
    explicit CWndUI(QWidget* parent = nullptr);
    QString GetClass() const { return QStringLiteral("Wnd"); }
    void Attach(QWidget* hosted);
    QWidget* Hosted() const { return m_hosted; }

  protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void Sync();
    QPointer<QWidget> m_hosted;
};

class CChartViewUI : public QWidget {
    Q_OBJECT

  public:
    struct SItem {
        QString name;
        double value = 0;
    };

    explicit CChartViewUI(QWidget* parent = nullptr);
    bool SetAttribute(const QString& name, const QString& value);
    void SetItems(std::vector<SItem> items);
    bool IsPie() const { return m_pie; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void DrawPie(QPainter& painter);
    void DrawHistogram(QPainter& painter);

    std::vector<SItem> m_items;
    bool m_pie = true;
    bool m_showText = true;
    QString m_shadowImage, m_pillarImage;
    int m_shadowHeight = 0;
    int m_pillarWidth = 24;
};

class CComboEditContainerElementUI : public QFrame {
    Q_OBJECT

  public:
    static constexpr char kLayout[] = "XML/CustomControlXML/ComboEditElementItem.ui";

    explicit CComboEditContainerElementUI(QWidget* parent = nullptr);
    QString GetClass() const { return QStringLiteral("ComboEditContainerElement"); }
    bool LoadContent(CSkinWindow& window);
    QLabel* Text1() const { return m_text1; }
    QLabel* Text2() const { return m_text2; }
    QLineEdit* DelayEdit() const { return m_delay; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected);
    bool IsHot() const { return m_hot; }
    void Activate();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QPointer<QLabel> m_text1, m_text2;
    QPointer<QLineEdit> m_delay;
    bool m_selected = false;
    bool m_hot = false;
};

// The colour palette: hue across, saturation down, and a brightness bar on the right.
// A user change sends "colorchanged".
class CColorPaletteUI : public QWidget {
    Q_OBJECT

  public:
    explicit CColorPaletteUI(QWidget* parent = nullptr);
    void SetSelectColor(QRgb argb);
    QRgb GetSelectColor() const { return m_colour.rgba(); }
    // Picks the colour under a point of the control, as a click there does.
    void PickAt(const QPoint& pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QRect Field() const;
    QRect Bar() const;

    QColor m_colour{Qt::red};
    int m_hue = 0;
    int m_saturation = 255;
    int m_value = 255;
    bool m_inBar = false;
};

// The classes above and the buttons, as layouts name them, registered with the factory.
void RegisterCustomControls(class CControlFactory& factory);

}  // namespace orvex
