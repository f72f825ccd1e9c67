/*
 * Builds the keyboard page: a clickable key picture showing the light engine's live frame, a tab
 * row, and two stacked sub-pages, one for the keyboard's light and one for its system settings.
 * Reload reads the shown game mode's keyboard element from the host into SState's light record and
 * into the controls. Control changes write back into that record and post it, or post a single
 * setting, through IDevicePageHost. The m_showing flag is raised while code sets controls, so that
 * their change signals post nothing. A precise timer, running only while the page is visible,
 * copies the host's frame into the picture.
 */
#include "ui/pages/keyboard_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "devices/key_names.h"
#include "lighting/keyboard_effects.h"
#include "lighting/light_effects.h"
#include "lighting/light_settings.h"
#include "lighting/light_tables.h"
#include "macros/assignment_catalogue.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "ui/colour_field.h"
#include "ui/effect_name_text.h"
#include "ui/skin_buttons.h"
#include "ui/skin_panels.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// Counts of repeat-delay and report-rate options, and the top repeat-rate value. Reload clamps
// document values into these ranges.
constexpr int kRepeatDelays = 4;
constexpr int kReportRates = 5;
constexpr int kMaxRepeat = 31;
// The device slot that Reload reads from the shown document for the keyboard.
constexpr int kKeyboardDocumentElement = 0;
constexpr const char* kReportRateTexts[kReportRates] = {"125Hz", "250Hz", "500Hz", "1000Hz",
                                                        "2000Hz"};

// A key's name on its cap: short names as they are, longer ones by their first letters.
QString CapText(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Replacements apply in order and to every match; for example, Left Shift would become LShift
    // and Page Up would become PgUp.
    text.replace(QLatin1String("Num "), QLatin1String("N"));
    text.replace(QLatin1String("Left "), QLatin1String("L"));
    text.replace(QLatin1String("Right "), QLatin1String("R"));
    text.replace(QLatin1String("International "), QLatin1String("Int"));
    text.replace(QLatin1String("Language "), QLatin1String("Lang"));
    text.replace(QLatin1String("Print Screen"), QLatin1String("PrtSc"));
    text.replace(QLatin1String("Scroll Lock"), QLatin1String("ScrLk"));
    text.replace(QLatin1String("Page Up"), QLatin1String("PgUp"));
    text.replace(QLatin1String("Page Down"), QLatin1String("PgDn"));
    text.replace(QLatin1String("Backspace"), QLatin1String("Bksp"));
    text.replace(QLatin1String("Caps Lock"), QLatin1String("Caps"));
    text.replace(QLatin1String("Windows"), QLatin1String("Win"));
    text.replace(QLatin1String("Game mode"), QLatin1String("Game"));
    text.replace(QLatin1String("Insert"), QLatin1String("Ins"));
    text.replace(QLatin1String("Delete"), QLatin1String("Del"));
    // Runs after the Num replacement above, so Num Lock becomes NLock and then NumLk; the order of
    // these lines matters.
    text.replace(QLatin1String("NLock"), QLatin1String("NumLk"));
    text.replace(QLatin1String("Non-US "), QLatin1String(""));
    return text;
}

// Drops the alpha byte and pads to six hex digits: 0xFF12AB34 gives #12ab34, and 0x0000000A gives
// #00000a.
QString Argb(uint32_t argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

}  // namespace

// Holds the effect names the page was built with, the light record the controls show and post, and
// the buffer the host's frame is copied into.
struct CKeyboardPage::SState {
    SEffectNames names;
    SLightRecord light;
    std::array<SLed, kKeyboardPictureKeys> frame{};
};

