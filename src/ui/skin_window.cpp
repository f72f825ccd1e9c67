/*
 * Builds a window's content from skin layouts and attaches each created control once: its stock
 * signals become named notifications for Notify, its language keys are recorded and applied, and
 * its sizes, icon sizes and layout margins are stored as base values. SetDpi rescales those base
 * values and the style sheet, and each change of the language table re-reads the keyed texts.
 * Control timers go back to the control or arrive as "timer" notifications, and "windowinit" is
 * posted once.
 */
#include "ui/skin_window.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <array>

#include "platform/trace.h"
#include "ui/skin_loader.h"

namespace orvex {

namespace {

// Set on a control once it is attached, so a control met again gets no second set of connections
// or recorded base sizes.
constexpr char kAttachedProperty[] = "orvexAttached";

// Pairs a displayed text property with the dynamic property that holds its language key.
struct STextProperty {
    const char* property;
    const char* keyProperty;
};

// The texts of a control that may follow the language.
constexpr std::array<STextProperty, 5> kTextProperties = {{
    {"text", kTextKeyProperty},
    {"toolTip", kToolTipKeyProperty},
    {"placeholderText", "placeholderTextKey"},
    {"title", "titleKey"},
    {"windowTitle", "windowTitleKey"},
}};

}  // namespace

CSkinWindow::CSkinWindow(const CSkinResources& skin, QString windowName, QWidget* parent)
    : QWidget(parent),
      m_skin(skin),
      m_windowName(std::move(windowName)),
      m_timers([this](QObject* control, int id) { OnTimer(control, id); }) {
    // Retranslate runs first so that OnLanguageChanged overrides already see the keyed texts in
    // the new language.
    connect(&m_skin.Language(), &CLanguageTable::Changed, this, [this] {
        Retranslate();
        OnLanguageChanged();
    });
}

CSkinWindow::~CSkinWindow() {
    // The controls outlive this part of the window: an edit that loses the focus while it is
    // destroyed would otherwise notify a window that is already gone.
    for (QWidget* control : findChildren<QWidget*>()) {
        control->disconnect(this);
    }
}

// Lets CreateControl build the classes this window knows before the factory does, then attaches
// every widget the loader made; on failure it traces the window name, entry and loader error.
QWidget* CSkinWindow::Build(const QString& entry, QWidget* parent) {
    CSkinLoader loader(m_skin.Factory(),
                       [this](const QString& className, QWidget* p, const QString& name) {
                           return CreateControl(className, p, name);
                       });
    QWidget* root = loader.LoadFile(m_skin.LayoutPath(entry), m_skin.SkinDir(), parent);
    if (root == nullptr) {
        Trace((m_windowName + QStringLiteral("_WND LAYOUT ERROR ") + entry + QStringLiteral(": ") +
               loader.LastError())
                  .toStdString());
        return nullptr;
    }
    // The loader's list holds guarded pointers; any that has become null is skipped.
    for (const QPointer<QWidget>& created : loader.CreatedWidgets()) {
        if (created) {
            AttachOne(created);
        }
    }
    // Recorded sizes are already right at the default scale; otherwise the new controls, and again
    // all earlier ones, are resized for the current scale.
    if (m_dpi != kDefaultDpi) {
        ApplyScale();
    }
    return root;
}

bool CSkinWindow::LoadLayout(const QString& entry) {
    if (m_root != nullptr) {
        return false;
    }
    QWidget* root = Build(entry, this);
    if (root == nullptr) {
        return false;
    }
    // The layout's own size is read before the root goes into the frame layout.
    const QSize initial = root->size();
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(root);
    m_root = root;
    // The window starts at the layout's size, grown where needed to the root's minimum: 400x300
    // with a minimum of 500x200 gives 500x300.
    resize(initial.expandedTo(root->minimumSize()));
    return true;
}

QWidget* CSkinWindow::LoadSubLayout(const QString& entry, QWidget* parent) {
    return Build(entry, parent);
}

void CSkinWindow::AttachControl(QWidget* control) {
    // Only a newly attached control triggers rescaling, and only away from the default scale.
    if (AttachOne(control) && m_dpi != kDefaultDpi) {
        ApplyScale();
    }
}

bool CSkinWindow::AttachOne(QWidget* control) {
    if (control == nullptr || control->property(kAttachedProperty).toBool()) {
        return false;
    }
    control->setProperty(kAttachedProperty, true);
    ConnectStockSignals(control);
    RecordKeys(control);
    RecordScale(control);
    TranslateControl(control);
    return true;
}

// Only the first matching class is connected; each branch returns, so a widget is never wired as
// two kinds.
void CSkinWindow::ConnectStockSignals(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button] { SendNotify(button, notify::kClick); });
        connect(button, &QAbstractButton::toggled, this, [this, button](bool on) {
            SendNotify(button, notify::kSelectChanged, on ? 1 : 0);
        });
        return;
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        // A drag reports its steps as "movevaluechanged" and its end as one "valuechanged".
        connect(slider, &QAbstractSlider::valueChanged, this, [this, slider](int value) {
            // While the user drags, valueChanged is left to sliderMoved and sliderReleased, so one
            // drag yields one "valuechanged" instead of one per step.
            if (!slider->isSliderDown()) {
                SendNotify(slider, notify::kValueChanged, value);
            }
        });
        connect(slider, &QAbstractSlider::sliderMoved, this, [this, slider](int value) {
            SendNotify(slider, notify::kMoveValueChanged, value);
        });
        connect(slider, &QAbstractSlider::sliderReleased, this, [this, slider] {
            // Without tracking the value changes only now and valueChanged reports it.
            if (slider->hasTracking()) {
                SendNotify(slider, notify::kValueChanged, slider->value());
            }
        });
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit] { SendNotify(edit, notify::kTextChanged); });
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit] { SendNotify(edit, notify::kKillFocus); });
        connect(edit, &QLineEdit::returnPressed, this,
                [this, edit] { SendNotify(edit, notify::kReturn); });
        return;
    }
    if (auto* text = qobject_cast<QTextEdit*>(control)) {
        connect(text, &QTextEdit::textChanged, this,
                [this, text] { SendNotify(text, notify::kTextChanged); });
        return;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        connect(plain, &QPlainTextEdit::textChanged, this,
                [this, plain] { SendNotify(plain, notify::kTextChanged); });
        return;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        connect(spin, &QSpinBox::valueChanged, this,
                [this, spin](int value) { SendNotify(spin, notify::kValueChanged, value); });
        connect(spin, &QSpinBox::editingFinished, this,
                [this, spin] { SendNotify(spin, notify::kKillFocus); });
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, combo, previous = combo->currentIndex()](int index) mutable {
                    const int old = previous;
                    previous = index;
                    SendNotify(combo, notify::kItemSelect, index, old);
                });
        return;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
        connect(tabs, &QTabWidget::currentChanged, this,
                [this, tabs, previous = tabs->currentIndex()](int index) mutable {
                    const int old = previous;
                    previous = index;
                    SendNotify(tabs, notify::kTabSelect, index, old);
                });
        return;
    }
    if (auto* stack = qobject_cast<QStackedWidget*>(control)) {
        connect(stack, &QStackedWidget::currentChanged, this,
                [this, stack, previous = stack->currentIndex()](int index) mutable {
                    const int old = previous;
                    previous = index;
                    SendNotify(stack, notify::kTabSelect, index, old);
                });
    }
}

