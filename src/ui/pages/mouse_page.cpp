/*
 * Adds the mouse's own parts to the lit page: a picture with button areas that light up on hover
 * and LED previews along both sides, a performance sub-page, and two entry tabs whose clicks emit
 * ButtonsRequested and FactoryResetRequested. The performance sub-page holds the DPI stages,
 * report rate, pointer speed, wheel lines and double click. Each user edit becomes an SMouseChange
 * sent through Post, and OnOutcome shows the host's answer. For a DPI change, OnOutcome writes the
 * stored value back into m_stages; on a refusal it reloads the page. Reload reads the shown
 * document into the widgets while m_showing is set, so the signal handlers do not post those
 * values back. ShowStages and ShowUnits then redraw the parts that depend on them.
 */
#include "ui/pages/mouse_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "lighting/light_tables.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "settings/mouse_settings.h"
#include "ui/skin_buttons.h"
#include "ui/skin_panels.h"
#include "ui/skin_window.h"

namespace orvex {

namespace {

// Width over height of the mouse picture, as CPicturePanel expects.
constexpr double kMouseAspect = 480.0 / 720.0;
constexpr int kReportRates = 5;
constexpr const char* kReportRateTexts[kReportRates] = {"125Hz", "250Hz", "500Hz", "1000Hz",
                                                        "2000Hz"};
// Slider ranges: pointer speed 0-9 gives the desktop 2 to 20, wheel 0-19 gives 1 to 20 lines.
constexpr int kPointerSpeedMax = 9;
constexpr int kWheelLinesMax = 19;
// Without a range from the mouse, the sliders keep to what the page accepts typed.
constexpr int kFallbackLowest = kMinTypedDpi;
constexpr int kFallbackHighest = kMaxTypedDpi;

// The button areas on the picture (in picture coordinates) and their pictures.
struct SButtonArea {
    QRectF area;
    const char* picture;  // ms/key_<picture>_normal.png and _down.png
};
// The index of each entry is the area number used in object names, in m_layers and m_areas, and in
// EditorRequested.
constexpr SButtonArea kButtonAreas[kMouseButtonAreas] = {
    {{0.125, 0.028, 0.358, 0.403}, "left"},   {{0.458, 0.111, 0.083, 0.139}, "wheel"},
    {{0.517, 0.028, 0.358, 0.403}, "right"},  {{0.1375, 0.472, 0.0625, 0.106}, "forward"},
    {{0.1375, 0.594, 0.0625, 0.106}, "back"}, {{0.4625, 0.278, 0.075, 0.078}, "dpi"},
};

// Builds a skin image description; e.g. area 1 held down gives file='ms/key_wheel_down.png'.
QString AreaPicture(int area, bool down) {
    return QStringLiteral("file='ms/key_%1_%2.png'")
        .arg(QLatin1String(kButtonAreas[area].picture),
             down ? QLatin1String("down") : QLatin1String("normal"));
}

// Formats the low 24 bits as six zero-padded hex digits; e.g. 0xff00 becomes #00ff00.
QString StageMarkStyle(uint32_t rgb) {
    return QStringLiteral("background: #%1; border-radius: 6px;")
        .arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

}  // namespace

// The picture and the performance sub-page are built first; OnDpiChanged, Reload and Retranslate
// run last because they touch the widgets built here.
CMousePage::CMousePage(CSkinWindow& window, IPeripheralPageHost& host, const SEffectNames& names,
                       QWidget* parent)
    : CLitPage(window, host, EPreviewSource::Mouse, kMouseElement,
               BuiltInEffectCount(ELightKind::Mouse), names, parent) {
    setObjectName(QStringLiteral("mouse_page"));
    PictureColumn()->addWidget(BuildPicture(), 1);
    AddSubPage("ms_performance_tab", "ms_tab_performance", BuildPerformance());
    connect(AddEntryTab("ms_buttons_tab", "ms_tab_buttons"), &QAbstractButton::clicked, this,
            &CMousePage::ButtonsRequested);
    QAbstractButton* reset = AddEntryTab("talmo_mouse_default_btn", "kb_default_btn");
    connect(reset, &QAbstractButton::clicked, this, &CMousePage::FactoryResetRequested);
    OnDpiChanged();
    Reload();
    Retranslate();
}

CMousePage::~CMousePage() = default;

QWidget* CMousePage::BuildPicture() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new CPicturePanel(column, kMouseAspect, 0.04);
    picture->setObjectName(QStringLiteral("ms_picture"));
    picture->SetPicture(QStringLiteral("file='ms/mouse_body.png'"));
    // The button pictures lie over the whole body; the areas over each button take the
    // pointer.
    for (int i = 0; i < kMouseButtonAreas; ++i) {
        // The layers are created before the areas, so the later areas lie above them; the layers
        // also let mouse events pass through.
        auto* layer = new QLabel(picture);
        layer->setObjectName(QStringLiteral("ms_key_%1_0").arg(i));
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
        SetControlImage(layer, AreaPicture(i, false));
        picture->Place(layer, QRectF(0, 0, 1, 1));
        m_layers[size_t(i)] = layer;
    }
    for (int i = 0; i < kMouseButtonAreas; ++i) {
        auto* area = new QPushButton(picture);
        area->setObjectName(QStringLiteral("ms_key_%1").arg(i));
        area->setFlat(true);
        area->setCursor(Qt::PointingHandCursor);
        area->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none; }"));
        // eventFilter swaps this area's layer between its normal and down picture on enter and
        // leave.
        area->installEventFilter(this);
        picture->Place(area, kButtonAreas[i].area);
        connect(area, &QPushButton::clicked, this, [this, i] { emit EditorRequested(i); });
        m_areas[size_t(i)] = area;
    }
    // The LEDs along both sides of the body, front to back.
    for (int i = 0; i < kMousePreviewLeds; ++i) {
        // The first half of the LEDs go on the left edge at x 0.01 and the second half on the
        // right edge at 0.91; within each side, y runs evenly from 0.10 for the first step to 0.86
        // for the last.
        const int side = i < kMousePreviewLeds / 2 ? 0 : 1;
        const int step = side == 0 ? i : i - kMousePreviewLeds / 2;
        const double y = 0.12 + step * (0.76 / (kMousePreviewLeds / 2 - 1)) - 0.02;
        CDeviceKeyButtonUI* led = NewLed(picture, QStringLiteral("talmoms_dkey_%1").arg(i));
        picture->Place(led, QRectF(side == 0 ? 0.01 : 0.91, y, 0.08, 0.04));
        connect(led, &QPushButton::clicked, this, [this, i] { emit LedEditorRequested(i); });
        AddLed(led);
    }
    layout->addWidget(picture, 1);

