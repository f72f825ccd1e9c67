/*
 * Implements the skin's custom controls and registers each with the control factory under two
 * names, so layouts built through the factory can create them. The device power, device option and
 * combo edit element controls fill themselves from a sub-layout through the window, then find
 * their parts by object name, so those names must match the layouts. Interactive controls report
 * clicks, selections and colour changes upward through NotifyFrom, with a string name and optional
 * numbers. The circle progress and chart view take settings from dynamic properties, which their
 * event handlers route to SetAttribute as the properties change.
 */
#include "ui/skin_panels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDynamicPropertyChangeEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "ui/control_factory.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"

namespace orvex {

namespace {

// Rounds the event's floating-point position to whole widget pixels; every hit test here uses it.
QPoint PosOf(const QMouseEvent* event) {
    return event->position().toPoint();
}

// Builds a sub-layout inside host, filling it.
bool LoadInto(CSkinWindow& window, QWidget* host, const char* layout) {
    QWidget* content = window.LoadSubLayout(QString::fromLatin1(layout), host);
    // Nothing is added to the host when the sub-layout cannot be built.
    if (content == nullptr) {
        return false;
    }
    // A host without a layout gets a vertical one with no margins or spacing, so the content fills
    // it edge to edge; an existing layout is reused and the content is appended to it.
    if (host->layout() == nullptr) {
        auto* frame = new QVBoxLayout(host);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->setSpacing(0);
    }
    host->layout()->addWidget(content);
    return true;
}

}  // namespace

void SetControlImage(QWidget* control, const QString& desc) {
    if (control == nullptr) {
        return;
    }
    // The description is stored on every control, not only labels, so that ControlImage can read
    // it back.
    control->setProperty("bkimage", desc);
    auto* label = qobject_cast<QLabel*>(control);
    if (label == nullptr) {
        return;
    }
    const std::optional<SImageDesc> parsed = ParseImageDesc(desc);
    // A description that does not parse, or names a file that fails to load, gives a null image,
    // and the label is cleared.
    const QImage image = parsed ? LoadSkinImage(SkinOf(control), parsed->file) : QImage();
    if (image.isNull()) {
        label->clear();
        return;
    }
    // A label that has no size yet shows the image at its own size; otherwise the image is fitted
    // inside the label, keeping its aspect ratio, e.g. a 200x100 image in a 50x50 label becomes
    // 50x25.
    const QSize box = label->size().isEmpty() ? image.size() : label->size();
    label->setPixmap(
        QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QString ControlImage(const QWidget* control) {
    return control != nullptr ? control->property("bkimage").toString() : QString();
}

void ShowPowerInfo(CSkinWindow* window, const SPowerControls& c, int kind,
                   std::span<const uint8_t> power, bool wireless) {
    // power[0] is read as the percentage and power[1] as a status code; shorter data changes
    // nothing.
    if (power.size() < 2) {
        return;
    }
    const int percent = power[0];
    // The bar is set to 100 minus the percentage, clamped to the bar's own range: 30 percent sets
    // 70 on a 0..100 bar.
    if (c.progress != nullptr) {
        // The bar is drawn inverted.
        c.progress->setValue(
            std::clamp(100 - percent, c.progress->minimum(), c.progress->maximum()));
    }
    if (c.value != nullptr) {
        // For example, a percentage of 42 shows as "42%".
        c.value->setText(QStringLiteral("%1%2").arg(percent).arg(QStringLiteral("%")));
    }
    const auto showBar = [&c](bool visible) {
        if (c.progress != nullptr) {
            c.progress->setVisible(visible);
        }
    };
    // Status 1 hides the bar only on a wireless link and picks the wireless image; any status
    // above 2 leaves bar visibility and the status image as they were.
    switch (power[1]) {
        case 0:
            showBar(true);
            SetControlImage(c.status, QStringLiteral("file='power/powered.png'"));
            break;
        case 1:
            showBar(!wireless);
            SetControlImage(c.status, wireless ? QStringLiteral("file='power/wuxian_powering.png'")
                                               : QStringLiteral("file='power/powering.png'"));
            break;
        case 2:
            showBar(true);
            SetControlImage(c.status, QStringLiteral("file='power/power.png'"));
            break;
        default:
            break;
    }
    // Only kind 3 shows the phone type. It comes from power[5]; a missing byte or a value outside
    // 1..3 falls back to entry 0 of kPhoneTypeKeys, and that entry is both the tooltip key and the
    // image file name.
    if (kind != 3 || c.phone == nullptr) {
        return;
    }
    const int phone = power.size() > 5 ? power[5] : 0;
    const QString name =
        QString::fromLatin1(kPhoneTypeKeys[phone >= 1 && phone <= 3 ? std::size_t(phone) : 0]);
    if (window != nullptr) {
        window->SetToolTipKey(c.phone, name);
    }
    SetControlImage(c.phone, QStringLiteral("file='power/%1.png'").arg(name));
}

// ---------------------------------------------------------------------------------------------
// CMpDevicePowerUI

CMpDevicePowerUI::CMpDevicePowerUI(QWidget* parent) : QFrame(parent) {}

bool CMpDevicePowerUI::LoadContent(CSkinWindow& window) {
    // The sub-layout is built at most once; a failed attempt leaves m_loaded false, so the next
    // call tries again.
    if (!m_loaded) {
        m_loaded = LoadInto(window, this, kLayout);
    }
    return m_loaded;
}

// Only stores the values; Update reads m_kind on its next call.
void CMpDevicePowerUI::SetKind(int kind, int second) {
    m_kind = kind;
    m_second = second;
}

// Looks each part up by object name on every call, so a part missing from the layout is null and
// callers check each one.
SPowerControls CMpDevicePowerUI::Controls() const {
    SPowerControls c;
    c.layout = findChild<QWidget*>(QStringLiteral("device_power_Layout"));
    c.value = findChild<QLabel*>(QStringLiteral("device_power_value"));
    c.wirelessLogo = findChild<QWidget*>(QStringLiteral("device_wuxian_logo"));
    c.progress = findChild<QProgressBar*>(QStringLiteral("device_Power_progress"));
    c.status = findChild<QWidget*>(QStringLiteral("device_power_status"));
    c.phone = findChild<QWidget*>(QStringLiteral("device_phone_type"));
    return c;
}

void CMpDevicePowerUI::ShowPowerLayout(bool visible) {
    if (QWidget* layout = Controls().layout) {
        layout->setVisible(visible);
    }
}

void CMpDevicePowerUI::Update(std::span<const uint8_t> power) {
    // Bytes beyond the first 64 are dropped before any index is read.
    if (power.size() > 64) {
        power = power.first(64);
    }
    const SPowerControls c = Controls();
    // A nonzero power[3] marks a wireless link. Without a fourth byte the link counts as wired,
    // and kind 2 leaves the wireless logo untouched.
    const bool wireless = power.size() > 3 && power[3] != 0;
    if (m_kind == 2 && c.wirelessLogo != nullptr && power.size() > 3) {
        c.wirelessLogo->setVisible(wireless);
    }
    ShowPowerInfo(SkinWindowOf(this), c, m_kind, power, wireless);
}

void CMpDevicePowerUI::Activate() {
    NotifyFrom(this, QString::fromLatin1(notify::kSelectChanged));
}

// ---------------------------------------------------------------------------------------------
// CDeviceOptionUI

CDeviceOptionUI::CDeviceOptionUI(QWidget* parent) : QFrame(parent) {}

// Maps a device kind to the prefix used in picture file names and tooltip keys; kind 3 with a
// variant other than 0 or 1 yields an empty prefix, which SetKind rejects.
QString CDeviceOptionUI::KindPrefix(int kind, int variant) {
    switch (kind) {
        case 1:
            return QStringLiteral("kb");
        case 2:
            return QStringLiteral("ms");
        case 3:
            if (variant == 0) {
                return QStringLiteral("hard_mp");
            }
            return variant == 1 ? QStringLiteral("soft_mp") : QString();
        case 4:
            return QStringLiteral("hd");
        case 5:
            return QStringLiteral("hub");
        default:
            return QStringLiteral("unknow");
    }
}

void CDeviceOptionUI::SetKind(int kind, int variant) {
    const QString prefix = KindPrefix(kind, variant);
    // A rejected kind and variant pair leaves the previous kind, prefix and pictures in place.
    if (prefix.isEmpty()) {
        return;
    }
    m_kind = kind;
    m_variant = variant;
    m_prefix = prefix;
    ApplyPictures();
    // The tooltip key is the prefix plus a fixed suffix, e.g. kind 1 gives "kb_device_name_text".
    if (auto* select = findChild<QAbstractButton*>(QStringLiteral("device_select"))) {
        if (CSkinWindow* window = SkinWindowOf(this)) {
            window->SetToolTipKey(select, prefix + QStringLiteral("_device_name_text"));
        }
    }
}

void CDeviceOptionUI::ApplyPictures() {
    auto* select = findChild<QAbstractButton*>(QStringLiteral("device_select"));
    // Nothing is set until SetKind has stored a non-empty prefix.
    if (select == nullptr || m_prefix.isEmpty()) {
        return;
    }
    // For example, prefix "ms" with the synchro button checked gives
    // common/device_ico/ms_device_synchro_normal.png for the normal and hot pictures.
    const QString base = QStringLiteral("common/device_ico/") + m_prefix;
    const bool synchro = IsSynchroMarked();
    const QString normal = base + (synchro ? QStringLiteral("_device_synchro_normal.png")
                                           : QStringLiteral("_device_normal.png"));
    const QString selected = base + (synchro ? QStringLiteral("_device_synchro_selected.png")
                                             : QStringLiteral("_device_selected.png"));
    // Kept as the option's pictures; the skin's style draws the option and the name lies over
    // it, so no icon is set on the button itself.
    select->setProperty("normalimage", normal);
    // Hover reuses the normal picture.
    select->setProperty("hotimage", normal);
    select->setProperty("selectedimage", selected);
}

void CDeviceOptionUI::SetDisplayName(const QString& name) {
    m_name = name;
    if (auto* label = findChild<QLabel*>(QStringLiteral("device_select_name"))) {
        // Plain text, so a device name containing markup is shown literally.
        label->setTextFormat(Qt::PlainText);
        label->setText(name);
    }
}

// Only records the tab name and page index for the option; nothing is shown or switched here.
void CDeviceOptionUI::BindPage(const QString& tabName, int index) {
    m_pageName = tabName;
    m_pageIndex = index;
}

void CDeviceOptionUI::BindPowerPage(const QString& tabName, int index) {
    m_powerName = tabName;
    m_powerIndex = index;
}

void CDeviceOptionUI::ShowSynchro(bool show) {
    if (auto* synchro = findChild<QAbstractButton*>(QStringLiteral("synchro_device_select"))) {
        synchro->setVisible(show);
    }
    // Pictures are applied again because they depend on the synchro button's checked state.
    ApplyPictures();
}

void CDeviceOptionUI::MarkSynchro(bool marked) {
    if (auto* synchro = findChild<QAbstractButton*>(QStringLiteral("synchro_device_select"))) {
        // The button is made checkable first, because setChecked has no effect on a button that is
        // not checkable.
        synchro->setCheckable(true);
        synchro->setChecked(marked);
    }
    ApplyPictures();
}

bool CDeviceOptionUI::IsSynchroMarked() const {
    const auto* synchro = findChild<QAbstractButton*>(QStringLiteral("synchro_device_select"));
    return synchro != nullptr && synchro->isChecked();
}

void CDeviceOptionUI::OnControlTimer(int id) {
    // An id outside kFirstTimer..kLastTimer, or a missing handler, is ignored.
    if (id >= kFirstTimer && id <= kLastTimer && m_timerHandler) {
        m_timerHandler(id);
    }
}

void CDeviceOptionUI::Activate() {
    NotifyFrom(this, QString::fromLatin1(notify::kSelectChanged));
}

// ---------------------------------------------------------------------------------------------
// CCircleProgressUI

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : QProgressBar(parent) {
    // Painting is custom, so the base bar's text is turned off.
    setTextVisible(false);
}

// Names match case-insensitively. A value that does not parse as a colour returns false and leaves
// the colour unchanged, the same as an unknown name.
bool CCircleProgressUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    const std::optional<QColor> colour = ParseColourAttribute(value);
    if (n == u"bkcolor" && colour) {
        SetBkColor(*colour);
    } else if (n == u"forecolor" && colour) {
        SetForeColor(*colour);
    } else if (n == u"innercolor" && colour) {
        m_inner = *colour;
        update();
    } else {
        return false;
    }
    return true;
}

bool CCircleProgressUI::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        // Every dynamic property change is passed to SetAttribute, so a layout property such as
        // bkcolor takes effect as soon as it is set; other properties are simply not matched.
        SetAttribute(QString::fromUtf8(name), property(name.constData()).toString());
    }
    return QProgressBar::event(event);
}

