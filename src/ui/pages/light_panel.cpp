/*
 * Builds the light controls: an effect list, brightness and speed sliders, colour swatches with
 * the colour's hex value, and multicolour and direction boxes, all editing one kept light record.
 * Show copies a record into the controls while m_showing holds back their signals. Any later user
 * change goes through Change, which reads every control back into the record and passes it to
 * m_changed when one is set. A swatch click writes its colour into the record directly before
 * Change runs.
 */
#include "ui/pages/light_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "lighting/light_effects.h"
#include "lighting/light_tables.h"
#include "ui/effect_name_text.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// Formats the low 24 bits as # and six upper-case hex digits, dropping alpha: 0xFF12AB34 gives
// "#12AB34".
QString Rgb(uint32_t argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// The record the controls edit, the count below which effects are listed, and the effects kept for
// Retranslate.
struct CLightPanel::SState {
    SLightRecord light;
    int builtInCount = 0;
    std::vector<SPanelEffect> effects;
};

CLightPanel::CLightPanel(CSkinWindow& window, const std::vector<SPanelEffect>& effects,
                         const std::vector<uint32_t>& palette, int builtInCount, QWidget* parent)
    : QWidget(parent), m_window(window), m_state(std::make_unique<SState>()) {
    setObjectName(QStringLiteral("light_panel"));
    m_state->builtInCount = builtInCount;
    m_state->effects = effects;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    m_effects = new QListWidget(this);
    m_effects->setObjectName(QStringLiteral("light_name_list"));
    // Rows are added in id order, hidden ones included, so a row's index equals the effect id that
    // Show selects by row.
    for (size_t id = 0; id < effects.size() && int(id) < builtInCount; ++id) {
        auto* row = new QListWidgetItem(EffectNameText(window.Skin().Language(), effects[id].name),
                                        m_effects);
        row->setData(Qt::UserRole, int(id));
        row->setHidden(!effects[id].visible);
    }
    // With no effect listed, a label takes the list's place and the list is hidden.
    if (m_effects->count() == 0) {
        auto* none = new QLabel(this);
        none->setObjectName(QStringLiteral("light_no_date"));
        SetText(none, "light_no_date");
        layout->addWidget(none);
        m_effects->hide();
    }
    layout->addWidget(m_effects, 2);
    connect(m_effects, &QListWidget::currentRowChanged, this, [this] { Change(); });

    auto* controls = new QGridLayout;
    controls->setHorizontalSpacing(12);
    controls->setVerticalSpacing(10);
    const auto label = [&](const char* name, const char* key, int row) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        SetText(l, key);
        controls->addWidget(l, row, 0);
    };
    label("light_slider_label", "kb_brightness", 0);
    m_brightness = new QSlider(Qt::Horizontal, this);
    m_brightness->setObjectName(QStringLiteral("light_slider"));
    // Both sliders run over positions 0 to 29, turned into levels by the lighting tables.
    m_brightness->setRange(0, 29);
    controls->addWidget(m_brightness, 0, 1, 1, 3);
    label("speed_slider_label", "kb_speed", 1);
    m_speed = new QSlider(Qt::Horizontal, this);
    m_speed->setObjectName(QStringLiteral("speed_slider"));
    m_speed->setRange(0, 29);
    controls->addWidget(m_speed, 1, 1, 1, 3);
    // The sliders rest on their fixed points only.
    connect(m_brightness, &QSlider::valueChanged, this, [this](int position) {
        // Setting the snapped value emits valueChanged again, and that second call runs Change;
        // returning here keeps Change to one call per move.
        const int snapped = SnapBrightnessSlider(position);
        if (snapped != position) {
            m_brightness->setValue(snapped);
            return;
        }
        Change();
    });
    connect(m_speed, &QSlider::valueChanged, this, [this](int position) {
        const int snapped = SnapSpeedSlider(position);
        if (snapped != position) {
            m_speed->setValue(snapped);
            return;
        }
        Change();
    });

    label("colour_label", "kb_colour", 2);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    m_swatches = new QButtonGroup(this);
    for (size_t i = 0; i < palette.size(); ++i) {
        auto* swatch = new QPushButton(this);
        swatch->setObjectName(QStringLiteral("light_colour_%1").arg(i));
        swatch->setProperty("swatch", true);
        swatch->setProperty("argb", QVariant::fromValue<uint>(palette[i]));
        swatch->setCheckable(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid "
                                             "#3a4150; border-radius: 4px; }"
                                             "QPushButton:checked { border: 2px solid #ffffff; }")
                                  .arg(Rgb(palette[i])));
        // The button id is the palette index, which idClicked hands back.
        m_swatches->addButton(swatch, int(i));
        swatchRow->addWidget(swatch);
    }
    m_colourShown = new QLabel(this);
    m_colourShown->setObjectName(QStringLiteral("light_colour_value"));
    swatchRow->addWidget(m_colourShown);
    swatchRow->addStretch(1);
    controls->addLayout(swatchRow, 2, 1, 1, 3);
    connect(m_swatches, &QButtonGroup::idClicked, this, [this](int id) {
        // The red, green and blue bytes come from the stored value, dropping alpha: 0xFF12AB34
        // gives 0x12, 0xAB and 0x34.
        const uint argb = m_swatches->button(id)->property("argb").toUInt();
        m_state->light.red = uint8_t(argb >> 16);
        m_state->light.green = uint8_t(argb >> 8);
        m_state->light.blue = uint8_t(argb);
        Change();
    });

    m_multiColour = new QCheckBox(this);
    m_multiColour->setObjectName(QStringLiteral("default_7Color"));
    SetText(m_multiColour, "kb_multicolour");
    controls->addWidget(m_multiColour, 3, 1);
    m_direction = new QCheckBox(this);
    m_direction->setObjectName(QStringLiteral("light_direction_option"));
    SetText(m_direction, "kb_direction");
    controls->addWidget(m_direction, 3, 2);
    connect(m_multiColour, &QCheckBox::toggled, this, [this] { Change(); });
    connect(m_direction, &QCheckBox::toggled, this, [this] { Change(); });
    controls->setColumnStretch(3, 1);
    controls->setRowStretch(4, 1);
    layout->addLayout(controls, 5);
    // Applies the scaled swatch size and list width at construction.
    OnDpiChanged();
}