    // The cover tips: what each cover of the mouse does.
    auto* tips = new QHBoxLayout;
    tips->addStretch(1);
    // A tip emits the same EditorRequested signal as the button areas, with its own index i.
    for (int i = 0; i < kMouseCoverTips; ++i) {
        auto* tip = new QPushButton(column);
        // Retranslate finds each tip by this name to set its tooltip.
        tip->setObjectName(QStringLiteral("talmoms_key_%1").arg(i));
        tip->setProperty("pageTab", true);
        tip->setCursor(Qt::PointingHandCursor);
        SetText(tip, QStringLiteral("ms_cover_title_%1").arg(i).toLatin1().constData());
        connect(tip, &QPushButton::clicked, this, [this, i] { emit EditorRequested(i); });
        tips->addWidget(tip);
    }
    tips->addStretch(1);
    layout->addLayout(tips);
    return column;
}

QWidget* CMousePage::BuildPerformance() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ms_performance_page"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Section labels span grid columns 0 and 1.
    const auto label = [&](const char* name, const char* key, int row) {
        auto* l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        SetText(l, key);
        grid->addWidget(l, row, 0, 1, 2);
    };

    label("dpi_label", "ms_dpi_stages", 0);
    for (int n = 0; n < kMouseStageRows; ++n) {
        const int row = 1 + n;
        auto* mark = new QLabel(page);
        mark->setObjectName(QStringLiteral("talmoms_DPIlank_%1").arg(n));
        mark->setFixedSize(12, 12);
        grid->addWidget(mark, row, 0);
        m_stageMarks[size_t(n)] = mark;
        auto* check = new QCheckBox(page);
        check->setObjectName(QStringLiteral("talmo_DPI_enable_check_%1").arg(n));
        // The number is filled in here rather than through SetText, so Retranslate rebuilds this
        // text itself.
        check->setText(Text("ms_dpi_stage").arg(n + 1));
        grid->addWidget(check, row, 1);
        m_stageChecks[size_t(n)] = check;

        auto* stageRow = new QWidget(page);
        stageRow->setObjectName(QStringLiteral("talmo_DPI_layout_%1").arg(n));
        auto* rowLayout = new QHBoxLayout(stageRow);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, stageRow);
        slider->setObjectName(QStringLiteral("talmo_DPI_slider_%1").arg(n));
        slider->setSingleStep(50);
        slider->setPageStep(400);
        rowLayout->addWidget(slider, 1);
        auto* edit = new QLineEdit(stageRow);
        edit->setObjectName(QStringLiteral("talmo_DPI_edit_%1").arg(n));
        edit->setAlignment(Qt::AlignRight);
        rowLayout->addWidget(edit);
        grid->addWidget(stageRow, row, 2, 1, 3);
        m_stageRows[size_t(n)] = stageRow;
        m_stageSliders[size_t(n)] = slider;
        m_stageEdits[size_t(n)] = edit;

        // Ignored while the page shows document values; otherwise the local stage, its row's
        // enabled state and which checks may be turned off are all updated before the post.
        connect(check, &QCheckBox::toggled, this, [this, n](bool on) {
            if (m_showing) {
                return;
            }
            m_stages[size_t(n)].enabled = on;
            m_stageRows[size_t(n)]->setEnabled(on);
            UpdateStageChecks();
            Post({EMouseSetting::StageEnabled, n, on ? 1 : 0, {}});
        });
        // While dragged the edit follows; the stage is stored when the slider comes to rest.
        connect(slider, &QSlider::sliderMoved, this,
                [this, n](int dpi) { m_stageEdits[size_t(n)]->setText(QString::number(dpi)); });
        // Posts on keyboard steps, groove clicks and value changes from code outside m_showing;
        // while the handle is held nothing is posted, and sliderReleased posts once.
        connect(slider, &QSlider::valueChanged, this, [this, n](int dpi) {
            m_stageEdits[size_t(n)]->setText(QString::number(dpi));
            if (!m_showing && !m_stageSliders[size_t(n)]->isSliderDown()) {
                Post({EMouseSetting::StageDpi, n, dpi, {}});
            }
        });
        connect(slider, &QSlider::sliderReleased, this, [this, n] {
            Post({EMouseSetting::StageDpi, n, m_stageSliders[size_t(n)]->value(), {}});
        });
        // Fires on Return or loss of focus; unchanged text is not posted, and the text goes to the
        // host unparsed, so a refusal leads OnOutcome to reload.
        connect(edit, &QLineEdit::editingFinished, this, [this, n] {
            if (m_showing) {
                return;
            }
            const QString typed = m_stageEdits[size_t(n)]->text();
            if (typed == QString::number(m_stages[size_t(n)].dpi)) {
                return;
            }
            Post({EMouseSetting::StageDpiText, n, 0, typed.toStdString()});
        });
    }

    label("report_rate_label", "ms_report_rate", 7);
    m_reportRate = new QButtonGroup(page);
    auto* rates = new QHBoxLayout;
    for (int i = 0; i < kReportRates; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(kReportRateTexts[i]), page);
        option->setObjectName(QStringLiteral("talmo_polling_rate_option_%1").arg(i));
        m_reportRate->addButton(option, i);
        rates->addWidget(option);
    }
    rates->addStretch(1);
    grid->addLayout(rates, 7, 2, 1, 3);
    // idToggled fires for the option turned off as well; only the one turned on posts, so each
    // switch posts once.
    connect(m_reportRate, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !m_showing) {
            Post({EMouseSetting::ReportRate, 0, id, {}});
        }
    });

    // Builds a slider with range 0..maximum and a page step of 1, and stores its value label in
    // column 3 through `value`.
    const auto slider = [&](const char* name, int maximum, int row, QLabel** value) {
        auto* s = new QSlider(Qt::Horizontal, page);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, maximum);
        s->setPageStep(1);
        grid->addWidget(s, row, 2);
        *value = new QLabel(page);
        (*value)->setObjectName(QString::fromLatin1(name) + QStringLiteral("_value"));
        (*value)->setMinimumWidth(70);
        grid->addWidget(*value, row, 3);
        return s;
    };
    label("pointer_speed_label", "ms_pointer_speed", 8);
    m_pointerSpeed = slider("talmo_pointer_speed_slider", kPointerSpeedMax, 8, &m_speedValue);
    m_precision = new QCheckBox(page);
    m_precision->setObjectName(QStringLiteral("talmo_pointer_precision_check"));
    SetText(m_precision, "ms_pointer_precision");
    grid->addWidget(m_precision, 8, 4);
    label("scroll_speed_label", "ms_wheel_lines", 9);
    m_wheelLines = slider("talmo_scroll_speed_slider", kWheelLinesMax, 9, &m_wheelValue);
    m_scrollPage = new QCheckBox(page);
    m_scrollPage->setObjectName(QStringLiteral("talmo_scrolls_page_check"));
    SetText(m_scrollPage, "ms_scroll_page");
    grid->addWidget(m_scrollPage, 9, 4);
    label("double_click_label", "ms_double_click", 10);
    m_doubleClick =
        slider("talmo_double_click_slider", kMouseDoubleClickSliderMax, 10, &m_doubleClickValue);

    // Same posting pattern as the stage sliders; ShowUnits runs on every value change, including
    // during Reload, so the unit labels always follow.
    const auto post = [this](QSlider* s, EMouseSetting setting) {
        connect(s, &QSlider::valueChanged, this, [this, s, setting](int value) {
            ShowUnits();
            if (!m_showing && !s->isSliderDown()) {
                Post({setting, 0, value, {}});
            }
        });
        connect(s, &QSlider::sliderReleased, this, [this, s, setting] {
            Post({setting, 0, s->value(), {}});
        });
    };
    post(m_pointerSpeed, EMouseSetting::PointerSpeed);
    post(m_wheelLines, EMouseSetting::WheelLines);
    post(m_doubleClick, EMouseSetting::DoubleClick);
    connect(m_precision, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing) {
            Post({EMouseSetting::PointerPrecision, 0, on ? 1 : 0, {}});
        }
    });
    connect(m_scrollPage, &QCheckBox::toggled, this, [this](bool on) {
        // ShowUnits also turns the wheel slider on or off with this box.
        ShowUnits();
        if (!m_showing) {
            Post({EMouseSetting::ScrollPage, 0, on ? 1 : 0, {}});
        }
    });
    // Column 2 takes the spare width; the stretch in row 11 keeps the rows packed at the top.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(11, 1);
    return page;
}

