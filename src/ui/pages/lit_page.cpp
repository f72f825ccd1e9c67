/*
 * Builds the page layout shared by the mouse, mouse-pad, hub and headset pages: a picture column
 * with stretch 4 and a right column with stretch 7. The right column holds the tab row, a stack of
 * sub-pages and a hidden notice line. The light panel becomes sub-page 0, and each of its changes
 * goes to the host through PostLight; the host's outcome comes back as a notice. While the page is
 * visible, a timer pulls a frame from the host on each tick and paints it onto the previews
 * registered with AddLed. CPicturePanel keeps its picture centred at a fixed aspect ratio and
 * places its controls again on every resize or show.
 */
#include "ui/pages/lit_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "lighting/light_effects.h"
#include "lighting/light_settings.h"
#include "lighting/light_tables.h"
#include "profiles/profile_document.h"
#include "ui/pages/light_panel.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"
#include "ui/skin_panels.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// The most LEDs a page previews (the mouse's 26).
constexpr size_t kMaxPreviewLeds = 32;

// Lists the built-in effects of the light kind that the document index maps to, keeping each
// visible flag; an index that maps to no kind gives an empty list, so the panel shows no effect
// rows.
std::vector<SPanelEffect> PanelEffects(const SEffectNames& names, int element) {
    std::vector<SPanelEffect> effects;
    if (const std::optional<ELightKind> kind = KindOfDocumentIndex(element)) {
        for (const SEffectName& name : names.BuiltIn(*kind)) {
            effects.push_back({name.name, name.visible});
        }
    }
    return effects;
}

}  // namespace

// A non-positive aspect becomes 1 so PictureRect never divides by zero or by a negative; the
// margin is held to 0..0.4, which leaves at least a fifth of each side for the picture.
CPicturePanel::CPicturePanel(QWidget* parent, double aspect, double margin)
    : QWidget(parent), m_aspect(aspect > 0 ? aspect : 1.0), m_margin(std::clamp(margin, 0.0, 0.4)) {
    setMinimumSize(120, 120);
}

// Fits the widest rectangle of the aspect ratio into the panel less the margin on each side,
// switches to the height when that is too tall, then centres it; e.g. a 400×600 panel with margin
// 0.04 and aspect 2/3 leaves 368×552, and 368 wide gives 552 high, which just fits.
QRect CPicturePanel::PictureRect() const {
    const double w = width() * (1.0 - 2 * m_margin);
    const double h = height() * (1.0 - 2 * m_margin);
    QSizeF size(w, w / m_aspect);
    if (size.height() > h) {
        size = QSizeF(h * m_aspect, h);
    }
    QRectF frame(QPointF(0, 0), size);
    frame.moveCenter(QRectF(rect()).center());
    return frame.toRect();
}

// Each control is kept with its relative rectangle and placed again on every Relayout; a control
// placed twice keeps both entries, and the later one wins because it is applied last.
void CPicturePanel::Place(QWidget* control, const QRectF& relative) {
    m_placed.emplace_back(control, relative);
    Relayout();
}

void CPicturePanel::Relayout() {
    const QRect picture = PictureRect();
    for (const auto& [control, relative] : m_placed) {
        // The entries are QPointers, so a control deleted elsewhere reads as null here and is
        // skipped.
        if (!control) {
            continue;
        }
        // Maps relative to pixels; e.g. (0.5, 0.5, 0.1, 0.1) on a 200×300 picture at (10, 20)
        // gives (110, 170, 20, 30).
        control->setGeometry(QRectF(picture.x() + relative.x() * picture.width(),
                                    picture.y() + relative.y() * picture.height(),
                                    relative.width() * picture.width(),
                                    relative.height() * picture.height())
                                 .toRect());
        // A control with a skin image has it redrawn at the new size; a control without one is
        // only moved.
        const QString image = ControlImage(control);
        if (!image.isEmpty()) {
            SetControlImage(control, image);
        }
    }
}

void CPicturePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

// Controls may be placed before the panel has its final size, so showing it places them all again.
void CPicturePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Relayout();
}

// A skin picture, when set, is all that is drawn; otherwise a rounded body with a vertical
// gradient is drawn, with a radius of 8% of the shorter side and inset one pixel so the 2-pixel
// pen stays inside.
void CPicturePanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect picture = PictureRect();
    if (!m_picture.isEmpty()) {
        DrawImageDesc(painter, picture, SkinOf(this), m_picture);
        return;
    }
    QLinearGradient fill(picture.topLeft(), picture.bottomLeft());
    fill.setColorAt(0, QColor(0x33, 0x39, 0x47));
    fill.setColorAt(1, QColor(0x1c, 0x20, 0x29));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(0x55, 0x5f, 0x73), 2));
    const double radius = std::min(picture.width(), picture.height()) * 0.08;
    painter.drawRoundedRect(QRectF(picture).adjusted(1, 1, -1, -1), radius, radius);
}