// A key already set, by the layout or SetTextKey, is kept; otherwise a string property written as
// a language reference records its key in the matching key property.
void CSkinWindow::RecordKeys(QWidget* control) {
    for (const STextProperty& text : kTextProperties) {
        if (!control->property(text.keyProperty).toString().isEmpty()) {
            continue;
        }
        const QVariant value = control->property(text.property);
        // Controls that lack the property give an invalid variant and are skipped, as are
        // properties that are not strings.
        if (value.typeId() != QMetaType::QString) {
            continue;
        }
        if (const std::optional<QString> key = CLanguageTable::ParseReference(value.toString())) {
            control->setProperty(text.keyProperty, *key);
        }
    }
}

// Records a layout's margins and spacing, then those of each nested layout, since child layouts
// carry their own margins.
void CSkinWindow::RecordLayout(QLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    m_scaledLayouts.push_back({layout, layout->contentsMargins(), layout->spacing()});
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayoutItem* item = layout->itemAt(i); item != nullptr && item->layout() != nullptr) {
            RecordLayout(item->layout());
        }
    }
}

// Whatever sizes the control has when attached become its base: ApplyScale always scales from
// these, never from already scaled values, so repeated SetDpi calls do not compound.
void CSkinWindow::RecordScale(QWidget* control) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    m_scaledWidgets.push_back({control, control->minimumSize(), control->maximumSize(),
                               button != nullptr ? button->iconSize() : QSize()});
    RecordLayout(control->layout());
}