// The change is copied into the callback so the outcome can be matched to its setting; the
// QPointer skips the outcome if the page is gone.
void CMousePage::Post(const SMouseChange& change) {
    QPointer<CMousePage> self(this);
    m_host.PostMouseChange(change, [self, change](SChangeOutcome outcome) {
        if (self) {
            self->OnOutcome(change, outcome);
        }
    });
}

void CMousePage::OnOutcome(const SMouseChange& change, const SChangeOutcome& outcome) {
    ShowOutcome(outcome, "page_notice_mouse");
    const bool dpiChange =
        change.setting == EMouseSetting::StageDpi || change.setting == EMouseSetting::StageDpiText;
    // A non-negative stageDpi is the value the host stored, which may differ from what was sent.
    if (dpiChange && !outcome.refused && outcome.stageDpi >= 0) {
        // The value as stored: held to the mouse's limits.
        m_stages[size_t(change.stage)].dpi = outcome.stageDpi;
        ShowStages();
    } else if (outcome.refused) {
        // Back to what the document holds (a typed value that was no number, the last stage).
        Reload();
        ShowOutcome(outcome, "page_notice_mouse");
    }
}

bool CMousePage::eventFilter(QObject* watched, QEvent* event) {
    const auto it = std::find(m_areas.begin(), m_areas.end(), watched);
    // Only enter and leave on the button areas change anything; every event still goes on to the
    // base filter.
    if (it != m_areas.end() && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const int area = int(it - m_areas.begin());
        SetControlImage(m_layers[size_t(area)], AreaPicture(area, event->type() == QEvent::Enter));
    }
    return CLitPage::eventFilter(watched, event);
}