// Buffer that the host fills on each preview tick; only the first entries, up to the count the
// host returns, hold a frame.
struct CLitPage::SFrame {
    std::array<SLed, kMaxPreviewLeds> leds{};
};

CLitPage::CLitPage(CSkinWindow& window, IPeripheralPageHost& host, EPreviewSource source,
                   int element, int builtInCount, const SEffectNames& names, QWidget* parent)
    : QWidget(parent),
      m_window(window),
      m_host(host),
      m_source(source),
      m_element(element),
      m_frame(std::make_unique<SFrame>()) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(24);
    m_pictureColumn = new QVBoxLayout;
    m_pictureColumn->setSpacing(8);
    layout->addLayout(m_pictureColumn, 4);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    m_tabRow = new QHBoxLayout;
    m_tabs = new QButtonGroup(this);
    // This stretch stays last, and tabs are inserted just before it, so they line up on the left
    // in the order they were added.
    m_tabRow->addStretch(1);
    right->addLayout(m_tabRow);
    m_subPages = new QStackedWidget(this);
    m_subPages->setObjectName(QStringLiteral("sub_pages"));
    right->addWidget(m_subPages, 1);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("page_notice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setStyleSheet(QStringLiteral("color: #f0b45a;"));
    m_notice->hide();
    right->addWidget(m_notice);
    layout->addLayout(right, 7);
    // Each tab's id is its stack index, so a click id is the sub-page to show.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { ShowSubPage(id); });

    m_light = new CLightPanel(window, PanelEffects(names, element), host.PaletteColours(),
                              builtInCount, this);
    // The callback may arrive after the page is gone, so the QPointer is checked before the
    // outcome is shown.
    m_light->SetChangeHandler([this](const SLightRecord& record) {
        QPointer<CLitPage> self(this);
        m_host.PostLight(m_source, record, [self](SChangeOutcome outcome) {
            if (self) {
                self->ShowOutcome(outcome, "page_notice_light");
            }
        });
    });
    // Added first, so the light panel is index 0 and its tab starts checked.
    AddSubPage("light_tab", "kb_tab_light", m_light);

    // Started in showEvent and stopped in hideEvent, so no frames are pulled while the page is
    // hidden.
    m_preview = new QTimer(this);
    m_preview->setTimerType(Qt::PreciseTimer);
    connect(m_preview, &QTimer::timeout, this, &CLitPage::PaintPreview);
}

CLitPage::~CLitPage() = default;

QString CLitPage::Text(const char* key) const {
    return m_window.Skin().Language().Text(QString::fromLatin1(key));
}

void CLitPage::SetText(QWidget* control, const char* key) {
    m_window.SetControlText(control, QStringLiteral("%[%1]").arg(QString::fromLatin1(key)));
}

// Tab id and stack index are the same number; only the first sub-page's tab is checked here.
void CLitPage::AddSubPage(const char* tabName, const char* textKey, QWidget* page) {
    const int index = m_subPages->addWidget(page);
    auto* tab = new QPushButton(this);
    tab->setObjectName(QString::fromLatin1(tabName));
    tab->setProperty("pageTab", true);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setCheckable(true);
    SetText(tab, textKey);
    m_tabs->addButton(tab, index);
    m_tabRow->insertWidget(m_tabRow->count() - 1, tab);
    if (index == 0) {
        tab->setChecked(true);
    }
}

// Not checkable and not in m_tabs, so a click leaves the checked sub-page tab alone; the caller
// connects clicked.
QAbstractButton* CLitPage::AddEntryTab(const char* tabName, const char* textKey) {
    auto* tab = new QPushButton(this);
    tab->setObjectName(QString::fromLatin1(tabName));
    tab->setProperty("pageTab", true);
    tab->setCursor(Qt::PointingHandCursor);
    SetText(tab, textKey);
    m_tabRow->insertWidget(m_tabRow->count() - 1, tab);
    return tab;
}