// Picture, tabs and sub-pages are built before the timer. OnDpiChanged and Reload come last
// because both reach controls made by the Build methods.
CKeyboardPage::CKeyboardPage(CSkinWindow& window, IDevicePageHost& host, const SEffectNames& names,
                             QWidget* parent)
    : QWidget(parent),
      m_window(window),
      m_host(host),
      m_state(std::make_unique<SState>(SState{names, {}, {}})) {
    setObjectName(QStringLiteral("keyboard_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(BuildPicture(), 5);

    auto* tabs = new QHBoxLayout;
    m_tabs = new QButtonGroup(this);
    struct STab {
        const char* name;
        const char* text;
    };
    static constexpr STab kTabs[] = {{"kb_light_tab", "kb_tab_light"},
                                     {"kb_settings_tab", "kb_tab_settings"},
                                     {"kb_key_tab", "kb_tab_keys"},
                                     {"kb_macro_tab", "kb_tab_macros"}};
    for (int i = 0; i < 4; ++i) {
        auto* tab = new QPushButton(this);
        tab->setObjectName(QString::fromLatin1(kTabs[i].name));
        tab->setProperty("pageTab", true);
        tab->setCursor(Qt::PointingHandCursor);
        // Only the light and settings tabs toggle and join m_tabs. Their ids, 0 and 1, match the
        // stacked sub-pages' order. The key and macro tabs only emit their signals when clicked.
        tab->setCheckable(i < 2);
        SetText(tab, kTabs[i].text);
        tabs->addWidget(tab);
        if (i < 2) {
            m_tabs->addButton(tab, i);
        }
    }
    tabs->addStretch(1);
    auto* reset = new QPushButton(this);
    reset->setObjectName(QStringLiteral("talmo_keyboard_default_btn"));
    SetText(reset, "kb_default_btn");
    tabs->addWidget(reset);
    layout->addLayout(tabs);
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { ShowSubPage(ESubPage(id)); });
    // findChild locates these tabs by the object names set in the loop above.
    connect(findChild<QPushButton*>(QStringLiteral("kb_key_tab")), &QPushButton::clicked, this,
            &CKeyboardPage::KeySubPageRequested);
    connect(findChild<QPushButton*>(QStringLiteral("kb_macro_tab")), &QPushButton::clicked, this,
            &CKeyboardPage::MacroSubPageRequested);
    connect(reset, &QPushButton::clicked, this, &CKeyboardPage::FactoryResetRequested);

    m_subPages = new QStackedWidget(this);
    m_subPages->setObjectName(QStringLiteral("kb_sub_pages"));
    m_subPages->addWidget(BuildLightPage());
    m_subPages->addWidget(BuildSettingsPage());
    layout->addWidget(m_subPages, 3);
    // Called after both sub-pages are added, so index 0 exists and the light tab is checked.
    ShowSubPage(kLight);

    m_preview = new QTimer(this);
    // PaintPreview is connected here, but the timer starts only in showEvent.
    m_preview->setTimerType(Qt::PreciseTimer);
    connect(m_preview, &QTimer::timeout, this, &CKeyboardPage::PaintPreview);
    OnDpiChanged();
    Reload();
}

// Defined here, where SState is complete, as unique_ptr's deleter requires.
CKeyboardPage::~CKeyboardPage() = default;

SLightRecord CKeyboardPage::ShownLight() const {
    return m_state->light;
}

QString CKeyboardPage::Text(const char* key) const {
    return m_window.Skin().Language().Text(QString::fromLatin1(key));
}

// Gives the window a %[key] reference for the control rather than resolved text, unlike Text,
// which returns the language's current string.
void CKeyboardPage::SetText(QWidget* control, const char* key) {
    m_window.SetControlText(control, QStringLiteral("%[%1]").arg(QString::fromLatin1(key)));
}

QWidget* CKeyboardPage::BuildPicture() {
    std::array<QString, kKeyboardPictureKeys> caps;
    // One cap label per picture key, taken from the key-name table in the same index order.
    for (size_t key = 0; key < caps.size(); ++key) {
        caps[key] = CapText(kKeyboardKeyNames[key]);
    }
    m_panel = new CKeyboardPicture(caps, this);
    m_panel->setObjectName(QStringLiteral("kb_key_panel"));
    m_panel->setMinimumHeight(180);
    connect(m_panel, &CKeyboardPicture::KeyClicked, this,
            [this](int key) { emit EditorRequested({key}); });
    return m_panel;
}

QWidget* CKeyboardPage::BuildLightPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("kb_light_page"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    m_effects = new QListWidget(page);
    m_effects->setObjectName(QStringLiteral("light_name_list"));
    m_effects->setMinimumWidth(220);
    const std::vector<SEffectName>& names = m_state->names.BuiltIn(ELightKind::Keyboard);
    for (size_t id = 0; id < names.size(); ++id) {
        auto* row = new QListWidgetItem(EffectNameText(m_window.Skin().Language(), names[id].name),
                                        m_effects);
        // The effect id is stored on the row. Hidden rows stay in the list, so row n always
        // carries id n. ShowLight relies on this when it selects a row by effect number.
        row->setData(Qt::UserRole, int(id));
        row->setHidden(!names[id].visible);
    }
    // With no built-in effects, the list is hidden and a label stands in its place.
    if (names.empty()) {
        auto* none = new QLabel(page);
        none->setObjectName(QStringLiteral("light_no_date"));
        SetText(none, "light_no_date");
        layout->addWidget(none);
        m_effects->hide();
    }
    layout->addWidget(m_effects, 2);
    connect(m_effects, &QListWidget::currentRowChanged, this, [this] { ChangeLight(); });

    auto* controls = new QGridLayout;
    controls->setHorizontalSpacing(12);
    controls->setVerticalSpacing(10);
    const auto label = [&](const char* name, const char* key, int row) {
        auto* l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        SetText(l, key);
        controls->addWidget(l, row, 0);
    };
    label("light_slider_label", "kb_brightness", 0);
    m_brightness = new QSlider(Qt::Horizontal, page);
    m_brightness->setObjectName(QStringLiteral("light_slider"));
    // Both sliders have positions 0-29. The Snap and Level helpers map those positions to and from
    // the record's brightness and speed.
    m_brightness->setRange(0, 29);
    controls->addWidget(m_brightness, 0, 1, 1, 3);
    label("speed_slider_label", "kb_speed", 1);
    m_speed = new QSlider(Qt::Horizontal, page);
    m_speed->setObjectName(QStringLiteral("speed_slider"));
    m_speed->setRange(0, 29);
    controls->addWidget(m_speed, 1, 1, 1, 3);
    // The sliders rest on their fixed points only.
    connect(m_brightness, &QSlider::valueChanged, this, [this](int position) {
        // Moving to the snapped point fires valueChanged again with a position that passes this
        // test, and that second call posts. Returning here keeps one change from posting twice.
        const int snapped = SnapBrightnessSlider(position);
        if (snapped != position) {
            m_brightness->setValue(snapped);
            return;
        }
        ChangeLight();
    });
    connect(m_speed, &QSlider::valueChanged, this, [this](int position) {
        const int snapped = SnapSpeedSlider(position);
        if (snapped != position) {
            m_speed->setValue(snapped);
            return;
        }
        ChangeLight();
    });

    label("colour_label", "kb_colour", 2);
    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    m_swatches = new QButtonGroup(page);
    // One checkable swatch per palette colour. Its full 0xAARRGGBB value is kept in the argb
    // property, and its id is its palette index.
    const std::vector<uint32_t> palette = m_host.PaletteColours();
    for (size_t i = 0; i < palette.size(); ++i) {
        auto* swatch = new QPushButton(page);
        swatch->setObjectName(QStringLiteral("light_colour_%1").arg(i));
        swatch->setProperty("swatch", true);
        swatch->setProperty("argb", QVariant::fromValue<uint>(palette[i]));
        swatch->setCheckable(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid "
                                             "#3a4150; border-radius: 4px; }"
                                             "QPushButton:checked { border: 2px solid #ffffff; }")
                                  .arg(Argb(palette[i])));
        m_swatches->addButton(swatch, int(i));
        swatchRow->addWidget(swatch);
    }
    // Any colour by its value, besides the swatches and the field below.
    m_colourValue = new QLineEdit(page);
    m_colourValue->setObjectName(QStringLiteral("light_colour_value"));
    // Accepts an optional # and up to six hex digits, so partial text can be typed; returnPressed
    // decides whether the text is complete.
    m_colourValue->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,6}")), m_colourValue));
    swatchRow->addSpacing(6);
    swatchRow->addWidget(m_colourValue);
    swatchRow->addStretch(1);
    controls->addLayout(swatchRow, 2, 1, 1, 3);
    connect(m_swatches, &QButtonGroup::idClicked, this,
            [this](int id) { ChangeColour(m_swatches->button(id)->property("argb").toUInt()); });
    // Taken with Return; leaving the field otherwise shows the colour in use again (a window
    // being closed takes the focus away too, when nothing may be sent any more).
    connect(m_colourValue, &QLineEdit::returnPressed, this, [this] {
        // For example, 12ab34 becomes #12ab34 and is taken. #abc fails the seven-character check
        // even though QColor reads it, so the field shows the colour in use again.
        QString text = m_colourValue->text().trimmed();
        if (!text.startsWith(u'#')) {
            text.prepend(u'#');
        }
        const QColor colour = QColor::fromString(text);
        if (text.size() == 7 && colour.isValid()) {
            ChangeColour(colour.rgb());
        } else {
            ShowColour();
        }
    });
    connect(m_colourValue, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires on Return while the field keeps focus. That case is left to
        // returnPressed; only losing focus restores the shown colour.
        if (!m_colourValue->hasFocus()) {
            ShowColour();
        }
    });

    m_multiColour = new QCheckBox(page);
    m_multiColour->setObjectName(QStringLiteral("default_7Color"));
    SetText(m_multiColour, "kb_multicolour");
    controls->addWidget(m_multiColour, 3, 1);
    m_direction = new QCheckBox(page);
    m_direction->setObjectName(QStringLiteral("light_direction_option"));
    SetText(m_direction, "kb_direction");
    controls->addWidget(m_direction, 3, 2);
    connect(m_multiColour, &QCheckBox::toggled, this, [this] { ChangeLight(); });
    connect(m_direction, &QCheckBox::toggled, this, [this] { ChangeLight(); });

    label("custom_colour_label", "kb_custom_colour", 4);
    // The label just placed at row 4 is pinned to the top left, beside the colour field that row 4
    // stretches.
    if (QLayoutItem* item = controls->itemAtPosition(4, 0)) {
        controls->setAlignment(item->widget(), Qt::AlignLeft | Qt::AlignTop);
    }
    m_colourField = new CColourField(page);
    m_colourField->setObjectName(QStringLiteral("light_colour_field"));
    m_colourField->setToolTip(Text("kb_colour_field_tip"));
    m_colourValue->setToolTip(Text("kb_colour_value_tip"));
    controls->addWidget(m_colourField, 4, 1, 1, 3);
    connect(m_colourField, &CColourField::ColourChosen, this,
            [this](QRgb rgb) { ChangeColour(rgb); });
    controls->setColumnStretch(3, 1);
    controls->setRowStretch(4, 1);
    layout->addLayout(controls, 5);
    return page;
}