QString CMousePage::ButtonPicture(int area) const {
    // The current image description of the area's layer; an out-of-range area gives an empty
    // string.
    return area >= 0 && area < kMouseButtonAreas ? ControlImage(m_layers[size_t(area)]) : QString();
}

void CMousePage::Reload() {
    // The base first shows the light record; the mouse fields follow with m_showing set.
    CLitPage::Reload();
    const Json::Value document = m_host.ShownDocument();
    const Json::Value& element = GetDeviceElement(document, kMouseElement);
    m_showing = true;
    const Json::Value& dpi = GetMember(element, "DPIStages");
    const Json::Value& stages = GetMember(dpi, "StageDPIs");
    // Readable only when the array holds at least kMouseStageRows objects; otherwise m_stages and
    // m_activeStage are left as they were.
    bool readable = stages.isArray() && stages.size() >= Json::ArrayIndex(kMouseStageRows);
    for (Json::ArrayIndex s = 0; readable && s < Json::ArrayIndex(kMouseStageRows); ++s) {
        readable = stages[s].isObject();
    }
    if (readable) {
        for (int s = 0; s < kMouseStageRows; ++s) {
            const Json::Value& stage = GetItem(stages, Json::ArrayIndex(s));
            m_stages[size_t(s)] = {ReadFlag(stage, "StageActive"), ReadInt(stage, "StageDPIX")};
        }
        // An out-of-range active stage is clamped to the first or last row.
        m_activeStage = std::clamp(ReadInt(dpi, "StageActive"), 0, kMouseStageRows - 1);
        SetNotice(QString());
    } else {
        // The last good values stay on the page.
        SetNotice(Text("ms_stages_unreadable"));
    }
    const int report = ReadInt(GetMember(element, "ReportStages"), "StageActive");
    // An unknown report rate shows the first option; m_showing stops idToggled from posting it.
    m_reportRate->button(report >= 0 && report < kReportRates ? report : 0)->setChecked(true);
    const Json::Value& system = GetMember(element, "SystemStages");
    m_pointerSpeed->setValue(std::clamp(ReadInt(system, "MouseSpeed"), 0, kPointerSpeedMax));
    m_precision->setChecked(ReadFlag(system, "PointerPrecision"));
    m_wheelLines->setValue(std::clamp(ReadInt(system, "WheelScorlllinse"), 0, kWheelLinesMax));
    m_scrollPage->setChecked(ReadFlag(system, "ScorllPage"));
    m_doubleClick->setValue(
        std::clamp(ReadInt(system, "DoubleClickTime"), 0, kMouseDoubleClickSliderMax));
    // ShowStages sets and clears m_showing itself.
    m_showing = false;
    ShowStages();
    ShowUnits();
}