// Not focusable, so clicking a preview does not take keyboard focus; the caller must still pass it
// to AddLed for it to be painted.
CDeviceKeyButtonUI* CLitPage::NewLed(QWidget* parent, const QString& name) {
    auto* led = new CDeviceKeyButtonUI(parent);
    led->setObjectName(name);
    led->setFocusPolicy(Qt::NoFocus);
    led->setProperty("ledPreview", true);
    led->SetAttribute(QStringLiteral("lightimage"), QStringLiteral("file='kb/key_light.png'"));
    return led;
}

// Out-of-range indexes are ignored; checking the tab keeps the tab row in step when the switch
// comes from code.
void CLitPage::ShowSubPage(int index) {
    if (index < 0 || index >= m_subPages->count()) {
        return;
    }
    m_subPages->setCurrentIndex(index);
    if (QAbstractButton* tab = m_tabs->button(index)) {
        tab->setChecked(true);
    }
}

int CLitPage::CurrentSubPage() const {
    return m_subPages->currentIndex();
}

CDeviceKeyButtonUI* CLitPage::Led(int index) const {
    return index >= 0 && index < int(m_leds.size()) ? m_leds[size_t(index)] : nullptr;
}

// A hidden notice reads as empty even if text is still set on the label.
QString CLitPage::Notice() const {
    return m_notice->isHidden() ? QString() : m_notice->text();
}

// Empty text hides the line, and any other text shows it.
void CLitPage::SetNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

// The first case that matches wins: refused, then not stored, then the device write missing (the
// caller's key), then desktop unsupported; if none applies, the notice is cleared.
void CLitPage::ShowOutcome(const SChangeOutcome& outcome, const char* deviceKey) {
    if (outcome.refused) {
        SetNotice(Text("page_notice_refused"));
    } else if (!outcome.stored) {
        SetNotice(Text("page_notice_not_saved"));
    } else if (outcome.deviceWanted && !outcome.deviceWritten) {
        SetNotice(Text(deviceKey));
    } else if (outcome.desktopUnsupported) {
        SetNotice(Text("page_notice_desktop"));
    } else {
        SetNotice(QString());
    }
}

void CLitPage::Retranslate() {
    m_light->Retranslate();
}

void CLitPage::Reload() {
    const Json::Value document = m_host.ShownDocument();
    const Json::Value& element = GetDeviceElement(document, m_element);
    // An element that is not an object shows a default-constructed record.
    m_light->Show(element.isObject() ? LightRecordFromElement(element) : SLightRecord{});
}

void CLitPage::OnDpiChanged() {
    m_light->OnDpiChanged();
    const int margin = m_window.Scaled(16);
    layout()->setContentsMargins(margin, m_window.Scaled(8), margin, m_window.Scaled(8));
}

void CLitPage::PaintPreview() {
    // The host may report more entries than this page has previews; only the overlap is drawn.
    const size_t count = m_host.PreviewFrame(m_source, m_frame->leds);
    // Only entries that address a preview on the picture are drawn.
    const size_t shown = std::min(count, m_leds.size());
    for (size_t i = 0; i < shown; ++i) {
        const SLed& led = m_frame->leds[i];
        // qRgb sets alpha to opaque; the mask clears it so that only RGB is compared with
        // LightColour.
        const QRgb colour = qRgb(led.red, led.green, led.blue) & 0xFFFFFFu;
        // Dark when all channels are zero or the brightness is zero.
        const bool lit = (led.red | led.green | led.blue) != 0 && led.brightness != 0;
        CDeviceKeyButtonUI* preview = m_leds[i];
        // SetLight is called only when something differs, so unchanged previews are not updated on
        // every tick.
        if (preview->IsLit() != lit || preview->LightColour() != colour ||
            preview->LightAlpha() != led.brightness) {
            preview->SetLight(colour, led.brightness, lit);
        }
    }
}

bool CLitPage::IsPreviewRunning() const {
    return m_preview->isActive();
}

void CLitPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At the display's pace; never faster than the engine's own 60 frames a second.
    const QScreen* shown = screen();
    const double rate = shown != nullptr ? shown->refreshRate() : 60.0;
    // The rate is clamped to 1..60 Hz and the interval to at least 16 ms; e.g. 144 Hz becomes 60
    // and then 17 ms, 30 Hz gives 33 ms, and no screen gives 17 ms.
    m_preview->start(std::max(16, int(std::lround(1000.0 / std::clamp(rate, 1.0, 60.0)))));
    // Paints at once so the first frame does not wait a full interval.
    PaintPreview();
}

void CLitPage::hideEvent(QHideEvent* event) {
    // Stops before the base handling so no tick runs on a hidden page.
    m_preview->stop();
    QWidget::hideEvent(event);
}

}  // namespace orvex