QWidget* CKeyboardPage::BuildSettingsPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("kb_settings_page"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const auto label = [&](const char* name, const char* key, int row) {
        auto* l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        SetText(l, key);
        grid->addWidget(l, row, 0);
    };

    label("repeat_rate_label", "kb_repeat_rate", 0);
    m_repeatRate = new QSlider(Qt::Horizontal, page);
    m_repeatRate->setObjectName(QStringLiteral("talmo_kb_repeat_slider"));
    m_repeatRate->setRange(0, kMaxRepeat);
    grid->addWidget(m_repeatRate, 0, 1, 1, 4);
    // Every settings control posts only while m_showing is down, so when Reload sets these
    // controls nothing is posted back.
    connect(m_repeatRate, &QSlider::valueChanged, this, [this](int rate) {
        if (!m_showing) {
            m_host.PostKeyboardSetting(EKeyboardSetting::RepeatRate, rate);
        }
    });

    label("repeat_delay_label", "kb_repeat_delay", 1);
    m_repeatDelay = new QButtonGroup(page);
    for (int i = 0; i < kRepeatDelays; ++i) {
        // Option i reads 250 * (i + 1) ms, that is 250, 500, 750 or 1000, and its id i is the
        // value posted.
        auto* option = new QRadioButton(QStringLiteral("%1 ms").arg(250 * (i + 1)), page);
        option->setObjectName(QStringLiteral("talmo_kb_repeat_delay_option_%1").arg(i));
        m_repeatDelay->addButton(option, i);
        grid->addWidget(option, 1, 1 + i);
    }
    // idToggled fires both for the option turned off and for the one turned on; only the one
    // turned on updates the label and posts.
    connect(m_repeatDelay, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) {
            m_delayLabel->setText(Text("Repeat_Delay_Time") + QString::number(250 * (id + 1)) +
                                  QStringLiteral("ms"));
            if (!m_showing) {
                m_host.PostKeyboardSetting(EKeyboardSetting::RepeatDelay, id);
            }
        }
    });

    label("repeat_test_label", "Repeat_input_text", 2);
    // A field for trying the repeat settings by typing. Its text is never posted, and the button
    // beside it only clears it.
    m_repeatInput = new QLineEdit(page);
    m_repeatInput->setObjectName(QStringLiteral("talmo_kb_Repeat_input"));
    grid->addWidget(m_repeatInput, 2, 1, 1, 3);
    auto* clear = new QPushButton(page);
    clear->setObjectName(QStringLiteral("talmo_kb_Reset_Repeat_btn"));
    SetText(clear, "kb_repeat_clear");
    grid->addWidget(clear, 2, 4);
    connect(clear, &QPushButton::clicked, m_repeatInput, &QLineEdit::clear);
    m_delayLabel = new QLabel(page);
    m_delayLabel->setObjectName(QStringLiteral("repeat_delay_time_label"));
    grid->addWidget(m_delayLabel, 3, 1, 1, 4);

    label("report_rate_label", "kb_report_rate", 4);
    m_reportRate = new QButtonGroup(page);
    auto* rates = new QHBoxLayout;
    for (int i = 0; i < kReportRates; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(kReportRateTexts[i]), page);
        option->setObjectName(QStringLiteral("talmo_kb_polling_rate_option_%1").arg(i));
        m_reportRate->addButton(option, i);
        rates->addWidget(option);
    }
    rates->addStretch(1);
    grid->addLayout(rates, 4, 1, 1, 4);
    connect(m_reportRate, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !m_showing) {
            m_host.PostKeyboardSetting(EKeyboardSetting::ReportRate, id);
        }
    });

    m_rollover = new QCheckBox(page);
    m_rollover->setObjectName(QStringLiteral("talmo_key6flag_option"));
    SetText(m_rollover, "kb_six_key");
    grid->addWidget(m_rollover, 5, 1, 1, 2);
    m_windowsKey = new QCheckBox(page);
    m_windowsKey->setObjectName(QStringLiteral("talmo_winflag_option"));
    SetText(m_windowsKey, "kb_windows_lock");
    grid->addWidget(m_windowsKey, 5, 3, 1, 2);
    connect(m_rollover, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing) {
            m_host.PostKeyboardSetting(EKeyboardSetting::SixKeyRollover, on ? 1 : 0);
        }
    });
    connect(m_windowsKey, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing) {
            m_host.PostKeyboardSetting(EKeyboardSetting::WindowsKeyLock, on ? 1 : 0);
        }
    });
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(6, 1);
    return page;
}