void CCircleProgressUI::SetBkColor(const QColor& colour) {
    m_bk = colour;
    update();
}

void CCircleProgressUI::SetForeColor(const QColor& colour) {
    m_fore = colour;
    update();
}

// Returns the arc in degrees, clamped to 0..360; an empty range gives 0 rather than dividing by
// zero. With a range of 0..100 and a value of 25, the arc is 90 degrees.
double CCircleProgressUI::SweepDegrees(int value, int minimum, int maximum) {
    const double range = double(maximum) - double(minimum);
    if (range == 0.0) {
        return 0.0;
    }
    return std::clamp(double(value) / range * 360.0, 0.0, 360.0);
}

void CCircleProgressUI::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF whole(0, 0, width(), height());
    // Background disc first, then the foreground pie, then the inner disc over the centre, which
    // leaves a ring.
    painter.setBrush(m_bk);
    painter.drawEllipse(whole);
    // The ring starts at the bottom (90 degrees clockwise from three o'clock) and runs
    // clockwise; Qt counts angles anticlockwise in sixteenths of a degree.
    const double sweep = SweepDegrees(value(), minimum(), maximum());
    if (sweep > 0.0) {
        painter.setBrush(m_fore);
        // The negative span sweeps clockwise, e.g. 90 degrees is drawn as -1440 sixteenths
        // starting from -1440.
        painter.drawPie(whole, -90 * 16, -int(std::lround(sweep * 16)));
    }
    // The ring is 10 units thick, scaled by ScaledFor; a widget too small for the inset gets no
    // inner disc and shows a full pie.
    const int inset = ScaledFor(this, 10);
    const QRectF inner = whole.adjusted(inset, inset, -inset, -inset);
    if (inner.width() > 0 && inner.height() > 0) {
        painter.setBrush(m_inner);
        painter.drawEllipse(inner);
    }
}

