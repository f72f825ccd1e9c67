/*
 * Builds and runs the lighting page of the device settings window as two widget trees. The
 * whole-device tree lists built-in effects followed by custom animations, and a stacked widget
 * beside it shows either a frame editor or the default settings. The area tree lists area effects
 * with their own settings. The constructor reads names and the animation list, builds both trees,
 * then Load fills them from the edited document. SelectEffectRow and SelectFrame fill controls
 * while m_showing is set so their signals do not reach RewriteFrame or Preview; user edits go
 * through RewriteFrame into m_frameData, and Save writes the record, the open animation and the
 * light config file.
 */
#include "ui/device_settings/light_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <array>
#include <climits>
#include <cstdint>

#include "lighting/colour_palettes.h"
#include "lighting/light_animation.h"
#include "lighting/light_settings.h"
#include "lighting/light_tables.h"
#include "platform/trace.h"
#include "profiles/identifier.h"
#include "profiles/json_value.h"
#include "profiles/light_levels.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "ui/device_settings/device_set_host.h"
#include "ui/device_settings/light_groups.h"
#include "ui/dialogs.h"
#include "ui/skin_window.h"

namespace orvex {
namespace {

// Upper bound of a frame's loop count; FrameFromControls and RewriteFrame both clamp to 1..999.
constexpr int kMaxLoopCount = 999;
// Fixed height hint given to every row that AddRow creates, in any of the page's lists.
constexpr int kRowHeight = 30;

// Any kind not matched here, keyboard included, maps to ELightKind::Keyboard.
ELightKind LightKindOf(int kind) {
    switch (kind) {
        case kSetMouse:
            return ELightKind::Mouse;
        case kSetMousePad:
            return ELightKind::MousePad;
        case kSetHeadset:
            return ELightKind::Headset;
        case kSetHub:
            return ELightKind::Hub;
        default:
            return ELightKind::Keyboard;
    }
}

// The swatches' own colours, as a layout gives them, for swatches the palettes file does not
// colour.
constexpr std::array<uint32_t, kMaxPaletteSwatches> kLayoutSwatches = {
    0xFFFF0000u, 0xFFFF8000u, 0xFFFFFF00u, 0xFF00FF00u, 0xFF00FFFFu, 0xFF0000FFu, 0xFF8000FFu,
    0xFFFF00FFu, 0xFFFF6080u, 0xFF80FF00u, 0xFF0099FFu, 0xFFFFC080u, 0xFFFFFFFFu, 0xFF808080u};

// Alpha is masked off and the hex is padded to six digits, e.g. 0xFF00FF00 gives "#00ff00".
QString ColourStyle(uint32_t rgb) {
    return QStringLiteral("background-color: #%1; border: 1px solid #666;")
        .arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

// Packs the channels as 0xRRGGBB, e.g. (255, 128, 0) gives 0xFF8000; the >> 16, >> 8 and uint8_t
// casts in FrameFromControls, Preview and Save undo it.
uint32_t RgbOf(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// Constructing the item with the list as parent appends it, and the list then owns it; width 0 in
// the size hint leaves the width to the list.
QListWidgetItem* AddRow(QListWidget* list, const QString& text) {
    // Names chosen by users are plain text: a list item never reads markup.
    auto* item = new QListWidgetItem(text, list);
    item->setSizeHint(QSize(0, kRowHeight));
    return item;
}

}  // namespace

// loaded is the record read by Load and kept so Save writes back fields this page does not edit;
// builtIn and custom are this element's rows, custom rows following built-in rows in m_effects in
// the same order.
struct CDeviceLightPage::SState {
    ELightKind kind = ELightKind::Keyboard;
    SLightRecord loaded{};
    SEffectNames names;
    std::vector<SEffectName> builtIn;
    std::vector<SAnimationListEntry> custom;
};

// Counts hidden built-in rows too, since they keep their places in the list.
int CDeviceLightPage::BuiltInRows() const {
    return int(m_state->builtIn.size());
}

// Returns name and guid pairs of the custom animations in list order, as currently edited, not as
// stored.
std::vector<std::pair<std::string, std::string>> CDeviceLightPage::CustomRows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const SAnimationListEntry& entry : m_state->custom) {
        rows.emplace_back(entry.name, entry.guid);
    }
    return rows;
}

// State must be filled before BuildWhole adds rows from it, and both trees must exist before Load,
// which touches controls in each; an m_element out of range leaves builtIn and custom empty.
CDeviceLightPage::CDeviceLightPage(CSkinWindow& window, IDeviceSetHost& host,
                                   const SDeviceSetRequest& request, QWidget* parent)
    : QObject(parent),
      m_window(window),
      m_host(host),
      m_kind(request.deviceKind),
      m_element(DeviceSetElement(request)),
      m_selection(request.selection),
      m_state(std::make_unique<SState>()) {
    m_state->kind = LightKindOf(request.deviceKind);
    // Whole-device mode only when every mark is 1; an empty selection also counts, since all_of on
    // an empty range is true. This flag picks the Preview and Save paths.
    m_wholeDevice =
        std::all_of(m_selection.begin(), m_selection.end(), [](uint8_t mark) { return mark == 1; });
    // Effect names for every lighting kind; the per-element lists are picked by m_element here and
    // in BuildAnimationEditor and BuildArea.
    m_state->names = LoadEffectNames(m_host.Storage());
    if (m_element >= 0 && m_element < int(kLightKindCount)) {
        m_state->builtIn = m_state->names.builtIn[size_t(m_element)];
        // The config file is read once here; edits to the list live in m_state until Save rewrites
        // the file.
        const TAnimationLists lists = ReadLightConfig(
            m_host.Storage().Read(m_host.Storage().Paths().DataFile(kLightConfigFile)));
        m_state->custom = lists[size_t(m_element)];
        if (lists[size_t(m_element)].empty()) {
            // A trace line is written when this element has no custom animations.
            Trace("没有灯光信息可以显示");
        }
    }
    m_whole = BuildWhole(parent);
    m_area = BuildArea(parent);
    Load();
}

CDeviceLightPage::~CDeviceLightPage() = default;

// Looks up translated text by key through the skin's language, for combo items that SetTextKey
// does not bind.
QString CDeviceLightPage::Text(const char* key) const {
    return m_window.Skin().Language().Text(QString::fromLatin1(key));
}

// Creates one settings block and hands its controls back through the reference parameters, so each
// caller keeps its own set. Object names are the prefix plus the layout names that ShowGroups
// later finds with findChild; the "custom_" block is an exception, with unprefixed slider names
// and "7color".
QWidget* CDeviceLightPage::BuildSettings(QWidget* parent, const QString& prefix,
                                         QButtonGroup*& swatches, QCheckBox*& cycling,
                                         QSlider*& brightness, QSlider*& speed, QLabel*& colour,
                                         int palette) {
    auto* box = new QWidget(parent);
    box->setObjectName(prefix + QStringLiteral("lighteffect_layout"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    const auto label = [&](const char* key, int row) {
        auto* l = new QLabel(box);
        m_window.SetTextKey(l, QString::fromLatin1(key));
        grid->addWidget(l, row, 0);
    };

    label("kb_colour", 0);
    auto* swatchRow = new QWidget(box);
    swatchRow->setObjectName(prefix + QStringLiteral("colorbutton_layout"));
    auto* swatchLayout = new QGridLayout(swatchRow);
    swatchLayout->setContentsMargins(0, 0, 0, 0);
    swatchLayout->setSpacing(4);
    swatches = new QButtonGroup(box);
    // Colours come from the palette file; a swatch it leaves without colour takes the
    // kLayoutSwatches colour at the same index. The count is capped by both colours.count and
    // kMaxPaletteSwatches.
    const SColourPalette colours =
        CColourPalettes(m_host.Storage()).Load(static_cast<EColourPalette>(palette));
    const QString swatchName = QString::fromLatin1(
        PaletteInfo(static_cast<EColourPalette>(palette)).controlName.data(),
        qsizetype(PaletteInfo(static_cast<EColourPalette>(palette)).controlName.size()));
    for (int i = 0; i < colours.count && i < kMaxPaletteSwatches; ++i) {
        const uint32_t argb = colours.colours[size_t(i)].value_or(kLayoutSwatches[size_t(i)]);
        auto* swatch = new QPushButton(swatchRow);
        swatch->setObjectName(swatchName + QString::number(i));
        swatch->setCheckable(true);
        swatch->setFixedSize(m_window.Scaled(18), m_window.Scaled(18));
        // The colour rides on the button as a property; the click handlers read it back and drop
        // the alpha.
        swatch->setProperty("argb", argb);
        swatch->setStyleSheet(ColourStyle(argb));
        swatches->addButton(swatch, i);
        // Seven swatches per row, e.g. swatch 9 goes to row 1, column 2; the stretch on column 7
        // keeps them packed to the left.
        swatchLayout->addWidget(swatch, i / 7, i % 7);
    }
    swatchLayout->setColumnStretch(7, 1);
    grid->addWidget(swatchRow, 0, 1);

    colour = new QLabel(box);
    colour->setObjectName(prefix + QStringLiteral("colorpallet_layout"));
    colour->setFixedSize(m_window.Scaled(36), m_window.Scaled(18));
    grid->addWidget(colour, 0, 2);

    cycling = new QCheckBox(box);
    // This naming rule is repeated in ShowGroups; the two must change together or the cycling box
    // is never enabled or disabled.
    cycling->setObjectName(prefix == QLatin1String("custom_") ? QStringLiteral("7color")
                                                              : prefix + QStringLiteral("7Color"));
    m_window.SetTextKey(cycling, QStringLiteral("kb_multicolour"));
    grid->addWidget(cycling, 1, 1, 1, 2);

    const QString base = prefix == QLatin1String("custom_") ? QString() : prefix;
    label("kb_brightness", 2);
    brightness = new QSlider(Qt::Horizontal, box);
    brightness->setObjectName(base + QStringLiteral("light_slider"));
    // Slider positions run 0..29; the Light levels library converts them to stored levels and
    // back.
    brightness->setRange(0, 29);
    grid->addWidget(brightness, 2, 1, 1, 2);
    label("kb_speed", 3);
    speed = new QSlider(Qt::Horizontal, box);
    speed->setObjectName(base + QStringLiteral("speed_slider"));
    speed->setRange(0, 29);
    grid->addWidget(speed, 3, 1, 1, 2);
    // The sliders rest on their fixed points only.
    QSlider* b = brightness;
    QSlider* s = speed;
    // When a position is snapped, setValue emits valueChanged again with the fixed point, which
    // snaps to itself, so this stops after one round; handlers connected later run for both
    // emissions but read value(), which is already snapped.
    connect(brightness, &QSlider::valueChanged, this, [b](int position) {
        if (SnapBrightnessSlider(position) != position) {
            b->setValue(SnapBrightnessSlider(position));
        }
    });
    connect(speed, &QSlider::valueChanged, this, [s](int position) {
        if (SnapSpeedSlider(position) != position) {
            s->setValue(SnapSpeedSlider(position));
        }
    });
    return box;
}

// Left side holds the effect list, the empty-list label, the name buttons and the hidden name box.
// The stacked widget holds the animation editor at index 0 and the default settings at index 1;
// SelectEffectRow switches by these indices.
QWidget* CDeviceLightPage::BuildWhole(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("light_whole_page"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* left = new QVBoxLayout;
    m_effects = new QListWidget(page);
    m_effects->setObjectName(QStringLiteral("light_name_list"));
    m_effects->setMinimumWidth(m_window.Scaled(170));
    left->addWidget(m_effects, 1);
    m_noData = new QLabel(page);
    m_noData->setObjectName(QStringLiteral("light_no_date"));
    m_window.SetTextKey(m_noData, QStringLiteral("light_no_date"));
    left->addWidget(m_noData);
    auto* nameButtons = new QHBoxLayout;
    // The buttons are found again below by object name, so these names and the findChild calls
    // must match.
    for (const auto& [name, key] : {std::pair{"add_light_name", "light_add_text"},
                                    std::pair{"sub_light_name", "light_sub_text"},
                                    std::pair{"edit_light_name", "light_rename_text"}}) {
        auto* button = new QPushButton(page);
        button->setObjectName(QString::fromLatin1(name));
        m_window.SetTextKey(button, QString::fromLatin1(key));
        nameButtons->addWidget(button);
    }
    left->addLayout(nameButtons);
    m_nameEdit = new QLineEdit(page);
    m_nameEdit->setObjectName(QStringLiteral("light_name_edit"));
    // Names are cut at 64 characters while typing.
    m_nameEdit->setMaxLength(64);
    m_nameEdit->hide();
    left->addWidget(m_nameEdit);
    layout->addLayout(left, 3);

    m_animationLayout = new QStackedWidget(page);
    m_animationLayout->setObjectName(QStringLiteral("light_animation_layout"));
    m_animationLayout->addWidget(BuildAnimationEditor(m_animationLayout));
    m_animationLayout->addWidget(BuildSettings(
        m_animationLayout, QStringLiteral("default_"), m_defaultSwatches, m_defaultCycling,
        m_defaultBrightness, m_defaultSpeed, m_defaultShown, int(EColourPalette::Default)));
    layout->addWidget(m_animationLayout, 7);

    // Row r below builtIn.size() is built-in effect r; any later row is custom[r -
    // builtIn.size()]. SelectedCustom, EffectOfRow and Load all rely on this order.
    for (size_t i = 0; i < m_state->builtIn.size(); ++i) {
        // Hidden rows keep their place, so that row number and effect id stay equal.
        AddRow(m_effects, QString::fromStdString(m_state->builtIn[i].name))
            ->setHidden(!m_state->builtIn[i].visible);
    }
    for (const SAnimationListEntry& entry : m_state->custom) {
        AddRow(m_effects, QString::fromStdString(entry.name));
    }

    // Programmatic selection made under m_showing does not reload the row; user clicks and
    // unguarded setCurrentRow calls do.
    connect(m_effects, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showing) {
            SelectEffectRow(row);
        }
    });
    connect(page->findChild<QPushButton*>(QStringLiteral("add_light_name")), &QPushButton::clicked,
            this, [this] { ShowName(true); });
    // Renaming is offered only for a custom row; ShowName relies on this check.
    connect(page->findChild<QPushButton*>(QStringLiteral("edit_light_name")), &QPushButton::clicked,
            this, [this] {
                if (SelectedCustom()) {
                    ShowName(false);
                }
            });
    connect(page->findChild<QPushButton*>(QStringLiteral("sub_light_name")), &QPushButton::clicked,
            this, [this] { RemoveCustom(); });
    // A failed commit (empty or duplicate name) leaves the box open and the add or rename flags
    // set.
    connect(m_nameEdit, &QLineEdit::returnPressed, this, [this] { CommitName(); });
    connect(m_nameEdit, &QLineEdit::editingFinished, this, [this] {
        // Losing the focus hides the box without adding or renaming.
        if (!m_nameEdit->hasFocus()) {
            m_adding = m_renaming = false;
            m_nameEdit->hide();
        }
    });

    // Edits on the default controls preview only when made by the user, not while Load fills them.
    const auto changed = [this] {
        if (!m_showing) {
            Preview();
        }
    };
    connect(m_defaultSwatches, &QButtonGroup::idClicked, this, [this, changed](int id) {
        // The chosen colour is kept without alpha, the form Preview and Save split into channels.
        m_defaultColour = m_defaultSwatches->button(id)->property("argb").toUInt() & 0xFFFFFFu;
        m_defaultShown->setStyleSheet(ColourStyle(m_defaultColour));
        changed();
    });
    connect(m_defaultCycling, &QCheckBox::toggled, this, changed);
    connect(m_defaultBrightness, &QSlider::valueChanged, this, changed);
    connect(m_defaultSpeed, &QSlider::valueChanged, this, changed);
    return page;
}

// The frame list gets four buttons in a two-column grid, e.g. the fourth (cell 3) lands at row 1,
// column 1. m_frames rows and m_frameData entries stay parallel, index for index; every handler
// that adds or removes one does the same to the other.
QWidget* CDeviceLightPage::BuildAnimationEditor(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("light_animation_page"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* left = new QVBoxLayout;
    m_frames = new QListWidget(page);
    m_frames->setObjectName(QStringLiteral("light_animation_name"));
    left->addWidget(m_frames, 1);
    auto* frameButtons = new QGridLayout;
    int cell = 0;
    for (const auto& [name, key] : {std::pair{"add_light_animation_btn", "light_frame_add"},
                                    std::pair{"sub_light_animation_btn", "light_frame_sub"},
                                    std::pair{"clean_light_animation_btn", "light_frame_clean"},
                                    std::pair{"save_light_animation_btn", "light_frame_save"}}) {
        auto* button = new QPushButton(page);
        button->setObjectName(QString::fromLatin1(name));
        m_window.SetTextKey(button, QString::fromLatin1(key));
        frameButtons->addWidget(button, cell / 2, cell % 2);
        ++cell;
    }
    left->addLayout(frameButtons);
    layout->addLayout(left, 4);

    auto* right = new QVBoxLayout;
    auto* combos = new QGridLayout;
    const auto label = [&](const char* key, int row) {
        auto* l = new QLabel(page);
        m_window.SetTextKey(l, QString::fromLatin1(key));
        combos->addWidget(l, row, 0);
    };
    label("light_mode_text", 0);
    m_mode = new QComboBox(page);
    m_mode->setObjectName(QStringLiteral("light_mode_combo"));
    // A mode's combo index is the frame's mode value, both in SelectFrame and FrameFromControls,
    // and AnimationLightGroups looks up its groups by the same index.
    if (m_element >= 0 && m_element < int(kLightKindCount)) {
        for (const SEffectName& mode : m_state->names.modes[size_t(m_element)]) {
            m_mode->addItem(QString::fromStdString(mode.name));
        }
    }
    combos->addWidget(m_mode, 0, 1, 1, 2);
    label("light_direction_text", 1);
    m_directionCombo = new QComboBox(page);
    m_directionCombo->setObjectName(QStringLiteral("light_fx_combo"));
    // Index 0 stands for direction 0 and index 1 for any non-zero direction.
    m_directionCombo->addItem(Text("light_direction_0"));
    m_directionCombo->addItem(Text("light_direction_1"));
    combos->addWidget(m_directionCombo, 1, 1, 1, 2);
    label("light_loop_text", 2);
    m_loop = new QComboBox(page);
    m_loop->setObjectName(QStringLiteral("light_loop_combo"));
    // Index 1 sets the frame's cycle flag; index 0 loops a counted number of times.
    m_loop->addItem(Text("light_loop_count"));
    m_loop->addItem(Text("light_loop_forever"));
    combos->addWidget(m_loop, 2, 1);
    m_loopCount = new QLineEdit(page);
    m_loopCount->setObjectName(QStringLiteral("light_loop_count_edit"));
    // The validator lets 0..99999 through while typing; RewriteFrame pulls values outside 1..999
    // back into range.
    m_loopCount->setValidator(new QIntValidator(0, 99999, m_loopCount));
    m_loopCount->setMaximumWidth(m_window.Scaled(60));
    combos->addWidget(m_loopCount, 2, 2);
    label("light_time_text", 3);
    m_time = new QLineEdit(page);
    m_time->setObjectName(QStringLiteral("light_action_time_edit"));
    // Frame time in milliseconds, as ShowFrameRow labels it.
    m_time->setValidator(new QIntValidator(0, 600000, m_time));
    combos->addWidget(m_time, 3, 1, 1, 2);
    right->addLayout(combos);
    right->addWidget(BuildSettings(page, QStringLiteral("custom_"), m_frameSwatches, m_frameCycling,
                                   m_frameBrightness, m_frameSpeed, m_frameShown,
                                   int(EColourPalette::Main)));
    right->addStretch(1);
    layout->addLayout(right, 5);

    connect(m_frames, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showing) {
            SelectFrame(row);
        }
    });
    connect(page->findChild<QPushButton*>(QStringLiteral("add_light_animation_btn")),
            &QPushButton::clicked, this, [this] { AddFrame(); });
    connect(page->findChild<QPushButton*>(QStringLiteral("sub_light_animation_btn")),
            &QPushButton::clicked, this, [this] {
                // m_frameData is erased before the row is taken, so any currentRowChanged that
                // takeItem raises makes SelectFrame read the shortened data.
                const int row = m_frames->currentRow();
                if (row < 0 || size_t(row) >= m_frameData.size()) {
                    return;
                }
                m_frameData.erase(m_frameData.begin() + row);
                delete m_frames->takeItem(row);
                Preview();
            });
    connect(page->findChild<QPushButton*>(QStringLiteral("clean_light_animation_btn")),
            &QPushButton::clicked, this, [this] {
                // Both lists empty together, keeping them parallel.
                m_frameData.clear();
                m_frames->clear();
                Preview();
            });
    connect(page->findChild<QPushButton*>(QStringLiteral("save_light_animation_btn")),
            &QPushButton::clicked, this, [this] { SaveAnimation(); });

    // Frame control edits rewrite the selected frame only when made by the user.
    const auto rewrite = [this] {
        if (!m_showing) {
            RewriteFrame();
        }
    };
    connect(m_mode, &QComboBox::currentIndexChanged, this, rewrite);
    connect(m_directionCombo, &QComboBox::currentIndexChanged, this, rewrite);
    connect(m_loop, &QComboBox::currentIndexChanged, this, rewrite);
    // textEdited fires only on typing, so setText in SelectFrame and RewriteFrame does not call
    // back here.
    connect(m_loopCount, &QLineEdit::textEdited, this, rewrite);
    connect(m_time, &QLineEdit::textEdited, this, rewrite);
    connect(m_frameCycling, &QCheckBox::toggled, this, rewrite);
    connect(m_frameBrightness, &QSlider::valueChanged, this, rewrite);
    connect(m_frameSpeed, &QSlider::valueChanged, this, rewrite);
    connect(m_frameSwatches, &QButtonGroup::idClicked, this, [this, rewrite](int id) {
        // Same colour handling as the default swatches, but stored in m_frameColour for
        // FrameFromControls.
        m_frameColour = m_frameSwatches->button(id)->property("argb").toUInt() & 0xFFFFFFu;
        m_frameShown->setStyleSheet(ColourStyle(m_frameColour));
        rewrite();
    });
    return page;
}

// Hidden area rows keep their places, so the row number is the area mode Save writes. Area edits
// neither preview nor rewrite anything; they are read only by Save.
QWidget* CDeviceLightPage::BuildArea(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("light_area_page"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_areaEffects = new QListWidget(page);
    m_areaEffects->setObjectName(QStringLiteral("area_light_name_list"));
    if (m_element >= 0 && m_element < int(kLightKindCount)) {
        for (const SEffectName& name : m_state->names.area[size_t(m_element)]) {
            AddRow(m_areaEffects, QString::fromStdString(name.name))->setHidden(!name.visible);
        }
    }
    layout->addWidget(m_areaEffects, 2);
    auto* settings =
        BuildSettings(page, QStringLiteral("area_"), m_areaSwatches, m_areaCycling,
                      m_areaBrightness, m_areaSpeed, m_areaShown, int(EColourPalette::Area));
    auto* right = new QVBoxLayout;
    right->addWidget(settings);
    right->addStretch(1);
    layout->addLayout(right, 5);
    // Choosing an area row only changes which area controls are enabled.
    connect(m_areaEffects, &QListWidget::currentRowChanged, this,
            [this](int row) { ShowGroups(AreaLightGroups(m_kind, row), QStringLiteral("area_")); });
    connect(m_areaSwatches, &QButtonGroup::idClicked, this, [this](int id) {
        m_areaColour = m_areaSwatches->button(id)->property("argb").toUInt() & 0xFFFFFFu;
        m_areaShown->setStyleSheet(ColourStyle(m_areaColour));
    });
    return page;
}

// Fills the default controls from the element of the edited document under m_showing, then selects
// the stored effect, which previews it.
void CDeviceLightPage::Load() {
    m_showing = true;
    const Json::Value document = m_host.Storage().Read(m_host.EditedDocument());
    const Json::Value& element = GetDeviceElement(document, m_element);
    m_state->loaded = LightRecordFromElement(element);
    m_direction = m_state->loaded.direction;
    m_defaultColour = RgbOf(m_state->loaded.red, m_state->loaded.green, m_state->loaded.blue);
    m_defaultShown->setStyleSheet(ColourStyle(m_defaultColour));
    // Area and frame colours are not part of the record, so they show their current member values.
    m_areaShown->setStyleSheet(ColourStyle(m_areaColour));
    m_frameShown->setStyleSheet(ColourStyle(m_frameColour));
    m_defaultBrightness->setValue(BrightnessSliderFromLevel(m_state->loaded.brightness));
    m_defaultSpeed->setValue(SpeedSliderFromLevel(m_state->loaded.speed));
    m_defaultCycling->setChecked(m_state->loaded.multiColor != 0);
    // Area sliders start at their top position, 29.
    m_areaBrightness->setValue(29);
    m_areaSpeed->setValue(29);
    // The label counts hidden rows as rows, so it shows only when the list has none at all.
    m_noData->setVisible(m_effects->count() == 0);
    m_showing = false;

    // The stored effect: a built-in one by its row, a custom animation after the built-in
    // rows.
    int row = -1;
    // A built-in effect id is its row and an id past the named rows gives no row; custom entry n
    // is row builtIn.size() + n, e.g. 13 built-in rows and entry 2 give row 15.
    if (IsBuiltInEffect(m_state->kind, m_state->loaded.effect)) {
        row = m_state->loaded.effect < m_state->builtIn.size() ? int(m_state->loaded.effect) : -1;
    } else if (const auto entry = AnimationEntryForEffect(m_state->kind, m_state->loaded.effect);
               entry && *entry < m_state->custom.size()) {
        row = int(m_state->builtIn.size() + *entry);
    }
    if (row >= 0) {
        // The guarded setCurrentRow keeps the signal handler quiet, so SelectEffectRow runs once,
        // directly.
        m_showing = true;
        m_effects->setCurrentRow(row);
        m_showing = false;
        SelectEffectRow(row);
    } else {
        // With no stored effect found, every default_ group is disabled.
        ShowGroups(0, QStringLiteral("default_"));
    }
    // Area controls stay disabled until an area row is chosen.
    ShowGroups(0, QStringLiteral("area_"));
}

// Maps the current row to an index in custom, e.g. 13 built-in rows and row 15 give 2; built-in
// rows, row -1 and rows past the end give nullopt.
std::optional<size_t> CDeviceLightPage::SelectedCustom() const {
    const int row = m_effects->currentRow();
    if (row < int(m_state->builtIn.size()) ||
        size_t(row) >= m_state->builtIn.size() + m_state->custom.size()) {
        return std::nullopt;
    }
    return size_t(row) - m_state->builtIn.size();
}

// Built-in rows are their own effect ids.
uint8_t CDeviceLightPage::EffectOfRow(int row) const {
    if (row < int(m_state->builtIn.size())) {
        return uint8_t(row);
    }
    // Custom animation n is effect offset + n, whatever the number of named built-in rows.
    return uint8_t(BuiltInEffectCount(m_state->kind) + (row - int(m_state->builtIn.size())));
}

// Enables or disables each named control of a block by its group bit; names not found under the
// chosen root are skipped. Only "area_" searches the area tree, while "default_" and "custom_"
// search the whole-device tree. The last groups shown are kept in m_groups.
void CDeviceLightPage::ShowGroups(uint8_t groups, const QString& prefix) {
    m_groups = groups;
    QWidget* root = prefix == QLatin1String("area_") ? m_area.data() : m_whole.data();
    const auto enable = [&](const QString& name, uint8_t bit) {
        if (auto* w = root->findChild<QWidget*>(name)) {
            w->setEnabled((groups & bit) != 0);
        }
    };
    // Same naming rule as BuildSettings: custom_ sliders have no prefix.
    const QString base = prefix == QLatin1String("custom_") ? QString() : prefix;
    enable(prefix + QStringLiteral("colorbutton_layout"), kGroupSwatches);
    enable(prefix + QStringLiteral("colorpallet_layout"), kGroupPalette);
    enable(base + QStringLiteral("light_slider"), kGroupBrightness);
    enable(base + QStringLiteral("speed_slider"), kGroupSpeed);
    enable(prefix == QLatin1String("custom_") ? QStringLiteral("7color")
                                              : prefix + QStringLiteral("7Color"),
           kGroupCycling);
    if (prefix == QLatin1String("custom_")) {
        // The mode combo stays enabled while it has items even when groups is 0, so a mode can
        // still be picked to enable the rest.
        m_mode->setEnabled(groups != 0 || m_mode->count() > 0);
        // AnimationLightGroups adds the combos bit to every non-zero result, so loop controls
        // follow whether the mode is known.
        m_loop->setEnabled((groups & kGroupCombos) != 0);
        m_loopCount->setEnabled((groups & kGroupCombos) != 0);
        m_directionCombo->setEnabled((groups & kGroupDirection) != 0);
    }
}

// Clears the frame editor, then shows the default settings for a built-in row or loads the custom
// animation's frames from its guid file. Row -1 returns after clearing, without a preview; every
// other path ends in Preview, which sends the loaded frames for a custom row.
void CDeviceLightPage::SelectEffectRow(int row) {
    m_showing = true;
    m_frames->clear();
    m_frameData.clear();
    m_showing = false;
    if (row < 0) {
        return;
    }
    if (row < int(m_state->builtIn.size())) {
        m_animationLayout->setCurrentIndex(1);
        ShowGroups(BuiltInLightGroups(m_kind, row), QStringLiteral("default_"));
    } else if (const auto custom = SelectedCustom()) {
        m_animationLayout->setCurrentIndex(0);
        // The hidden name box is prefilled with the animation's name.
        m_nameEdit->setText(QString::fromStdString(m_state->custom[*custom].name));
        const auto path = m_host.Storage().Paths().IdentifierFile(m_state->custom[*custom].guid,
                                                                  kLightAnimationExtension);
        m_showing = true;
        // Frames are shown under m_showing so their rows do not trigger SelectFrame one by one.
        for (const SLightFrame& frame : ReadLightFrames(m_host.Storage().Read(path))) {
            m_frameData.push_back(frame);
            ShowFrameRow(int(m_frameData.size()) - 1, frame);
        }
        m_showing = false;
        if (!m_frameData.empty()) {
            m_frames->setCurrentRow(0);
            SelectFrame(0);
        } else {
            // With no frames, groups follow whatever mode the combo still shows.
            ShowGroups(AnimationLightGroups(m_kind, m_mode->currentIndex()),
                       QStringLiteral("custom_"));
        }
    }
    Preview();
}

// Reuses the item at row or appends a new one, so this both draws new frames and redraws edited
// ones.
void CDeviceLightPage::ShowFrameRow(int row, const SLightFrame& frame) {
    QListWidgetItem* item = row < m_frames->count() ? m_frames->item(row) : nullptr;
    if (item == nullptr) {
        item = AddRow(m_frames, QString());
    }
    const QString mode =
        frame.mode < m_mode->count() ? m_mode->itemText(frame.mode) : QString::number(frame.mode);
    item->setText(QStringLiteral("%1  ·  %2 ms").arg(mode).arg(frame.time));
    // With colour cycling the row shows no colour of its own.
    item->setData(Qt::DecorationRole, frame.multiColor != 0
                                          ? QVariant()
                                          : QVariant(QColor(frame.red, frame.green, frame.blue)));
}

void CDeviceLightPage::SelectFrame(int row) {
    if (row < 0 || size_t(row) >= m_frameData.size()) {
        return;
    }
    const SLightFrame& frame = m_frameData[size_t(row)];
    m_showing = true;
    m_frameColour = RgbOf(frame.red, frame.green, frame.blue);
    m_frameShown->setStyleSheet(ColourStyle(m_frameColour));
    // A mode outside the combo's items clears the selection (-1), and AnimationLightGroups then
    // gives 0, disabling every custom group but the mode combo.
    m_mode->setCurrentIndex(frame.mode < m_mode->count() ? frame.mode : -1);
    m_loop->setCurrentIndex(frame.cycle != 0 ? 1 : 0);
    m_loopCount->setText(QString::number(frame.cycleTime));
    m_directionCombo->setCurrentIndex(frame.direction != 0 ? 1 : 0);
    m_frameCycling->setChecked(frame.multiColor != 0);
    m_time->setText(QString::number(frame.time));
    m_frameBrightness->setValue(BrightnessSliderFromLevel(frame.brightness));
    m_frameSpeed->setValue(SpeedSliderFromLevel(frame.speed));
    m_showing = false;
    // Groups are shown after m_showing is cleared, from the combo's index rather than the frame's
    // raw mode.
    ShowGroups(AnimationLightGroups(m_kind, m_mode->currentIndex()), QStringLiteral("custom_"));
}

// Reverses SelectFrame: no mode selection is stored as mode 0, an empty time as 0 and an empty or
// out-of-range loop count as 1..999 after clamping.
SLightFrame CDeviceLightPage::FrameFromControls() const {
    SLightFrame frame;
    frame.mode = uint8_t(std::max(0, m_mode->currentIndex()));
    frame.brightness = BrightnessLevelFromSlider(m_frameBrightness->value());
    frame.speed = SpeedLevelFromSlider(m_frameSpeed->value());
    frame.direction = m_directionCombo->currentIndex() != 0 ? 1 : 0;
    frame.multiColor = m_frameCycling->isChecked() ? 1 : 0;
    frame.red = uint8_t(m_frameColour >> 16);
    frame.green = uint8_t(m_frameColour >> 8);
    frame.blue = uint8_t(m_frameColour);
    frame.time = m_time->text().toInt();
    frame.cycle = m_loop->currentIndex() == 1 ? 1 : 0;
    frame.cycleTime = std::clamp(m_loopCount->text().toInt(), 1, kMaxLoopCount);
    return frame;
}

// Groups are refreshed even with no frame selected, so picking a mode still enables its controls;
// only then is the selected frame replaced, redrawn and previewed.
void CDeviceLightPage::RewriteFrame() {
    const int row = m_frames->currentRow();
    // The count stays between 1 and 999, and the box says so.
    const int count = m_loopCount->text().toInt();
    // An empty box is left empty while typing; "0" becomes "1" and "5000" becomes "999".
    if (!m_loopCount->text().isEmpty() && (count < 1 || count > kMaxLoopCount)) {
        m_loopCount->setText(QString::number(std::clamp(count, 1, kMaxLoopCount)));
    }
    ShowGroups(AnimationLightGroups(m_kind, m_mode->currentIndex()), QStringLiteral("custom_"));
    if (row < 0 || size_t(row) >= m_frameData.size()) {
        return;
    }
    m_frameData[size_t(row)] = FrameFromControls();
    ShowFrameRow(row, m_frameData[size_t(row)]);
    Preview();
}

// Frames are added only while a custom animation is selected; the new frame comes from
// NewAnimationFrame, is selected quietly and then loaded into the controls once through
// SelectFrame.
void CDeviceLightPage::AddFrame() {
    if (!SelectedCustom()) {
        return;
    }
    const SLightFrame frame = NewAnimationFrame();
    m_frameData.push_back(frame);
    m_showing = true;
    ShowFrameRow(int(m_frameData.size()) - 1, frame);
    m_frames->setCurrentRow(int(m_frameData.size()) - 1);
    m_showing = false;
    SelectFrame(int(m_frameData.size()) - 1);
    Preview();
}

// Returns the frames as edited, which may differ from the file until SaveAnimation runs.
std::vector<SLightFrame> CDeviceLightPage::Frames() const {
    return m_frameData;
}

// Previews only in whole-device mode and with an effect row selected. Colour, brightness, speed
// and cycling come from the default controls, direction from the loaded record; a custom row sends
// the unsaved frames, a built-in row an empty list.
void CDeviceLightPage::Preview() {
    if (!m_wholeDevice) {
        return;
    }
    const int row = m_effects->currentRow();
    if (row < 0) {
        return;
    }
    SLightRecord record;
    record.effect = EffectOfRow(row);
    record.brightness = BrightnessLevelFromSlider(m_defaultBrightness->value());
    record.speed = SpeedLevelFromSlider(m_defaultSpeed->value());
    record.multiColor = m_defaultCycling->isChecked() ? 1 : 0;
    record.direction = m_direction;
    record.red = uint8_t(m_defaultColour >> 16);
    record.green = uint8_t(m_defaultColour >> 8);
    record.blue = uint8_t(m_defaultColour);
    m_host.PreviewLight(
        m_element, record,
        row >= int(m_state->builtIn.size()) ? m_frameData : std::vector<SLightFrame>{});
}

// When renaming, callers must have a custom row selected, as the edit button's handler checks;
// focus lets a later focus loss close the box.
void CDeviceLightPage::ShowName(bool adding) {
    m_adding = adding;
    m_renaming = !adding;
    m_nameEdit->setText(adding ? QString()
                               : QString::fromStdString(m_state->custom[*SelectedCustom()].name));
    m_nameEdit->show();
    m_nameEdit->setFocus();
}

// Returns false and leaves the box open when not adding or renaming, when the trimmed name is
// empty, when the renamed row is gone, or when the name is taken. Success changes only m_state and
// the list; the config file is written by Save.
bool CDeviceLightPage::CommitName() {
    const QString name = m_nameEdit->text().trimmed();
    if (!m_adding && !m_renaming) {
        return false;
    }
    if (name.isEmpty()) {
        return false;
    }
    // Row of the animation being renamed; past the end while adding.
    const size_t renamed = m_renaming ? SelectedCustom().value_or(SIZE_MAX) : SIZE_MAX;
    if (m_renaming && renamed == SIZE_MAX) {
        return false;
    }
    bool used = false;
    // Compared case-insensitively against built-in names, hidden ones included, e.g. "wave"
    // clashes with "Wave"; a renamed animation may keep its own name in another case because its
    // own index is skipped.
    for (const SEffectName& row : m_state->builtIn) {
        used |= QString::fromStdString(row.name).compare(name, Qt::CaseInsensitive) == 0;
    }
    for (size_t i = 0; i < m_state->custom.size(); ++i) {
        used |=
            renamed != i &&
            QString::fromStdString(m_state->custom[i].name).compare(name, Qt::CaseInsensitive) == 0;
    }
    if (used) {
        ShowMessageBox(m_window, QString(), Text("message_text_5"), false);
        return false;
    }
    if (m_adding) {
        CSystemClock clock;
        // On a clash with a listed guid, a fresh identifier plus "_0", then "_1" and so on is
        // tried until no listed entry has it.
        std::string guid = NewIdentifier(clock);
        // Two animations added within one millisecond still get files of their own.
        for (int n = 0; std::any_of(m_state->custom.begin(), m_state->custom.end(),
                                    [&](const auto& e) { return e.guid == guid; });
             ++n) {
            guid = NewIdentifier(clock) + "_" + std::to_string(n);
        }
        m_state->custom.push_back({name.toStdString(), guid});
        AddRow(m_effects, name);
        // This unguarded selection runs SelectEffectRow, opening the new animation with no frames,
        // since no file exists yet.
        m_effects->setCurrentRow(m_effects->count() - 1);
    } else {
        m_state->custom[renamed].name = name.toStdString();
        // The list row of custom entry renamed is builtIn.size() + renamed.
        m_effects->item(int(m_state->builtIn.size() + renamed))->setText(name);
    }
    m_adding = m_renaming = false;
    m_nameEdit->hide();
    // The list has at least one row now.
    m_noData->hide();
    return true;
}

void CDeviceLightPage::RemoveCustom() {
    // The entry and its row are removed together, then the last row is selected, which loads it
    // through SelectEffectRow; the config file changes only on Save.
    const auto custom = SelectedCustom();
    if (!custom) {
        return;
    }
    // The animation file stays: another game mode's document may still name its effect.
    m_state->custom.erase(m_state->custom.begin() + std::ptrdiff_t(*custom));
    // custom is erased first, so handlers raised by takeItem see the shortened list.
    delete m_effects->takeItem(int(m_state->builtIn.size() + *custom));
    m_effects->setCurrentRow(m_effects->count() - 1);
    m_noData->setVisible(m_effects->count() == 0);
}

// Writes the in-memory frames to the animation's guid file; an empty path or a failed write is
// only traced, and callers are not told.
void CDeviceLightPage::SaveAnimation() {
    const auto custom = SelectedCustom();
    if (!custom) {
        return;
    }
    const auto path = m_host.Storage().Paths().IdentifierFile(m_state->custom[*custom].guid,
                                                              kLightAnimationExtension);
    if (path.empty() || !m_host.Storage().Write(path, AnimationDocument(m_frameData))) {
        Trace("light animation: file not written");
    }
}

// Returns false when there is no edited document or, in area mode, no area row; otherwise true
// only if the element was stored and, for an in-range element, the config file written.
bool CDeviceLightPage::Save() {
    CStorage& storage = m_host.Storage();
    const auto document = m_host.EditedDocument();
    if (document.empty()) {
        return false;
    }
    if (!m_wholeDevice) {
        const int row = m_areaEffects->currentRow();
        if (row < 0) {
            return false;
        }
        // One entry built from the area controls, with direction 0 and the area row as mode.
        SLightListEntry entry;
        entry.present = true;
        entry.red = uint8_t(m_areaColour >> 16);
        entry.green = uint8_t(m_areaColour >> 8);
        entry.blue = uint8_t(m_areaColour);
        entry.mode = uint8_t(row);
        entry.direction = 0;
        entry.multiColor = m_areaCycling->isChecked() ? 1 : 0;
        entry.speed = SpeedLevelFromSlider(m_areaSpeed->value());
        entry.brightness = BrightnessLevelFromSlider(m_areaBrightness->value());
        // The list is grown to one entry per mark and only entries marked 1 are replaced, e.g.
        // marks {1, 0, 1} overwrite entries 0 and 2 and keep entry 1.
        const std::vector<uint8_t> marks = m_selection;
        return ModifyDeviceElement(storage, document, m_element, [&](Json::Value& element) {
                   std::vector<SLightListEntry> list = ReadLightList(element);
                   if (list.size() < marks.size()) {
                       list.resize(marks.size());
                   }
                   for (size_t j = 0; j < marks.size(); ++j) {
                       if (marks[j] == 1) {
                           list[j] = entry;
                       }
                   }
                   WriteLightList(element, list);
                   return true;
               }) == EStoreResult::Stored;
    }
    // An open animation is saved with the rest, so that confirming never loses frames.
    SaveAnimation();
    const int row = m_effects->currentRow();
    // Starting from the loaded record keeps stored fields this page does not show, direction among
    // them; the effect changes only when a row is selected.
    SLightRecord record = m_state->loaded;
    if (row >= 0) {
        record.effect = EffectOfRow(row);
    }
    record.red = uint8_t(m_defaultColour >> 16);
    record.green = uint8_t(m_defaultColour >> 8);
    record.blue = uint8_t(m_defaultColour);
    record.brightness = BrightnessLevelFromSlider(m_defaultBrightness->value());
    record.speed = SpeedLevelFromSlider(m_defaultSpeed->value());
    record.multiColor = m_defaultCycling->isChecked() ? 1 : 0;
    const size_t elements = m_selection.size();
    const bool stored =
        ModifyDeviceElement(storage, document, m_element, [&](Json::Value& element) {
            StoreLightRecord(element, record);
            // The area list is replaced by one value-initialised entry per selection element, so a
            // whole-device save drops per-area settings.
            WriteLightList(element, std::vector<SLightListEntry>(elements));
            return true;
        }) == EStoreResult::Stored;
    bool listed = true;
    if (m_element >= 0 && m_element < int(kLightKindCount)) {
        const auto configPath = storage.Paths().DataFile(kLightConfigFile);
        // The file's lists for every kind are read so that only this element's list is replaced by
        // the edited one.
        TAnimationLists lists = ReadLightConfig(storage.Read(configPath));
        lists[size_t(m_element)] = m_state->custom;
        // Members of the file this program does not know stay.
        Json::Value config = storage.Read(configPath);
        if (!config.isObject()) {
            config = Json::Value(Json::objectValue);
        }
        // Only the LightInfo member is replaced in the object read from the file.
        config["LightInfo"] = LightConfigDocument(lists)["LightInfo"];
        listed = storage.Write(configPath, config);
    }
    // A failure in either write makes the save fail, though the other write may already have
    // happened.
    return stored && listed;
}

}  // namespace orvex