void CKeyboardPage::Reload() {
    const Json::Value document = m_host.ShownDocument();
    const Json::Value& element = GetDeviceElement(document, kKeyboardDocumentElement);
    // A missing or non-object element leaves the page on a default light record.
    m_state->light = element.isObject() ? LightRecordFromElement(element) : SLightRecord{};
    ShowLight();

    // ShowLight raised and lowered m_showing itself, so the flag is raised again for the settings
    // controls.
    m_showing = true;
    const Json::Value& system = GetMember(element, "SystemStages");
    // Document values are clamped into the controls' ranges. For example, a RepeatDelay of 9 shows
    // option 3 (1000 ms), and a PollingRate of 7 falls back to option 0 (125Hz).
    m_repeatRate->setValue(std::clamp(ReadInt(system, "Repeat"), 0, kMaxRepeat));
    const int delay = std::clamp(ReadInt(system, "RepeatDelay"), 0, kRepeatDelays - 1);
    m_repeatDelay->button(delay)->setChecked(true);
    m_delayLabel->setText(Text("Repeat_Delay_Time") + QString::number(250 * (delay + 1)) +
                          QStringLiteral("ms"));
    const int report = ReadInt(system, "PollingRate");
    m_reportRate->button(report >= 0 && report < kReportRates ? report : 0)->setChecked(true);
    m_rollover->setChecked(ReadFlag(system, "Key6Flag"));
    m_windowsKey->setChecked(ReadFlag(system, "WinFlag"));
    m_showing = false;
    // Tooltips follow the key table as the host holds it now.
    UpdateTooltips();
}