// ---------------------------------------------------------------------------------------------
// CSelectPanelUI

namespace {

// Draws the drag band on top of the panel; it lets the mouse pass through, so presses still reach
// the panel and the keys beneath.
class CSelectionOverlay : public QWidget {
  public:
    explicit CSelectionOverlay(CSelectPanelUI* panel) : QWidget(panel), m_panel(panel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // Draws nothing unless a drag is in progress.
        if (!m_panel->IsDragging()) {
            return;
        }
        QPainter painter(this);
        const QRect band = m_panel->Selection();
        painter.fillRect(band, QColor::fromRgba(0x460099FFu));
        QPen pen(QColor::fromRgba(0xFF0099FFu));
        pen.setWidth(2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel border is inset by one pixel so it stays inside the band's filled area.
        painter.drawRect(band.adjusted(1, 1, -1, -1));
    }

  private:
    CSelectPanelUI* m_panel;
};

}  // namespace

CSelectPanelUI::CSelectPanelUI(QWidget* parent) : QFrame(parent) {
    // The overlay starts hidden and is only sized and shown when a drag begins in Move.
    m_overlay = new CSelectionOverlay(this);
    m_overlay->hide();
}

QRect CSelectPanelUI::Selection() const {
    // The corners are ordered with min and max, so dragging up or left still yields a rectangle
    // with the start and end points at opposite corners.
    return RectLTRB(std::min(m_start.x(), m_end.x()), std::min(m_start.y(), m_end.y()),
                    std::max(m_start.x(), m_end.x()), std::max(m_start.y(), m_end.y()));
}

// Searches all descendant keys, not only direct children, in findChildren order.
std::vector<CDeviceKeyButtonUI*> CSelectPanelUI::SelectedKeys() const {
    std::vector<CDeviceKeyButtonUI*> keys;
    for (CDeviceKeyButtonUI* key : findChildren<CDeviceKeyButtonUI*>()) {
        if (key->IsSelected()) {
            keys.push_back(key);
        }
    }
    return keys;
}

void CSelectPanelUI::Press(const QPoint& pos) {
    // A disabled panel never arms, so Move and Release then do nothing.
    if (!isEnabled()) {
        return;
    }
    m_armed = true;
    // A press only arms the band; it becomes a drag on the first Move.
    m_dragging = false;
    m_start = pos;
    m_end = pos;
}

bool CSelectPanelUI::Move(const QPoint& pos) {
    if (!m_armed) {
        return false;
    }
    m_end = pos;
    // The first move after a press shows the overlay over the whole panel, raised above the keys;
    // later moves only repaint it.
    if (!m_dragging) {
        m_dragging = true;
        m_overlay->setGeometry(rect());
        m_overlay->raise();
        m_overlay->show();
    }
    m_overlay->update();
    return true;
}

bool CSelectPanelUI::Release() {
    // The panel is disarmed even after a click with no drag, so a later move without a new press
    // does nothing.
    const bool dragged = m_armed && m_dragging;
    m_armed = false;
    if (!dragged) {
        return false;
    }
    // Every key is set selected or deselected by whether it meets the band, so a drag replaces the
    // previous selection rather than adding to it.
    SelectUnder(Selection());
    m_dragging = false;
    m_overlay->hide();
    update();
    NotifyFrom(this, QStringLiteral("click_select_end"));
    return true;
}

void CSelectPanelUI::SelectUnder(const QRect& band) {
    for (CDeviceKeyButtonUI* key : findChildren<CDeviceKeyButtonUI*>()) {
        // The key's rectangle is mapped into panel coordinates, which the band also uses.
        const QRect keyRect(key->mapTo(this, QPoint(0, 0)), key->size());
        key->SetSelected(keyRect.intersects(band));
    }
}

void CSelectPanelUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Press(PosOf(event));
    }
}