void CSkinWindow::ApplyScale() {
    // QWIDGETSIZE_MAX means no limit and stays unscaled; other lengths are scaled and capped
    // there, so a large maximum cannot exceed what Qt accepts.
    const auto scaleLimit = [this](int length) {
        return length >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                         : std::min(Scaled(length), int(QWIDGETSIZE_MAX));
    };
    // Controls destroyed since they were attached are dropped before use.
    std::erase_if(m_scaledWidgets, [](const SScaledWidget& s) { return s.widget.isNull(); });
    for (const SScaledWidget& s : m_scaledWidgets) {
        const QSize minimum(scaleLimit(s.minimum.width()), scaleLimit(s.minimum.height()));
        const QSize maximum(scaleLimit(s.maximum.width()), scaleLimit(s.maximum.height()));
        s.widget->setMinimumSize(minimum);
        s.widget->setMaximumSize(maximum);
        if (s.iconSize.isValid()) {
            if (auto* button = qobject_cast<QAbstractButton*>(s.widget)) {
                button->setIconSize(QSize(Scaled(s.iconSize.width()), Scaled(s.iconSize.height())));
            }
        }
    }
    std::erase_if(m_scaledLayouts, [](const SScaledLayout& s) { return s.layout.isNull(); });
    for (const SScaledLayout& s : m_scaledLayouts) {
        s.layout->setContentsMargins(Scaled(s.margins.left()), Scaled(s.margins.top()),
                                     Scaled(s.margins.right()), Scaled(s.margins.bottom()));
        // A negative spacing means the layout takes the style's spacing, which is left alone.
        if (s.spacing >= 0) {
            s.layout->setSpacing(Scaled(s.spacing));
        }
    }
    // Only a window that called SetBaseFixedSize has a valid base to rescale.
    if (m_baseFixedSize.isValid()) {
        setFixedSize(Scaled(m_baseFixedSize.width()), Scaled(m_baseFixedSize.height()));
    }
}

void CSkinWindow::ApplyStyleScale() {
    const QString sheet = qApp->styleSheet();
    // At the default scale, or without an application sheet, the window's own sheet is cleared so
    // the application's applies unchanged; otherwise the window carries a scaled copy.
    setStyleSheet(m_dpi == kDefaultDpi || sheet.isEmpty() ? QString()
                                                          : ScaleStyleSheet(sheet, m_dpi));
}

bool CSkinWindow::SetDpi(int dpi) {
    // AcceptDpi may replace an unusable value; the window scales with what it returns, and the
    // result tells whether the requested dpi stood.
    m_dpi = AcceptDpi(dpi, m_windowName);
    ApplyScale();
    ApplyStyleScale();
    // The hook runs last, once sizes and the style sheet already match the new scale.
    OnDpiChanged();
    return m_dpi == dpi;
}

void CSkinWindow::SetBaseFixedSize(QSize base) {
    m_baseFixedSize = base;
    setFixedSize(Scaled(base.width()), Scaled(base.height()));
}