void CKeyboardPage::ShowLight() {
    m_showing = true;
    // PageEffect maps the record's effect to a list row; a number past the end of the list clears
    // the selection.
    const uint8_t effect = PageEffect(ELightKind::Keyboard, m_state->light.effect);
    m_effects->setCurrentRow(effect < m_effects->count() ? int(effect) : -1);
    m_brightness->setValue(BrightnessSliderFromLevel(m_state->light.brightness));
    m_speed->setValue(SpeedSliderFromLevel(m_state->light.speed));
    m_multiColour->setChecked(m_state->light.multiColor != 0);
    m_direction->setChecked(m_state->light.direction != 0);
    ShowColour();
    m_showing = false;
}

void CKeyboardPage::ShowColour() {
    // Only the 0xRRGGBB part of each swatch is compared, since swatches hold alpha and the record
    // does not.
    const uint32_t rgb = (uint32_t(m_state->light.red) << 16) |
                         (uint32_t(m_state->light.green) << 8) | uint32_t(m_state->light.blue);
    // A colour of no swatch leaves none checked.
    m_swatches->setExclusive(false);
    // An exclusive group would keep one button checked, so exclusivity is off while each swatch is
    // set, with its signals blocked, and is restored afterwards so a click still checks only one
    // swatch.
    for (QAbstractButton* swatch : m_swatches->buttons()) {
        const QSignalBlocker quiet(swatch);
        swatch->setChecked((swatch->property("argb").toUInt() & 0xFFFFFFu) == rgb);
    }
    m_swatches->setExclusive(true);
    // The field shows #RRGGBB in upper case, for example #12AB34.
    m_colourValue->setText(Argb(rgb).toUpper());
    m_colourField->SetColour(rgb);
}