void CSelectPanelUI::mouseMoveEvent(QMouseEvent* event) {
    // Moves without a press are ignored because Move returns early when the panel is not armed.
    Move(PosOf(event));
}

void CSelectPanelUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Release();
    }
}

bool CSelectPanelUI::eventFilter(QObject* watched, QEvent* event) {
    // A band may start on a key: the key keeps its click unless the press turns into a drag.
    auto* key = qobject_cast<CDeviceKeyButtonUI*>(watched);
    if (key == nullptr) {
        return QFrame::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The press is converted to panel coordinates and arms the band, but the event
                // still goes on to the key.
                Press(key->mapTo(this, PosOf(mouse)));
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = key->mapTo(this, PosOf(mouse));
            // Until the pointer has travelled the platform's drag distance, the move is left to
            // the key. With a distance of 10, a move 3 right and 4 down (Manhattan length 7) is
            // ignored.
            if (m_armed && !m_dragging &&
                (pos - m_start).manhattanLength() < QApplication::startDragDistance()) {
                break;
            }
            if (Move(pos)) {
                // Once dragging, the key's pressed look is cleared and the move is consumed, so
                // the key does not act on it.
                key->setDown(false);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // A release that ends a drag is consumed, so the key gets no click; a plain press
                // and release passes through to the key.
                if (Release()) {
                    key->setDown(false);
                    return true;
                }
            }
            break;
        }
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

// Removing before installing leaves each key with a single filter from this panel, since this runs
// on every polish and show.
void CSelectPanelUI::WatchKeys() {
    for (CDeviceKeyButtonUI* key : findChildren<CDeviceKeyButtonUI*>()) {
        key->removeEventFilter(this);
        key->installEventFilter(this);
    }
}

void CSelectPanelUI::childEvent(QChildEvent* event) {
    QFrame::childEvent(event);
    // Keys added after the panel is shown get the filter once they are polished.
    if (event->type() == QEvent::ChildPolished) {
        WatchKeys();
    }
}

void CSelectPanelUI::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    WatchKeys();
}