void CSkinWindow::SendNotify(QObject* sender, const QString& type, qint64 wParam, qint64 lParam) {
    Notify(SNotify{type, sender, wParam, lParam});
}

void CSkinWindow::Notify(const SNotify& /*msg*/) {}

bool CSkinWindow::SetTimer(QObject* control, int id, int periodMs) {
    return m_timers.SetTimer(control, id, periodMs);
}

bool CSkinWindow::KillTimer(QObject* control, int id) {
    return m_timers.KillTimer(control, id);
}

bool CSkinWindow::IsTimerActive(QObject* control, int id) const {
    return m_timers.IsActive(control, id);
}

// Controls implementing IControlTimer handle their own timers, so the window gets no "timer"
// notification for them.
void CSkinWindow::OnTimer(QObject* control, int id) {
    if (auto* target = dynamic_cast<IControlTimer*>(control)) {
        target->OnControlTimer(id);
        return;
    }
    SendNotify(control, notify::kTimer, id);
}

// Walks up the parents from the control itself and returns the nearest skinned window, so a
// control inside a nested skinned window reaches the inner one.
CSkinWindow* SkinWindowOf(QWidget* control) {
    for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        if (auto* window = qobject_cast<CSkinWindow*>(w)) {
            return window;
        }
    }
    return nullptr;
}

void NotifyFrom(QWidget* control, const QString& type, qint64 wParam, qint64 lParam) {
    if (CSkinWindow* window = SkinWindowOf(control)) {
        window->SendNotify(control, type, wParam, lParam);
    }
}

int ScaledFor(const QWidget* control, int length) {
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        if (const auto* window = qobject_cast<const CSkinWindow*>(w)) {
            return window->Scaled(length);
        }
    }
    return length;
}

QWidget* CSkinWindow::CreateControl(const QString& /*className*/, QWidget* /*parent*/,
                                    const QString& /*name*/) {
    return nullptr;
}

// Only texts with a recorded key are touched; literal texts stay as they are.
void CSkinWindow::TranslateControl(QWidget* control) const {
    for (const STextProperty& text : kTextProperties) {
        const QString key = control->property(text.keyProperty).toString();
        if (!key.isEmpty()) {
            control->setProperty(text.property, m_skin.Language().Text(key));
        }
    }
}

void CSkinWindow::Retranslate() {
    // The window itself may carry keyed texts, such as windowTitle, and findChildren does not
    // include it.
    TranslateControl(this);
    for (QWidget* control : findChildren<QWidget*>()) {
        TranslateControl(control);
    }
}

void CSkinWindow::SetControlText(QWidget* control, const QString& textOrReference) {
    if (control == nullptr) {
        return;
    }
    if (const std::optional<QString> key = CLanguageTable::ParseReference(textOrReference)) {
        SetTextKey(control, *key);
        return;
    }
    // Clearing the key stops later retranslation from overwriting the literal text.
    control->setProperty(kTextKeyProperty, QVariant());
    control->setProperty("text", textOrReference);
}

void CSkinWindow::SetTextKey(QWidget* control, const QString& key) {
    if (control == nullptr) {
        return;
    }
    control->setProperty(kTextKeyProperty, key);
    control->setProperty("text", m_skin.Language().Text(key));
}

void CSkinWindow::SetToolTipKey(QWidget* control, const QString& key) {
    if (control == nullptr) {
        return;
    }
    control->setProperty(kToolTipKeyProperty, key);
    control->setToolTip(m_skin.Language().Text(key));
}

void CSkinWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Initialise();
}

// Sends once per window, whether reached through showEvent or called directly; later shows do
// nothing.
void CSkinWindow::Initialise() {
    if (m_initSent) {
        return;
    }
    m_initSent = true;
    // Queued, so that the window is on screen when the handlers run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The root stands as sender when a main layout was loaded; otherwise the window itself
            // does.
            SendNotify(m_root != nullptr ? m_root : this, notify::kWindowInit);
            emit WindowInitialised();
        },
        Qt::QueuedConnection);
}

}  // namespace orvex