CLightPanel::~CLightPanel() = default;

void CLightPanel::SetText(QWidget* control, const char* key) {
    m_window.SetControlText(control, QStringLiteral("%[%1]").arg(QString::fromLatin1(key)));
}

void CLightPanel::OnDpiChanged() {
    // 26 and 200 are unscaled pixels passed through the window's scale.
    const int side = m_window.Scaled(26);
    for (QAbstractButton* swatch : m_swatches->buttons()) {
        swatch->setFixedSize(side, side);
    }
    m_effects->setMinimumWidth(m_window.Scaled(200));
}

void CLightPanel::Retranslate() {
    // Each row's stored id, not its position, picks the name; ids beyond the kept effects leave
    // the text alone.
    for (int row = 0; row < m_effects->count(); ++row) {
        QListWidgetItem* item = m_effects->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        if (id >= 0 && id < int(m_state->effects.size())) {
            item->setText(
                EffectNameText(m_window.Skin().Language(), m_state->effects[size_t(id)].name));
        }
    }
}

void CLightPanel::Show(const SLightRecord& record) {
    // While set, control signals reach Change and return, so filling the controls neither rewrites
    // the record nor calls m_changed.
    m_showing = true;
    m_state->light = record;
    // An effect at or past builtInCount, or past the rows, leaves no row selected.
    const int effect = record.effect < m_state->builtInCount ? record.effect : -1;
    m_effects->setCurrentRow(effect < m_effects->count() ? effect : -1);
    m_brightness->setValue(BrightnessSliderFromLevel(record.brightness));
    m_speed->setValue(SpeedSliderFromLevel(record.speed));
    m_multiColour->setChecked(record.multiColor != 0);
    m_direction->setChecked(record.direction != 0);
    const uint32_t rgb =
        (uint32_t(record.red) << 16) | (uint32_t(record.green) << 8) | uint32_t(record.blue);
    for (QAbstractButton* swatch : m_swatches->buttons()) {
        const QSignalBlocker quiet(swatch);
        // A swatch is checked only when its low 24 bits equal the record's colour.
        swatch->setChecked((swatch->property("argb").toUInt() & 0xFFFFFFu) == rgb);
    }
    m_colourShown->setText(Rgb(rgb));
    m_showing = false;
}

SLightRecord CLightPanel::Record() const {
    return m_state->light;
}

void CLightPanel::Change() {
    if (m_showing) {
        return;
    }
    // With no current row the record keeps its previous effect.
    if (const QListWidgetItem* row = m_effects->currentItem()) {
        m_state->light.effect = uint8_t(row->data(Qt::UserRole).toInt());
    }
    m_state->light.brightness = BrightnessLevelFromSlider(m_brightness->value());
    m_state->light.speed = SpeedLevelFromSlider(m_speed->value());
    m_state->light.multiColor = m_multiColour->isChecked() ? 1 : 0;
    m_state->light.direction = m_direction->isChecked() ? 1 : 0;
    // Refreshed here because a swatch click changes the colour without Show.
    m_colourShown->setText(Rgb((uint32_t(m_state->light.red) << 16) |
                               (uint32_t(m_state->light.green) << 8) | m_state->light.blue));
    // Without a callback the change only stays in the record for Record().
    if (m_changed) {
        m_changed(m_state->light);
    }
}

}  // namespace orvex