// ---------------------------------------------------------------------------------------------
// CWndUI

CWndUI::CWndUI(QWidget* parent) : QWidget(parent) {}

void CWndUI::Attach(QWidget* hosted) {
    m_hosted = hosted;
    Sync();
}

// Places the hosted widget over this one. A top-level window gets global coordinates; a child gets
// this widget's position translated through the common top-level window into its parent's
// coordinates. Otherwise the target stays at (0,0), at this widget's size.
void CWndUI::Sync() {
    if (!m_hosted) {
        return;
    }
    QRect target(QPoint(0, 0), size());
    if (m_hosted->isWindow()) {
        target.moveTopLeft(mapToGlobal(QPoint(0, 0)));
    } else if (QWidget* parent = m_hosted->parentWidget()) {
        target.moveTopLeft(mapTo(window(), QPoint(0, 0)));
        target.moveTopLeft(parent->mapFrom(window(), target.topLeft()));
    }
    m_hosted->setGeometry(target);
    // Visibility follows this widget, so showing or hiding the placeholder does the same to the
    // hosted widget.
    m_hosted->setVisible(isVisible());
}

// Move, resize and show all sync again, so the hosted widget keeps tracking this widget's
// geometry.
void CWndUI::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Sync();
}

void CWndUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Sync();
}

void CWndUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Sync();
}

void CWndUI::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_hosted) {
        m_hosted->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// CChartViewUI

CChartViewUI::CChartViewUI(QWidget* parent) : QWidget(parent) {}

// Attribute names match case-insensitively; a recognised name repaints and returns true.
bool CChartViewUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == u"view") {
        // The layouts spell the bar chart "histpgram".
        m_pie = value.compare(u"pie", Qt::CaseInsensitive) == 0;
    } else if (n == u"shadowimage") {
        m_shadowImage = value;
    } else if (n == u"shadowimageheight") {
        // A value that is not a number becomes 0, because toInt returns 0 on failure.
        m_shadowHeight = value.toInt();
    } else if (n == u"pillarimage") {
        m_pillarImage = value;
    } else if (n == u"pillarimagewidth") {
        // The pillar width is at least 1, even for a zero, negative or non-numeric value.
        m_pillarWidth = std::max(1, value.toInt());
    } else if (n == u"showtext") {
        // Only "true", in any case, turns text on; any other value turns it off.
        m_showText = value.compare(u"true", Qt::CaseInsensitive) == 0;
    } else if (n == u"showhtml" || n == u"font") {
        // Texts are always drawn plain, in the control's font.
    } else {
        return false;
    }
    update();
    return true;
}