void CMousePage::ShowStages() {
    m_showing = true;
    // Limits that are not positive or are reversed fall back to the range the page accepts typed.
    auto [lowest, highest] = m_host.MouseDpiLimits();
    if (lowest <= 0 || highest < lowest) {
        lowest = kFallbackLowest;
        highest = kFallbackHighest;
    }
    for (int n = 0; n < kMouseStageRows; ++n) {
        const SStage& stage = m_stages[size_t(n)];
        m_stageChecks[size_t(n)]->setChecked(stage.enabled);
        m_stageRows[size_t(n)]->setEnabled(stage.enabled);
        QSlider* slider = m_stageSliders[size_t(n)];
        // The range is set before the value so the value is not clipped by an older range; a
        // stored DPI outside the range moves the handle to the end, while the edit still shows the
        // stored number.
        slider->setRange(lowest, highest);
        slider->setValue(stage.dpi);
        m_stageEdits[size_t(n)]->setText(QString::number(stage.dpi));
        const bool active = n == m_activeStage;
        slider->setProperty("activeStage", active);
        slider->setProperty("foreimage", QString::fromLatin1(active ? "common/SliderBar_BK3.png"
                                                                    : "common/SliderBar_BK1.png"));
        slider->setStyleSheet(active ? QStringLiteral("QSlider::handle:horizontal { background: "
                                                      "#99ff00; }")
                                     : QString());
        // Marks up to and including the active stage take the reached colour, and the rest take
        // the other.
        m_stageMarks[size_t(n)]->setStyleSheet(
            StageMarkStyle(n <= m_activeStage ? kStageReachedColour : kStageAboveColour));
    }
    m_showing = false;
    // Runs after m_showing is cleared, so the checks reflect the stages just shown.
    UpdateStageChecks();
}