void CKeyboardPage::ChangeColour(QRgb rgb) {
    // Takes single bytes from the QRgb value and ignores its alpha: 0xFF12AB34 gives red 0x12,
    // green 0xAB and blue 0x34.
    m_state->light.red = uint8_t(rgb >> 16);
    m_state->light.green = uint8_t(rgb >> 8);
    m_state->light.blue = uint8_t(rgb);
    ChangeLight();
}

void CKeyboardPage::ChangeLight() {
    // Control changes made by ShowLight or Reload are neither read back nor posted.
    if (m_showing) {
        return;
    }
    // With no row selected, the record keeps its effect.
    if (const QListWidgetItem* row = m_effects->currentItem()) {
        m_state->light.effect = uint8_t(row->data(Qt::UserRole).toInt());
    }
    m_state->light.brightness = BrightnessLevelFromSlider(m_brightness->value());
    m_state->light.speed = SpeedLevelFromSlider(m_speed->value());
    m_state->light.multiColor = m_multiColour->isChecked() ? 1 : 0;
    m_state->light.direction = m_direction->isChecked() ? 1 : 0;
    // ShowColour runs so that the swatches, the value field and the colour field agree with the
    // record before it is posted without a completion callback.
    ShowColour();
    m_host.PostKeyboardLight(m_state->light);
}

void CKeyboardPage::UpdateTooltips() {
    const std::vector<SAssignment> assignments = m_host.KeyboardAssignments();
    // Hands AssignmentText the language's string for each key it asks about.
    const TranslateFunction translate = [this](std::string_view key) {
        return m_window.Skin()
            .Language()
            .Text(QString::fromUtf8(key.data(), qsizetype(key.size())))
            .toStdString();
    };
    for (size_t key = 0; key < size_t(kKeyboardPictureKeys); ++key) {
        const std::string_view name = kKeyboardKeyNames[key];
        QString tip = QString::fromUtf8(name.data(), qsizetype(name.size()));
        // Keys past the end of the table keep their bare name, for example every key while the
        // keyboard is absent and the table is empty. A name and an assignment text join as "name:
        // text".
        if (key < assignments.size()) {
            const std::string text =
                AssignmentText(NameAssignment(assignments[key], {}), translate);
            if (!text.empty()) {
                tip = tip.isEmpty() ? QString::fromStdString(text)
                                    : tip + QStringLiteral(": ") + QString::fromStdString(text);
            }
        }
        m_panel->SetKeyToolTip(int(key), tip);
    }
}