bool CChartViewUI::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        SetAttribute(QString::fromUtf8(name), property(name.constData()).toString());
    }
    return QWidget::event(event);
}

void CChartViewUI::SetItems(std::vector<SItem> items) {
    m_items = std::move(items);
    update();
}

void CChartViewUI::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_pie) {
        DrawPie(painter);
    } else {
        DrawHistogram(painter);
    }
}

namespace {

// Colours repeat every six items, by index modulo the table size.
QColor ChartColour(size_t i) {
    static const QRgb kColours[] = {0x2ec4a9, 0x4a90e2, 0xf5a623, 0xd0021b, 0x9013fe, 0x7ed321};
    return QColor::fromRgb(kColours[i % std::size(kColours)]);
}

}  // namespace

void CChartViewUI::DrawPie(QPainter& painter) {
    // Negative values count as zero for both the total and each slice; empty or all-zero data
    // draws nothing.
    double total = 0;
    for (const SItem& item : m_items) {
        total += std::max(0.0, item.value);
    }
    if (total <= 0) {
        return;
    }
    const int side = std::min(width(), height());
    // The pie is the largest square centred in the widget.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // Slices start at the top (90 degrees) and run clockwise because each span is negative. Values
    // 1 and 3 give a 90-degree slice from 90 down to 0, then a 270-degree slice from 0.
    double start = 90.0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double span = std::max(0.0, m_items[i].value) / total * 360.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChartColour(i));
        painter.drawPie(box, int(std::lround(start * 16)), -int(std::lround(span * 16)));
        if (m_showText && span > 0) {
            // Each label sits at its slice's middle angle, side/3.2 from the centre; the sine is
            // negated because screen y grows downward.
            const double mid = (start - span / 2) * M_PI / 180.0;
            const QPointF centre =
                box.center() + QPointF(std::cos(mid) * side / 3.2, -std::sin(mid) * side / 3.2);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(centre - QPointF(40, 10), QSizeF(80, 20)), Qt::AlignCenter,
                             m_items[i].name);
        }
        start -= span;
    }
}

void CChartViewUI::DrawHistogram(QPainter& painter) {
    // The largest value scales every bar; if none is positive, nothing is drawn.
    double top = 0;
    for (const SItem& item : m_items) {
        top = std::max(top, item.value);
    }
    if (m_items.empty() || top <= 0) {
        return;
    }
    const int textHeight = m_showText ? fontMetrics().height() + 4 : 0;
    // Each item gets an equal, integer-divided share of the width, and the bar is the scaled
    // pillar width capped at slot - 4; a width of 300 with 3 items gives 100-pixel slots and a cap
    // of 96.
    const int slot = width() / int(m_items.size());
    const int barWidth = std::min(ScaledFor(this, m_pillarWidth), std::max(1, slot - 4));
    const int area = height() - textHeight;
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Bars rise from the top of the text row, and the largest reaches area - 4; with area 104,
        // a largest value of 10 and a value of 5, h is 50.
        const int h = int(std::lround(std::max(0.0, m_items[i].value) / top * (area - 4)));
        const QRect bar(int(i) * slot + (slot - barWidth) / 2, area - h, barWidth, h);
        // Falls back to a solid colour when the pillar image cannot be drawn.
        if (!DrawImageDesc(painter, bar, SkinOf(this), m_pillarImage)) {
            painter.fillRect(bar, ChartColour(i));
        }
        if (m_showText) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QRect(int(i) * slot, area, slot, textHeight), Qt::AlignCenter,
                             m_items[i].name);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// CComboEditContainerElementUI