// With exactly one stage enabled, only its check is disabled; e.g. if only stage 2 is on, stage 2
// cannot be turned off, while the others can still be turned on.
void CMousePage::UpdateStageChecks() {
    // The last enabled stage cannot be switched off.
    const int enabled = int(
        std::count_if(m_stages.begin(), m_stages.end(), [](const SStage& s) { return s.enabled; }));
    for (int n = 0; n < kMouseStageRows; ++n) {
        m_stageChecks[size_t(n)]->setEnabled(!(enabled == 1 && m_stages[size_t(n)].enabled));
    }
}

void CMousePage::ShowUnits() {
    // Slider positions are converted to shown values by the mouse settings helpers.
    m_speedValue->setText(QString::number(PointerSpeedFromSlider(m_pointerSpeed->value())));
    m_wheelValue->setText(
        m_scrollPage->isChecked()
            ? Text("ms_wheel_page")
            : Text("ms_wheel_lines_value").arg(WheelLinesFromSlider(m_wheelLines->value(), false)));
    // In scroll-by-page mode the label shows the page text and the line count cannot be changed.
    m_wheelLines->setEnabled(!m_scrollPage->isChecked());
    m_doubleClickValue->setText(QStringLiteral("%1 ms").arg(
        DoubleClickMsFromSlider(m_doubleClick->value(), kMouseDoubleClickSliderMax)));
}

void CMousePage::Retranslate() {
    CLitPage::Retranslate();
    for (int n = 0; n < kMouseStageRows; ++n) {
        m_stageChecks[size_t(n)]->setText(Text("ms_dpi_stage").arg(n + 1));
    }
    for (int i = 0; i < kMouseCoverTips; ++i) {
        if (auto* tip = findChild<QWidget*>(QStringLiteral("talmoms_key_%1").arg(i))) {
            // Title and text are HTML-escaped before being put into the rich tooltip, and newlines
            // in the text become <br>.
            tip->setToolTip(
                QStringLiteral("<b>%1</b><br>%2")
                    .arg(Text(QStringLiteral("ms_cover_title_%1").arg(i).toLatin1().constData())
                             .toHtmlEscaped(),
                         Text(QStringLiteral("ms_cover_text_%1").arg(i).toLatin1().constData())
                             .toHtmlEscaped()
                             .replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        }
    }
    // Unit texts come from the language, so they are rebuilt too.
    ShowUnits();
}

void CMousePage::OnDpiChanged() {
    CLitPage::OnDpiChanged();
    // The stage marks and edits have fixed sizes, so they are scaled again for the new display
    // scale.
    const int side = m_window.Scaled(12);
    for (QLabel* mark : m_stageMarks) {
        if (mark != nullptr) {
            mark->setFixedSize(side, side);
        }
    }
    for (QLineEdit* edit : m_stageEdits) {
        if (edit != nullptr) {
            edit->setFixedWidth(m_window.Scaled(64));
        }
    }
}

}  // namespace orvex