void CKeyboardPage::Retranslate() {
    UpdateTooltips();
    const std::vector<SEffectName>& names = m_state->names.BuiltIn(ELightKind::Keyboard);
    // Each row is renamed by the id it carries; ids outside the name table are left as they are.
    for (int row = 0; row < m_effects->count(); ++row) {
        QListWidgetItem* item = m_effects->item(row);
        const int id = item->data(Qt::UserRole).toInt();
        if (id >= 0 && size_t(id) < names.size()) {
            item->setText(EffectNameText(m_window.Skin().Language(), names[size_t(id)].name));
        }
    }
    m_colourValue->setToolTip(Text("kb_colour_value_tip"));
    m_colourField->setToolTip(Text("kb_colour_field_tip"));
    // checkedId is -1 when no option is checked, and max makes that read as 250 ms.
    const int delay = std::max(0, m_repeatDelay->checkedId());
    m_delayLabel->setText(Text("Repeat_Delay_Time") + QString::number(250 * (delay + 1)) +
                          QStringLiteral("ms"));
}

void CKeyboardPage::OnDpiChanged() {
    // Each size is the constructor's fixed pixel value passed through the window's scaling, so a
    // DPI change recomputes them all.
    const int side = m_window.Scaled(26);
    for (QAbstractButton* swatch : m_swatches->buttons()) {
        swatch->setFixedSize(side, side);
    }
    m_effects->setMinimumWidth(m_window.Scaled(220));
    m_panel->setMinimumHeight(m_window.Scaled(180));
    // The caps as the skin's key buttons would be: 11-pixel names, 6-pixel corners.
    m_panel->SetMetrics(m_window.Scaled(11), m_window.Scaled(6));
    m_colourValue->setFixedWidth(m_window.Scaled(84));
    m_colourField->setMinimumHeight(m_window.Scaled(56));
    m_colourField->SetMetrics(m_window.Scaled(6), m_window.Scaled(6));
    const int margin = m_window.Scaled(16);
    // The same 16- and 8-pixel margins the constructor set, rescaled.
    layout()->setContentsMargins(margin, m_window.Scaled(8), margin, m_window.Scaled(8));
}

void CKeyboardPage::PaintPreview() {
    // The host fills the frame buffer and returns how many entries it wrote.
    const size_t count = m_host.KeyboardFrame(m_state->frame);
    // Only entries that address a key on the picture are drawn.
    const size_t shown = std::min(count, m_state->frame.size());
    std::array<SKeyLight, kKeyboardPictureKeys> lights{};
    for (size_t i = 0; i < shown; ++i) {
        const SLed& led = m_state->frame[i];
        lights[i].colour = qRgb(led.red, led.green, led.blue) & 0xFFFFFFu;
        lights[i].alpha = led.brightness;
        // A key is lit only if it has some colour and a nonzero brightness; its brightness is also
        // used as the drawn alpha.
        lights[i].lit = (led.red | led.green | led.blue) != 0 && led.brightness != 0;
    }
    m_panel->SetLights(lights);
}

bool CKeyboardPage::IsPreviewRunning() const {
    // True from showEvent until hideEvent.
    return m_preview->isActive();
}

void CKeyboardPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The key table may have been read since the page was last shown.
    UpdateTooltips();
    // At the display's pace; never faster than the engine's own 60 frames a second.
    const QScreen* shown = screen();
    const double rate = shown != nullptr ? shown->refreshRate() : 60.0;
    // For example, 144 Hz is clamped to 60, and lround(1000 / 60) gives 17 ms. A 30 Hz display
    // gives 33 ms, and with no screen 60 Hz is assumed.
    m_preview->start(std::max(16, int(std::lround(1000.0 / std::clamp(rate, 1.0, 60.0)))));
    // Painted at once, so the picture does not wait a full interval for its first frame.
    PaintPreview();
}

void CKeyboardPage::hideEvent(QHideEvent* event) {
    // Stopping here means a hidden page never polls the host for frames.
    m_preview->stop();
    QWidget::hideEvent(event);
}

void CKeyboardPage::ShowSubPage(ESubPage page) {
    m_subPages->setCurrentIndex(int(page));
    // button returns null for an id that has no tab, and then nothing is checked.
    if (QAbstractButton* tab = m_tabs->button(int(page))) {
        tab->setChecked(true);
    }
}

int CKeyboardPage::CurrentSubPage() const {
    return m_subPages->currentIndex();
}

void CKeyboardPage::OnSelectionEnd() {
    const std::vector<int> keys = m_panel->SelectedKeys();
    // An empty selection opens nothing.
    if (!keys.empty()) {
        emit EditorRequested(keys);
    }
}

}  // namespace orvex