CComboEditContainerElementUI::CComboEditContainerElementUI(QWidget* parent) : QFrame(parent) {
    // Strong focus lets a click or Tab give the element focus, so that Return can reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

bool CComboEditContainerElementUI::LoadContent(CSkinWindow& window) {
    // A found text1 label marks the content as loaded, so later calls return at once.
    if (m_text1) {
        return true;
    }
    if (!LoadInto(window, this, kLayout)) {
        return false;
    }
    m_text1 = findChild<QLabel*>(QStringLiteral("text1"));
    m_text2 = findChild<QLabel*>(QStringLiteral("text2"));
    m_delay = findChild<QLineEdit*>(QStringLiteral("delay_edit"));
    // Plain text, so item texts containing markup show literally; either label may be absent from
    // the layout.
    for (QLabel* label : {m_text1.data(), m_text2.data()}) {
        if (label != nullptr) {
            label->setTextFormat(Qt::PlainText);
        }
    }
    return true;
}

void CComboEditContainerElementUI::SetSelected(bool selected) {
    m_selected = selected;
    setProperty("selected", selected);
    // Unpolishing and polishing makes the style read the "selected" property again, so style-sheet
    // rules on it apply.
    style()->unpolish(this);
    style()->polish(this);
}

void CComboEditContainerElementUI::Activate() {
    NotifyFrom(this, QStringLiteral("itemactivate"));
}

void CComboEditContainerElementUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setFocus();
    // Ctrl-click toggles, while a plain click always selects; the notification carries 1 or 0 for
    // the new state.
    if (event->modifiers() & Qt::ControlModifier) {
        SetSelected(!m_selected);
    } else {
        SetSelected(true);
    }
    NotifyFrom(this, QString::fromLatin1(notify::kItemSelect), m_selected ? 1 : 0);
}

void CComboEditContainerElementUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        NotifyFrom(this, QStringLiteral("itemclick"));
    }
}

void CComboEditContainerElementUI::mouseDoubleClickEvent(QMouseEvent* /*event*/) {
    Activate();
}

void CComboEditContainerElementUI::keyPressEvent(QKeyEvent* event) {
    // Return and Enter send the activate notification and then a return notification; other keys
    // go to QFrame.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Activate();
        NotifyFrom(this, QString::fromLatin1(notify::kReturn));
        return;
    }
    QFrame::keyPressEvent(event);
}

void CComboEditContainerElementUI::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    // The hover flag only triggers a repaint here.
    m_hot = true;
    update();
}

void CComboEditContainerElementUI::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    m_hot = false;
    update();
}

void CComboEditContainerElementUI::contextMenuEvent(QContextMenuEvent* event) {
    // Notifies only under the default policy; the notification carries the global cursor position.
    if (contextMenuPolicy() == Qt::DefaultContextMenu) {
        NotifyFrom(this, QStringLiteral("menu"), event->globalPos().x(), event->globalPos().y());
    }
}

// ---------------------------------------------------------------------------------------------
// CColorPaletteUI

CColorPaletteUI::CColorPaletteUI(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 80);
}

// The hue and saturation field is everything left of the value bar and an 8-unit gap, and is never
// narrower than 1 pixel.
QRect CColorPaletteUI::Field() const {
    const int bar = ScaledFor(this, 16);
    const int gap = ScaledFor(this, 8);
    return QRect(0, 0, std::max(1, width() - bar - gap), height());
}

QRect CColorPaletteUI::Bar() const {
    const int bar = ScaledFor(this, 16);
    return QRect(width() - bar, 0, bar, height());
}

void CColorPaletteUI::SetSelectColor(QRgb argb) {
    m_colour = QColor::fromRgba(argb);
    // hsvHue is -1 for achromatic colours such as grey, so it is clamped to 0.
    m_hue = std::max(0, m_colour.hsvHue());
    m_saturation = m_colour.hsvSaturation();
    m_value = m_colour.value();
    update();
}

void CColorPaletteUI::PickAt(const QPoint& pos) {
    const QRect field = Field();
    const QRect bar = Bar();
    // A drag that started in the bar keeps adjusting the value even after the pointer leaves it; a
    // press in the gap between field and bar counts as the field.
    if (m_inBar || (bar.contains(pos) && !field.contains(pos))) {
        const int y = std::clamp(pos.y(), 0, std::max(0, bar.height() - 1));
        // The top of the bar is value 255 and the bottom 0; with a bar height of 101 and y of 50,
        // the value is 255 - 50*255/100 = 128.
        m_value = 255 - y * 255 / std::max(1, bar.height() - 1);
    } else {
        const int x = std::clamp(pos.x(), 0, std::max(0, field.width() - 1));
        const int y = std::clamp(pos.y(), 0, std::max(0, field.height() - 1));
        // Hue runs 0..359 from left to right and saturation 255..0 from top to bottom; with a
        // field width of 200, x of 100 gives hue 180.
        m_hue = std::min(359, x * 360 / std::max(1, field.width()));
        m_saturation = 255 - y * 255 / std::max(1, field.height() - 1);
    }
    // The previous colour's alpha is kept.
    m_colour = QColor::fromHsv(m_hue, m_saturation, m_value, m_colour.alpha());
    update();
    // The notification carries the new colour as an ARGB number.
    NotifyFrom(this, QStringLiteral("colorchanged"), qint64(m_colour.rgba()));
}

void CColorPaletteUI::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect field = Field();
    QLinearGradient hue(field.topLeft(), field.topRight());
    // Seven stops at hues 0, 60, ..., 300 and 359, so the gradient ends close to the hue it
    // started with.
    for (int i = 0; i <= 6; ++i) {
        hue.setColorAt(i / 6.0, QColor::fromHsv(std::min(359, i * 60), 255, 255));
    }
    painter.fillRect(field, hue);
    // A white overlay fades in toward the bottom, matching saturation falling to 0 on the bottom
    // row.
    QLinearGradient white(field.topLeft(), field.bottomLeft());
    white.setColorAt(0, QColor(255, 255, 255, 0));
    white.setColorAt(1, QColor(255, 255, 255, 255));
    painter.fillRect(field, white);
    QLinearGradient value(Bar().topLeft(), Bar().bottomLeft());
    // The bar runs from the current hue and saturation at full value down to black.
    value.setColorAt(0, QColor::fromHsv(m_hue, m_saturation, 255));
    value.setColorAt(1, Qt::black);
    painter.fillRect(Bar(), value);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    // The marker reverses PickAt's mapping, so it sits where the colour was picked.
    const QPoint marker(field.left() + m_hue * field.width() / 360,
                        field.top() + (255 - m_saturation) * (field.height() - 1) / 255);
    painter.drawEllipse(marker, 5, 5);
    const int y = (255 - m_value) * (Bar().height() - 1) / 255;
    painter.drawLine(Bar().left(), y, Bar().right(), y);
}

void CColorPaletteUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Where the press landed decides, for the whole drag, which part PickAt adjusts.
        m_inBar = Bar().contains(PosOf(event)) && !Field().contains(PosOf(event));
        PickAt(PosOf(event));
    }
}

void CColorPaletteUI::mouseMoveEvent(QMouseEvent* event) {
    // Only drags with the left button held pick a colour; buttons() reports the held buttons,
    // unlike button().
    if (event->buttons() & Qt::LeftButton) {
        PickAt(PosOf(event));
    }
}

// ---------------------------------------------------------------------------------------------

void RegisterCustomControls(CControlFactory& factory) {
    // Registers each creator under every listed name, so a layout may use either the class name or
    // the short form.
    const auto reg = [&factory](std::initializer_list<const char*> names, ControlCreateFn fn) {
        for (const char* name : names) {
            factory.RegistControl(QString::fromLatin1(name), fn);
        }
    };
    reg({"CWPButton", "WPButton"}, [](QWidget* p) { return new CWPButton(p); });
    reg({"CDeviceKeyButtonUI", "DeviceKeyButton"},
        [](QWidget* p) { return new CDeviceKeyButtonUI(p); });
    reg({"CHandImgButtonUI", "HandImgButton"}, [](QWidget* p) { return new CHandImgButtonUI(p); });
    reg({"CHandImgSelectButtonUI", "HandImgSelectButton"},
        [](QWidget* p) { return new CHandImgSelectButtonUI(p); });
    reg({"CRedioMacroButtonUI", "RedioMacroButton"},
        [](QWidget* p) { return new CRedioMacroButtonUI(p); });
    reg({"CMpDevicePowerUI", "MpDevicePower"}, [](QWidget* p) { return new CMpDevicePowerUI(p); });
    reg({"CDeviceOptionUI", "DeviceOption"}, [](QWidget* p) { return new CDeviceOptionUI(p); });
    reg({"CCircleProgressUI", "CircleProgress"},
        [](QWidget* p) { return new CCircleProgressUI(p); });
    reg({"CSelectPanelUI", "SelectPanel"}, [](QWidget* p) { return new CSelectPanelUI(p); });
    reg({"CWndUI", "Wnd"}, [](QWidget* p) { return new CWndUI(p); });
    reg({"CChartViewUI", "ChartView"}, [](QWidget* p) { return new CChartViewUI(p); });
    reg({"CComboEditContainerElementUI", "ComboEditContainerElement"},
        [](QWidget* p) { return new CComboEditContainerElementUI(p); });
    reg({"CColorPaletteUI", "ColorPalette"}, [](QWidget* p) { return new CColorPaletteUI(p); });
}

}  // namespace orvex
