/*
 * Runs the modal device settings window: a key's function and macro assignment, the lighting pages
 * and a container for the game-mode page, switched through a button column over one stacked
 * widget. The key's stored assignment goes into the assignment editor, and ShowAssignment and
 * FillMacroList copy the editor's state into the widgets while m_showing is set, so the widgets'
 * own signals do not feed it back. Macros come from the macro list storage, and their events are
 * edited in the event editor behind a table model. One capture controller serves both the
 * combination key capture and macro recording, and each start stops the other first. Confirm
 * writes the binding, the macro list and the lighting before Close(1); cancel only saves the macro
 * list before Close(0).
 */
#include "ui/device_settings/device_set_wnd.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/trace.h"
#include "profiles/json_value.h"
#include "profiles/profile_document.h"
#include "profiles/storage.h"
#include "ui/device_settings/light_page.h"
#include "ui/device_settings/macro_event_model.h"
#include "ui/input_capture_filter.h"
#include "ui/skin_buttons.h"

namespace orvex {
namespace {

// One height for macro list items and event table rows keeps both lists aligned.
constexpr int kMacroRowHeight = 30;
// The stop-way combo shows this many entries, macro_stop_way_0 to macro_stop_way_4, and its index
// is what the assignment editor stores.
constexpr int kStopWayCount = 5;

// The length is passed explicitly, so the view needs no terminating zero.
QString Latin(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace

// The key-combination capture hands its key to the assignment editor.
class CTalmoDeviceSetWnd::CSingleKeyTarget : public ICaptureTarget {
  public:
    explicit CSingleKeyTarget(CTalmoDeviceSetWnd& window) : m_window(window) {}
    // The editor decides whether the captured key is accepted; the key field is refreshed only
    // when it is.
    void OnHookKey(EHookMessage message, const SKeyEvent& event) override {
        if (message == EHookMessage::KeySingleKey && m_window.m_assignment.OnCapturedKey(event)) {
            m_window.ShowCapturedKey();
        }
    }
    // The combination capture takes keys only, so mouse events are dropped.
    void OnHookMouse(EHookMessage /*message*/, const SMouseEvent& /*event*/) override {}

  private:
    CTalmoDeviceSetWnd& m_window;
};

CTalmoDeviceSetWnd::CTalmoDeviceSetWnd(const CSkinResources& skin, IDeviceSetHost& host,
                                       const SDeviceSetRequest& request, const ITickSource* ticks,
                                       QWidget* parent)
    : CModalSkinWindow(skin, QStringLiteral("DEVICE_SET"), 0, parent),
      m_host(host),
      m_request(request),
      m_element(DeviceSetElement(request)),
      m_macros(host.Storage(), m_clock) {
    setObjectName(QString::fromLatin1(kClassName));
    setProperty("windowClass", QString::fromLatin1(kClassName));
    // A null tick source falls back to the window's own steady ticks, so the event editor always
    // has a clock.
    m_events = std::make_unique<CMacroEventEditor>(ticks != nullptr ? *ticks : m_steadyTicks);
    // The editor calls back into the window: its commit runs Commit and its changes refresh the
    // event table through EventsChanged.
    m_events->SetCommit([this] { Commit(); });
    m_events->SetChanged([this] { EventsChanged(); });
    m_filter = new CInputCaptureFilter(this, this);
    // The controller is built on the filter, and the filter then hands it the input, so the filter
    // must exist first.
    m_capture = std::make_unique<CCaptureController>(*m_filter);
    m_filter->Attach(m_capture.get());
    m_singleKey = std::make_unique<CSingleKeyTarget>(*this);
    // The macro list has to be loaded before FillMacroList fills the list widget further down.
    m_macros.Load();

    // The key's assignment as the document holds it.
    const Json::Value document = m_host.Storage().Read(m_host.EditedDocument());
    // The key index is clamped to 0 before indexing the element's KeyList.
    const Json::Value& key = GetItem(GetMember(GetDeviceElement(document, m_element), "KeyList"),
                                     Json::ArrayIndex(std::max(0, m_request.keyIndex)));
    // Both the current and the default assignment are read as packed 32-bit values and unpacked
    // for the editor.
    m_assignment.Open(UnpackAssignment(uint32_t(ReadInt(key, "Assignment"))),
                      UnpackAssignment(uint32_t(ReadInt(key, "DefaultAssignment"))));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 10, 16, 14);
    root->setSpacing(10);
    auto* title = new QHBoxLayout;
    auto* caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("device_set_title"));
    SetTextKey(caption, QStringLiteral("device_set_title"));
    title->addWidget(caption);
    title->addStretch(1);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closebtn"));
    close->setFixedSize(30, 26);
    close->setText(QStringLiteral("✕"));
    SetToolTipKey(close, QStringLiteral("cancel_text"));
    title->addWidget(close);
    root->addLayout(title);

    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    auto* selectorColumn = new QVBoxLayout;
    m_selectors = new QButtonGroup(this);
    // Each selector's id is its position, and that id also serves as the stacked widget index that
    // ShowPage receives: 0 key functions, 1 macros, 2 lighting, 3 game mode.
    const std::array<std::pair<const char*, const char*>, 4> selectors = {{
        {"button_select_option", "device_set_keys"},
        {"macro_select_option", "device_set_macros"},
        {"light_select_option", "device_set_light"},
        {"game_select_option", "device_set_game"},
    }};
    for (size_t i = 0; i < selectors.size(); ++i) {
        auto* option = new QPushButton(this);
        option->setObjectName(QString::fromLatin1(selectors[i].first));
        option->setCheckable(true);
        option->setProperty("pageSelector", true);
        SetTextKey(option, QString::fromLatin1(selectors[i].second));
        // Hidden and disabled unless the page flags ask for the page.
        const uint16_t flag = i < 2    ? kDeviceSetKeyPages
                              : i == 2 ? kDeviceSetLightPage
                                       : kDeviceSetGamePage;
        const bool present = (m_request.pageFlags & flag) != 0;
        option->setVisible(present);
        option->setEnabled(present);
        m_selectors->addButton(option, int(i));
        option->setMinimumWidth(120);
        selectorColumn->addWidget(option);
    }
    selectorColumn->addStretch(1);
    body->addLayout(selectorColumn);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("device_funtion_select"));
    // Pages are added in selector order, so the stack index of each page equals its selector id.
    m_pages->addWidget(BuildFunctionPage(m_pages));
    m_pages->addWidget(BuildMacroPage(m_pages));
    QWidget* lightWhole = nullptr;
    QWidget* lightArea = nullptr;
    if ((m_request.pageFlags & kDeviceSetLightPage) != 0) {
        m_light = std::make_unique<CDeviceLightPage>(*this, m_host, m_request, m_pages);
        lightWhole = m_light->WholePage();
        lightArea = m_light->AreaPage();
    }
    // An empty widget fills the lighting slot when there is no lighting page, so later indices do
    // not shift.
    m_pages->addWidget(lightWhole != nullptr ? lightWhole : new QWidget(m_pages));
    // The game-mode page's place: the game-mode editor builds its page into this container.
    m_gamePage = new QWidget(m_pages);
    m_gamePage->setObjectName(QStringLiteral("game_mode_page"));
    // The layout is parented to the container, so whatever is added to the game page later is laid
    // out in it.
    new QVBoxLayout(m_gamePage);
    m_pages->addWidget(m_gamePage);
    // The area lighting page comes fifth and has no selector of its own; ShowPage ticks the
    // lighting selector for it.
    m_pages->addWidget(lightArea != nullptr ? lightArea : new QWidget(m_pages));
    body->addWidget(m_pages, 1);
    root->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* ok = new QPushButton(this);
    ok->setObjectName(QStringLiteral("Okbtn"));
    SetTextKey(ok, QStringLiteral("confirm_text"));
    m_ok = ok;
    bottom->addWidget(ok);
    auto* cancel = new QPushButton(this);
    cancel->setObjectName(QStringLiteral("cancelbtn"));
    SetTextKey(cancel, QStringLiteral("cancel_text"));
    bottom->addWidget(cancel);
    root->addLayout(bottom);

    // Only widgets that exist at this point are attached; a control created later is not attached
    // by this loop.
    for (QWidget* control : findChildren<QWidget*>()) {
        AttachControl(control);
    }
    SetBaseFixedSize(kBaseSize);

    // The widgets show the stored assignment and macro list before the first page is chosen, so
    // the page choice can read the editor's page.
    ShowAssignment();
    FillMacroList();
    // When the only page is the lighting or the game-mode page, it shows at once.
    if (m_request.pageFlags == kDeviceSetLightPage) {
        ShowPage(kPageLight);
    } else if (m_request.pageFlags == kDeviceSetGamePage) {
        ShowPage(kPageGame);
    } else if ((m_request.pageFlags & kDeviceSetKeyPages) != 0) {
        // The macros page opens when the request asks for it or when the stored assignment is a
        // macro; otherwise the key functions open.
        ShowPage(m_request.startPage == kPageMacros || m_assignment.Page() == EEditorPage::Macros
                     ? kPageMacros
                     : kPageFunctions);
    } else if ((m_request.pageFlags & kDeviceSetLightPage) != 0) {
        ShowPage(kPageLight);
    }
    // Whatever way the window ends, a running macro recording and any capture are stopped when it
    // finishes.
    connect(this, &CModalSkinWindow::Finished, this, [this] {
        // The capture never outlives the window's run.
        if (m_events->IsCapturing()) {
            m_events->StopRecording(*m_capture);
        }
        m_capture->StopCapture();
    });
}

void CTalmoDeviceSetWnd::showEvent(QShowEvent* event) {
    CModalSkinWindow::showEvent(event);
    // UpdateCombinationCapture starts a capture only on a visible window, so a capture can begin
    // only once the window is shown.
    UpdateCombinationCapture();
}

CTalmoDeviceSetWnd::~CTalmoDeviceSetWnd() {
    // The capture is stopped again in the destructor in case Finished never ran.
    m_capture->StopCapture();
}

QString CTalmoDeviceSetWnd::Text(const char* key) const {
    return Skin().Language().Text(QString::fromLatin1(key));
}

// A message hook set on the window answers instead of the message box; otherwise %d in the text is
// replaced by the figure. DeleteMacro goes ahead only on 1.
int CTalmoDeviceSetWnd::Message(const QString& key, bool question, int figure) {
    if (m_message) {
        return m_message(key, question, figure);
    }
    QString text = Skin().Language().Text(key);
    text.replace(QStringLiteral("%d"), QString::number(figure));
    return ShowMessageBox(*this, QString(), text, false, question ? 1 : 0);
}

int CTalmoDeviceSetWnd::CurrentPage() const {
    return m_pages->currentIndex();
}

void CTalmoDeviceSetWnd::ShowPage(int page) {
    // A lighting page that does not cover the whole device is shown as the area page instead.
    if (page == kPageLight && m_light && !m_light->IsWholeDevice()) {
        page = kPageArea;
    }
    m_pages->setCurrentIndex(page);
    // The area page has no selector, so the lighting selector is ticked for it.
    const int selector = page == kPageArea ? kPageLight : page;
    if (QAbstractButton* option = m_selectors->button(selector)) {
        option->setChecked(true);
    }
    // Only the key pages change the editor's page; lighting and game mode leave its last choice as
    // it is.
    if (page == kPageFunctions || page == kPageMacros) {
        m_assignment.SetPage(page == kPageMacros ? EEditorPage::Macros : EEditorPage::Functions);
    }
    // Leaving or entering the function page starts or stops the combination capture, and the OK
    // tip follows the page.
    UpdateCombinationCapture();
    UpdateOkTip();
}

// --- key functions ---

QWidget* CTalmoDeviceSetWnd::BuildFunctionPage(QWidget* parent) {
    // The basic tab holds one checkbox per basic function plus the combination, smart-key and DPI
    // details, and two more tabs choose a multimedia or office function from a combo.
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("key_function_page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_functionTabs = new QTabWidget(page);
    m_functionTabs->setObjectName(QStringLiteral("device_keyfuntion_select"));
    layout->addWidget(m_functionTabs);
    m_functions = new QButtonGroup(this);
    // The group is not exclusive: the editor keeps one function chosen, and ShowAssignment ticks
    // at most one box.
    m_functions->setExclusive(false);

    const bool keyboard = m_request.deviceKind == kSetKeyboard;
    auto* basic = new QWidget(m_functionTabs);
    auto* grid = new QGridLayout(basic);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    int placed = 0;
    // Button ids are catalogue indices, so the group's idToggled gives OnFunctionChosen the
    // function directly.
    for (int i = int(kBasicFunctions.start); i < int(kBasicFunctions.start + kBasicFunctions.count);
         ++i) {
        auto* option = new QCheckBox(basic);
        option->setObjectName(QStringLiteral("check_function_%1").arg(i));
        SetTextKey(option, Latin(kFunctionCatalogue[size_t(i)].name));
        // Mouse-only functions stay in the group under their ids even when hidden, so ids and
        // catalogue indices still line up.
        m_functions->addButton(option, i);
        // A keyboard has no DPI and no fire key.
        if (keyboard && IsMouseOnlyFunction(i)) {
            option->hide();
            continue;
        }
        // Visible boxes fill 8 rows per column; the eleventh box shown (placed 10) lands in row 2,
        // column 1, and hidden boxes leave no gap.
        grid->addWidget(option, placed % 8, placed / 8);
        ++placed;
    }
    // The combination's modifier, its key, the smart key's count and the DPI of a DPI shift.
    auto* details = new QGridLayout;
    details->setHorizontalSpacing(14);
    details->setVerticalSpacing(8);
    details->setColumnStretch(1, 1);
    m_modifiers = new QButtonGroup(this);
    auto* modifierRow = new QHBoxLayout;
    // Radio ids 0 to 4 follow this order, starting with no modifier, and are what ChooseModifier
    // and ModifierOption exchange.
    const std::array<const char*, kModifierOptionCount> modifierKeys = {
        "modifier_none_text", "keyboard_key_LCtrl", "keyboard_key_LShift", "keyboard_key_LAlt",
        "keyboard_key_LWin"};
    for (int i = 0; i < kModifierOptionCount; ++i) {
        auto* option = new QRadioButton(basic);
        option->setObjectName(QStringLiteral("check_com_key_%1").arg(i));
        SetTextKey(option, QString::fromLatin1(modifierKeys[size_t(i)]));
        m_modifiers->addButton(option, i);
        modifierRow->addWidget(option);
    }
    auto* plus = new QLabel(QStringLiteral("+"), basic);
    modifierRow->addWidget(plus);
    m_comboKey = new QLineEdit(basic);
    m_comboKey->setObjectName(QStringLiteral("com_kbNormalkey_edit"));
    // The key field is only ever filled from the capture, so it takes neither typing nor focus.
    m_comboKey->setReadOnly(true);
    m_comboKey->setFocusPolicy(Qt::NoFocus);
    m_comboKey->setPlaceholderText(Text("combination_key_hint"));
    modifierRow->addWidget(m_comboKey, 1);
    auto* comboLabel = new QLabel(basic);
    SetTextKey(comboLabel, QStringLiteral("mouse_key_shortcut_key"));
    details->addWidget(comboLabel, 0, 0);
    details->addLayout(modifierRow, 0, 1);
    auto* smartLabel = new QLabel(basic);
    SetTextKey(smartLabel, QStringLiteral("mouse_key_smart_key"));
    details->addWidget(smartLabel, 1, 0);
    m_smartCount = new QLineEdit(basic);
    m_smartCount->setObjectName(QStringLiteral("smart_key_edit"));
    m_smartCount->setValidator(new QIntValidator(1, kMaxSmartCount, m_smartCount));
    details->addWidget(m_smartCount, 1, 1);
    if (!keyboard) {
        auto* dpiLabel = new QLabel(basic);
        SetTextKey(dpiLabel, QStringLiteral("mouse_key_DPI_shift"));
        details->addWidget(dpiLabel, 2, 0);
    }
    // The DPI field is built on every device because ShowAssignment writes it; a keyboard only
    // hides it.
    m_dpiShift = new QLineEdit(basic);
    m_dpiShift->setObjectName(QStringLiteral("key_DPI_shift_edit"));
    m_dpiShift->setValidator(new QIntValidator(0, 6500, m_dpiShift));
    m_dpiShift->setVisible(!keyboard);
    details->addWidget(m_dpiShift, 2, 1);
    // The details span both columns under the 8 rows of checkboxes, and the stretch in row 9 keeps
    // them at the top.
    grid->addLayout(details, 8, 0, 1, 2);
    grid->setRowStretch(9, 1);
    // Tab titles stay empty until OnLanguageChanged sets them.
    m_functionTabs->addTab(basic, QString());

    // Builds a tab of one checkbox and one combo over a catalogue group; the function chosen is
    // the group's start plus the combo index.
    const auto comboTab = [&](const char* name, SFunctionGroup group, QComboBox*& combo) {
        auto* tab = new QWidget(m_functionTabs);
        auto* tabLayout = new QVBoxLayout(tab);
        auto* option = new QCheckBox(tab);
        option->setObjectName(QString::fromLatin1(name) + QStringLiteral("_check"));
        SetTextKey(option, QString::fromLatin1(name) + QStringLiteral("_text"));
        tabLayout->addWidget(option);
        combo = new QComboBox(tab);
        combo->setObjectName(QString::fromLatin1(name));
        for (size_t i = group.start; i < group.start + group.count; ++i) {
            combo->addItem(Skin().Language().Text(Latin(kFunctionCatalogue[i].name)));
        }
        tabLayout->addWidget(combo);
        tabLayout->addStretch(1);
        QComboBox* box = combo;
        connect(option, &QCheckBox::toggled, this, [this, box, group](bool checked) {
            if (!m_showing) {
                // A combo without a current item (index -1) counts as its first entry.
                OnFunctionChosen(int(group.start) + std::max(0, box->currentIndex()), checked);
            }
        });
        // Picking an entry while the box is unchecked ticks the box, and its toggled handler then
        // chooses the function, so the choice is made only once.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, option, group](int index) {
            if (m_showing) {
                return;
            }
            if (option->isChecked()) {
                OnFunctionChosen(int(group.start) + index, true);
            } else {
                option->setChecked(true);
            }
        });
        m_functionTabs->addTab(tab, QString());
    };
    comboTab("key_multimedia_select", kMultimediaFunctions, m_multimedia);
    comboTab("key_office_select", kOfficeFunctions, m_office);
    // Runs once after all three tabs exist so their titles are set.
    OnLanguageChanged();

    // Programmatic ticks during ShowAssignment are ignored through m_showing; only the user's
    // toggles reach the editor.
    connect(m_functions, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!m_showing) {
            OnFunctionChosen(id, checked);
        }
    });
    // idClicked fires only for clicks, and a new modifier can change whether the combination
    // capture is wanted.
    connect(m_modifiers, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_showing) {
            return;
        }
        m_assignment.ChooseModifier(id);
        ShowAssignment();
        UpdateCombinationCapture();
    });
    // textEdited is not emitted by setText, so ShowAssignment's writes do not come back here.
    connect(m_smartCount, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_assignment.SetSmartCount(text.toInt()); });
    connect(m_dpiShift, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_assignment.SetDpiShift(text.toInt()); });
    // When editing ends, the field shows the DPI value the editor keeps on focus loss, which can
    // differ from what was typed.
    connect(m_dpiShift, &QLineEdit::editingFinished, this,
            [this] { m_dpiShift->setText(QString::number(m_assignment.DpiShiftFocusLost())); });
    return page;
}

// Every translated text the window builds itself is refreshed here, including the event table
// through its model and the captured key's name.
void CTalmoDeviceSetWnd::OnLanguageChanged() {
    if (m_functionTabs != nullptr) {
        m_functionTabs->setTabText(0, Text("key_basic_tab"));
        m_functionTabs->setTabText(1, Text("key_multimedia_tab"));
        m_functionTabs->setTabText(2, Text("key_office_tab"));
    }
    const auto retranslate = [this](QComboBox* combo, SFunctionGroup group) {
        if (combo == nullptr) {
            return;
        }
        // The loop is bounded by both the group size and the combo's item count.
        for (size_t i = 0; i < group.count && int(i) < combo->count(); ++i) {
            combo->setItemText(
                int(i), Skin().Language().Text(Latin(kFunctionCatalogue[group.start + i].name)));
        }
    };
    retranslate(m_multimedia, kMultimediaFunctions);
    retranslate(m_office, kOfficeFunctions);
    if (m_stopWay != nullptr) {
        for (int i = 0; i < m_stopWay->count(); ++i) {
            m_stopWay->setItemText(
                i, Skin().Language().Text(QStringLiteral("macro_stop_way_%1").arg(i)));
        }
    }
    if (m_eventModel != nullptr) {
        m_eventModel->Reload();
    }
    ShowCapturedKey();
    UpdateOkTip();
}

void CTalmoDeviceSetWnd::ShowAssignment() {
    // Every setChecked, setCurrentIndex and setText below would otherwise fire handlers that write
    // back into the editor.
    m_showing = true;
    const std::optional<int> function = m_assignment.Function();
    for (QAbstractButton* option : m_functions->buttons()) {
        // A box is ticked only for the chosen function and only while the editor marks it checked.
        option->setChecked(function && m_assignment.FunctionChecked() &&
                           m_functions->id(option) == *function);
    }
    const auto showGroup = [&](const char* name, QComboBox* combo, SFunctionGroup group) {
        const bool inGroup =
            function && *function >= int(group.start) && *function < int(group.start + group.count);
        if (inGroup) {
            // A combo keeps its last index when the function lies outside its group; only the
            // checkbox is cleared.
            combo->setCurrentIndex(*function - int(group.start));
        }
        if (auto* check =
                findChild<QCheckBox*>(QString::fromLatin1(name) + QStringLiteral("_check"))) {
            check->setChecked(inGroup && m_assignment.FunctionChecked());
        }
    };
    showGroup("key_multimedia_select", m_multimedia, kMultimediaFunctions);
    showGroup("key_office_select", m_office, kOfficeFunctions);
    m_functionTabs->setCurrentIndex(int(m_assignment.SubPage()));
    const bool combination = function == kFunctionCombination && m_assignment.FunctionChecked();
    if (QAbstractButton* modifier = m_modifiers->button(m_assignment.ModifierOption());
        modifier != nullptr && combination) {
        modifier->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // turned off to clear every radio and then restored.
        m_modifiers->setExclusive(false);
        for (QAbstractButton* option : m_modifiers->buttons()) {
            option->setChecked(false);
        }
        m_modifiers->setExclusive(true);
    }
    ShowCapturedKey();
    // The smart-key count and the DPI value show only while their function is the checked one;
    // otherwise the fields are empty.
    m_smartCount->setText(function == kFunctionSmartKey && m_assignment.FunctionChecked()
                              ? QString::number(m_assignment.SmartCount())
                              : QString());
    m_dpiShift->setText(function == kFunctionDpiShift && m_assignment.FunctionChecked()
                            ? QString::number(m_assignment.DpiShift())
                            : QString());
    m_showing = false;
}

void CTalmoDeviceSetWnd::ShowCapturedKey() {
    if (m_comboKey == nullptr) {
        return;
    }
    // A usage of 0 or one missing from the ordinary key catalogue leaves the field empty.
    const auto row = FindOrdinaryKeyRowByUsage(m_assignment.CapturedUsage());
    m_comboKey->setText(m_assignment.CapturedUsage() != 0 && row
                            ? Skin().Language().Text(Latin(kKeyCatalogue[*row].name))
                            : QString());
}

void CTalmoDeviceSetWnd::OnFunctionChosen(int index, bool checked) {
    m_assignment.ChooseFunction(index, checked);
    ShowAssignment();
    UpdateCombinationCapture();
}

void CTalmoDeviceSetWnd::UpdateCombinationCapture() {
    // The combination's key is captured while its function is checked on the key-function
    // page, and only then.
    const bool wanted = m_pages != nullptr && m_pages->currentIndex() == kPageFunctions &&
                        m_assignment.Function() == kFunctionCombination &&
                        m_assignment.FunctionChecked() && isVisible();
    // Only the single-key mode counts as running here; a macro recording blocks a new start
    // through IsCapturing.
    const bool running = m_capture->Mode() == ECaptureMode::SingleKey;
    if (wanted && !running && !m_events->IsCapturing()) {
        m_capture->StartCapture(ECaptureMode::SingleKey, m_singleKey.get());
    } else if (!wanted && running) {
        m_capture->StopCapture();
    }
}

// --- macros ---

QWidget* CTalmoDeviceSetWnd::BuildMacroPage(QWidget* parent) {
    // The left side lists macro names with add, delete and rename buttons, and the right side
    // holds the event table, recording and editing buttons and the macro options.
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("macro_page"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_macroNameArea = new QWidget(page);
    m_macroNameArea->setObjectName(QStringLiteral("macro_name_action_layout"));
    auto* left = new QVBoxLayout(m_macroNameArea);
    left->setContentsMargins(0, 0, 0, 0);
    m_macroList = new QListWidget(m_macroNameArea);
    m_macroList->setObjectName(QStringLiteral("macro_name_list"));
    m_macroList->setUniformItemSizes(true);
    left->addWidget(m_macroList, 1);
    m_noMacro = new QLabel(m_macroNameArea);
    m_noMacro->setObjectName(QStringLiteral("macro_no_date"));
    m_noMacro->setWordWrap(true);
    SetTextKey(m_noMacro, QStringLiteral("macro_no_date"));
    left->addWidget(m_noMacro);
    m_macroName = new QLineEdit(m_macroNameArea);
    m_macroName->setObjectName(QStringLiteral("macro_name_edit"));
    m_macroName->setMaxLength(int(kMaxMacroNameLength));
    m_macroName->hide();
    left->addWidget(m_macroName);
    m_macroTip = new QLabel(m_macroNameArea);
    m_macroTip->setObjectName(QStringLiteral("macro_message_tishi"));
    m_macroTip->setTextFormat(Qt::PlainText);
    m_macroTip->hide();
    left->addWidget(m_macroTip);
    auto* nameButtons = new QHBoxLayout;
    // The buttons are found again by object name when their signals are connected further down.
    for (const auto& [name, key] : {std::pair{"add_macro_name", "macro_add_text"},
                                    std::pair{"sub_macro_name", "macro_sub_text"},
                                    std::pair{"edit_macro_name", "macro_rename_text"}}) {
        auto* button = new QPushButton(m_macroNameArea);
        button->setObjectName(QString::fromLatin1(name));
        SetTextKey(button, QString::fromLatin1(key));
        nameButtons->addWidget(button);
    }
    left->addLayout(nameButtons);
    layout->addWidget(m_macroNameArea, 2);

    m_macroActionArea = new QWidget(page);
    m_macroActionArea->setObjectName(QStringLiteral("macro_action_layout"));
    auto* right = new QVBoxLayout(m_macroActionArea);
    right->setContentsMargins(0, 0, 0, 0);
    m_eventList = new QTableView(m_macroActionArea);
    m_eventList->setObjectName(QStringLiteral("kb_Macro_list"));
    // The model shows the event editor's events and translates its texts through the skin's
    // language.
    m_eventModel = new CMacroEventModel(
        *m_events,
        [this](std::string_view key) { return Skin().Language().Text(Latin(key)).toStdString(); },
        m_eventList);
    m_eventList->setModel(m_eventModel);
    m_eventList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_eventList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_eventList->verticalHeader()->hide();
    m_eventList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_eventList->verticalHeader()->setDefaultSectionSize(kMacroRowHeight);
    m_eventList->horizontalHeader()->hide();
    m_eventList->horizontalHeader()->setSectionResizeMode(CMacroEventModel::kName,
                                                          QHeaderView::Stretch);
    m_eventList->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed);
    // Right clicks open ShowEventMenu instead of a standard menu.
    m_eventList->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(m_eventList, 1);

    auto* recordRow = new QHBoxLayout;
    auto* record = new QPushButton(m_macroActionArea);
    record->setObjectName(QStringLiteral("Star_redio_macro_btn"));
    SetTextKey(record, QStringLiteral("macro_record_text"));
    m_record = record;
    recordRow->addWidget(record);
    // The stop button starts hidden; SetRecordingState swaps it with the record button.
    m_stop = new CRedioMacroButtonUI(m_macroActionArea);
    m_stop->setObjectName(QStringLiteral("Stop_redio_macro_btn"));
    m_stop->SetAttribute(QStringLiteral("redioimage"), QStringLiteral("macro/record.png"));
    SetTextKey(m_stop, QStringLiteral("macro_stop_text"));
    m_stop->hide();
    recordRow->addWidget(m_stop);
    for (const auto& [name, key] : {std::pair{"sub_macro_action_btn", "macro_event_sub_text"},
                                    std::pair{"clean_macro_action_btn", "macro_event_clean_text"},
                                    std::pair{"up_macro_action_btn", "macro_event_up_text"},
                                    std::pair{"down_macro_action_btn", "macro_event_down_text"},
                                    std::pair{"save_macro_action_btn", "macro_save_text"}}) {
        auto* button = new QPushButton(m_macroActionArea);
        button->setObjectName(QString::fromLatin1(name));
        SetTextKey(button, QString::fromLatin1(key));
        recordRow->addWidget(button);
    }
    right->addLayout(recordRow);

    auto* options = new QGridLayout;
    m_fixedCheck = new QCheckBox(m_macroActionArea);
    m_fixedCheck->setObjectName(QStringLiteral("macro_fixed_time_check"));
    SetTextKey(m_fixedCheck, QStringLiteral("macro_fixed_time_text"));
    options->addWidget(m_fixedCheck, 0, 0);
    m_fixedDelay = new QLineEdit(m_macroActionArea);
    m_fixedDelay->setObjectName(QStringLiteral("macro_fixed_time_edit"));
    // The field starts with the editor's fixed delay; later edits go through SetFixedDelayText.
    m_fixedDelay->setText(QString::number(m_events->FixedDelay()));
    m_fixedDelay->setMaxLength(6);
    options->addWidget(m_fixedDelay, 0, 1);
    auto* stopLabel = new QLabel(m_macroActionArea);
    SetTextKey(stopLabel, QStringLiteral("macro_stop_way_text"));
    options->addWidget(stopLabel, 1, 0);
    m_stopWay = new QComboBox(m_macroActionArea);
    m_stopWay->setObjectName(QStringLiteral("macro_stop_way_combo"));
    for (int i = 0; i < kStopWayCount; ++i) {
        m_stopWay->addItem(Skin().Language().Text(QStringLiteral("macro_stop_way_%1").arg(i)));
    }
    options->addWidget(m_stopWay, 1, 1);
    m_repeatTimes = new QWidget(m_macroActionArea);
    m_repeatTimes->setObjectName(QStringLiteral("macro_repeat_times"));
    auto* repeatLayout = new QHBoxLayout(m_repeatTimes);
    repeatLayout->setContentsMargins(0, 0, 0, 0);
    auto* repeatLabel = new QLabel(m_repeatTimes);
    SetTextKey(repeatLabel, QStringLiteral("macro_repeat_text"));
    repeatLayout->addWidget(repeatLabel);
    m_repeatCount = new QLineEdit(m_repeatTimes);
    m_repeatCount->setObjectName(QStringLiteral("macro_repeat_time_edit"));
    // The validator limits typing to 0..999; the editor can still adjust the value it keeps.
    m_repeatCount->setValidator(new QIntValidator(0, 999, m_repeatCount));
    repeatLayout->addWidget(m_repeatCount);
    m_repeatTimes->hide();
    options->addWidget(m_repeatTimes, 2, 0, 1, 2);
    right->addLayout(options);
    auto* note = new QLabel(m_macroActionArea);
    note->setObjectName(QStringLiteral("macro_capture_note"));
    note->setWordWrap(true);
    SetTextKey(note, QStringLiteral("macro_capture_note"));
    right->addWidget(note);
    layout->addWidget(m_macroActionArea, 3);

    // Rows set while filling the list are ignored through m_showing; user selections load the
    // macro.
    connect(m_macroList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showing) {
            SelectMacro(row);
        }
    });
    connect(page->findChild<QPushButton*>(QStringLiteral("add_macro_name")), &QPushButton::clicked,
            this, [this] { AddMacro(); });
    connect(page->findChild<QPushButton*>(QStringLiteral("edit_macro_name")), &QPushButton::clicked,
            this, [this] { RenameMacro(); });
    connect(page->findChild<QPushButton*>(QStringLiteral("sub_macro_name")), &QPushButton::clicked,
            this, [this] { DeleteMacro(); });
    // Names are checked only while a new macro is being added; renames are checked by Rename when
    // editing ends.
    connect(m_macroName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_addingMacro) {
            CheckTypedName(text);
        }
    });
    // The action area is enabled only after CheckTypedName accepted the name, so Return commits
    // only a valid new name.
    connect(m_macroName, &QLineEdit::returnPressed, this, [this] {
        if (m_addingMacro && m_macroActionArea->isEnabled()) {
            Commit();
        }
    });
    connect(m_macroName, &QLineEdit::editingFinished, this, [this] {
        if (!m_renamingMacro) {
            return;
        }
        // The pending rename is cleared before anything else, so a later editingFinished finds
        // nothing to rename.
        const int row = *m_renamingMacro;
        m_renamingMacro.reset();
        const EMacroResult result = m_macros.Rename(size_t(row), m_macroName->text().toStdString());
        // A duplicate name gets a message and leaves the list unchanged; a name is saved and shown
        // only on Ok, and any other result just closes the editor.
        if (result == EMacroResult::DuplicateName) {
            Message(QStringLiteral("message_text_5"), false);
        } else if (result == EMacroResult::Ok) {
            m_macros.Save();
            m_macroList->item(row)->setText(
                QString::fromStdString(m_macros.Entries()[size_t(row)].name));
        }
        m_macroName->hide();
    });
    connect(record, &QPushButton::clicked, this, [this] { StartRecording(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { StopRecording(); });
    connect(page->findChild<QPushButton*>(QStringLiteral("save_macro_action_btn")),
            &QPushButton::clicked, this, [this] { Commit(); });
    connect(page->findChild<QPushButton*>(QStringLiteral("sub_macro_action_btn")),
            &QPushButton::clicked, this, [this] {
                // Nothing is refreshed when no event was removed.
                if (!m_events->RemoveSelected()) {
                    return;
                }
                EventsChanged();
            });
    connect(page->findChild<QPushButton*>(QStringLiteral("clean_macro_action_btn")),
            &QPushButton::clicked, this, [this] {
                m_events->Clear();
                EventsChanged();
            });
    // A negative target is refused here, for example moving row 0 up; moves past the end are left
    // to Move to refuse.
    const auto move = [this](int step) {
        const auto selected = m_events->Selected();
        if (!selected) {
            return;
        }
        const long to = long(*selected) + step;
        if (to >= 0 && m_events->Move(*selected, size_t(to))) {
            EventsChanged();
        }
    };
    connect(page->findChild<QPushButton*>(QStringLiteral("up_macro_action_btn")),
            &QPushButton::clicked, this, [move] { move(-1); });
    connect(page->findChild<QPushButton*>(QStringLiteral("down_macro_action_btn")),
            &QPushButton::clicked, this, [move] { move(1); });
    // The table's current row selects the editor's event; EventsChanged sets the row under
    // m_showing so this does not echo.
    connect(m_eventList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_showing) {
                    m_events->Select(current.isValid() ? std::optional<size_t>(current.row())
                                                       : std::nullopt);
                }
            });
    connect(m_eventList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowEventMenu(at); });
    connect(m_fixedCheck, &QCheckBox::toggled, this,
            [this](bool checked) { m_events->SetFixedDelayChecked(checked); });
    // The editor normalises the text it is given; when the value it keeps differs from what was
    // typed, the field is overwritten with it.
    connect(m_fixedDelay, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString shown =
            QString::fromStdString(m_events->SetFixedDelayText(text.toStdString()));
        if (shown != text) {
            m_fixedDelay->setText(shown);
        }
    });
    connect(m_stopWay, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The repeat row follows the combo even during ShowAssignment, but only the user's changes
        // reach the editor.
        m_repeatTimes->setVisible(index == kStopWayRepeat);
        if (!m_showing) {
            m_assignment.SetStopWay(index);
        }
    });
    connect(m_repeatCount, &QLineEdit::textEdited, this, [this](const QString& text) {
        // An empty field is left alone so the user can clear it and type again; otherwise the
        // count the editor keeps replaces the text when they differ.
        if (text.isEmpty()) {
            return;
        }
        const int kept = m_assignment.SetRepeatCount(text.toInt());
        if (QString::number(kept) != text) {
            m_repeatCount->setText(QString::number(kept));
        }
    });
    return page;
}

void CTalmoDeviceSetWnd::FillMacroList() {
    QElapsedTimer timer;
    timer.start();
    m_showing = true;
    // Painting is paused while the list is rebuilt.
    m_macroList->setUpdatesEnabled(false);
    m_macroList->clear();
    for (const SMacroEntry& entry : m_macros.Entries()) {
        // The user's name as plain text: a list item never reads markup.
        auto* item = new QListWidgetItem(QString::fromStdString(entry.name), m_macroList);
        item->setSizeHint(QSize(0, kMacroRowHeight));
    }
    m_macroList->setUpdatesEnabled(true);
    const std::optional<size_t> macro = m_assignment.Macro();
    const bool shown = macro && *macro < m_macros.Count();
    // The stored macro is selected only when its index is within the list; while m_showing is set
    // the row change does not load it, so SelectMacro is called after m_showing is cleared.
    m_macroList->setCurrentRow(shown ? int(*macro) : -1);
    m_stopWay->setCurrentIndex(m_assignment.StopWay());
    m_repeatTimes->setVisible(m_assignment.StopWay() == kStopWayRepeat);
    m_repeatCount->setText(QString::number(m_assignment.RepeatCount()));
    m_showing = false;
    m_noMacro->setVisible(m_macros.Count() == 0);
    if (shown) {
        SelectMacro(int(*macro));
    } else {
        // Without a valid macro the event table is emptied and the action area disabled.
        m_events->Load({});
        m_eventModel->Reload();
        m_macroActionArea->setEnabled(false);
    }
    // The fill is traced with its row count and its time in milliseconds.
    TraceF("DEVICE_SET_WND macro list: %d rows in %lld ms", int(m_macros.Count()),
           static_cast<long long>(timer.elapsed()));
}

void CTalmoDeviceSetWnd::SelectMacro(int row) {
    // Rows outside the list, including -1 for no selection, change nothing.
    if (row < 0 || size_t(row) >= m_macros.Count()) {
        return;
    }
    m_noMacro->hide();
    m_macroActionArea->setEnabled(true);
    // Selecting a macro also ends an unfinished add and hides the name editor and its tip.
    m_addingMacro = false;
    m_macroTip->hide();
    m_macroName->hide();
    m_macroList->setEnabled(true);
    m_events->Load(m_macros.LoadEvents(size_t(row)).events);
    m_eventModel->Reload();
    // Choosing the row makes the macro the key's assignment in the editor.
    m_assignment.ChooseMacro(size_t(row));
    UpdateOkTip();
}

void CTalmoDeviceSetWnd::AddMacro() {
    // The limit is checked before anything changes, and the message shows kMaxMacros for %d.
    if (m_macros.Count() >= kMaxMacros) {
        Message(QStringLiteral("message_text_17"), false, int(kMaxMacros));
        return;
    }
    // A pending rename is dropped so the shared name editor serves only the new macro.
    m_renamingMacro.reset();
    m_macroName->clear();
    m_macroName->show();
    m_macroName->setFocus();
    m_events->Load({});
    m_eventModel->Reload();
    // The list and the action area stay disabled until CheckTypedName accepts the typed name.
    m_macroList->setEnabled(false);
    m_macroActionArea->setEnabled(false);
    m_noMacro->hide();
    m_addingMacro = true;
}

void CTalmoDeviceSetWnd::CheckTypedName(const QString& text) {
    const std::string name = text.toStdString();
    // std::nullopt means the name belongs to no existing macro, as for a new one.
    const EMacroResult check = m_macros.CheckName(name, std::nullopt);
    if (check == EMacroResult::ListFull) {
        Message(QStringLiteral("message_text_17"), false, int(kMaxMacros));
        m_macroActionArea->setEnabled(false);
    } else if (check == EMacroResult::DuplicateName) {
        m_macroTip->setText(Text("message_text_5"));
        m_macroTip->show();
        m_macroActionArea->setEnabled(false);
    } else {
        m_macroTip->clear();
        m_macroTip->hide();
        // Only an Ok result enables recording and saving; any other result keeps the area
        // disabled.
        m_macroActionArea->setEnabled(check == EMacroResult::Ok);
    }
}

void CTalmoDeviceSetWnd::RenameMacro() {
    const int row = m_macroList->currentRow();
    // No rename while a new macro is being named, since both use the same name editor.
    if (row < 0 || size_t(row) >= m_macros.Count() || m_addingMacro) {
        return;
    }
    m_renamingMacro = row;
    m_macroName->setText(QString::fromStdString(m_macros.Entries()[size_t(row)].name));
    m_macroName->show();
    m_macroName->setFocus();
}

void CTalmoDeviceSetWnd::DeleteMacro() {
    const int row = m_macroList->currentRow();
    if (row < 0 || size_t(row) >= m_macros.Count()) {
        return;
    }
    // The delete goes ahead only when the question returns 1.
    if (Message(QStringLiteral("message_text_4"), true) != 1) {
        return;
    }
    size_t failed = 0;
    // A failed delete shows message_text_8 and changes nothing else in the window.
    if (m_macros.Delete(size_t(row), nullptr, &failed) != EMacroResult::Ok) {
        Message(QStringLiteral("message_text_8"), false);
        return;
    }
    // The documents are renumbered already: the list follows at once.
    m_macros.Save();
    // The key being edited follows the renumbered bindings of the documents.
    m_assignment.RenumberAfterMacroDelete(row);
    // The deleted macro no longer backs the key, so the editor's macro is cleared before the list
    // is rebuilt.
    m_assignment.ChooseMacro(std::nullopt);
    FillMacroList();
    UpdateOkTip();
}

void CTalmoDeviceSetWnd::Commit() {
    // A pending add is finished first: the name is added, its item appended and selected, and the
    // list saved, so the events saved below have a row to go to.
    if (m_addingMacro) {
        m_addingMacro = false;
        size_t number = 0;
        const EMacroResult added = m_macros.Add(m_macroName->text().toStdString(), &number);
        if (added != EMacroResult::Ok) {
            const SUserMessage message = MacroResultMessage(added);
            if (!message.key.empty()) {
                // Only results that have a message key are reported, with figure 0 when the result
                // carries none.
                Message(Latin(message.key), false, int(message.figure.value_or(0)));
            }
        } else {
            // The new row is selected under m_showing so the row change does not run SelectMacro
            // and reload an empty event file.
            m_showing = true;
            auto* item = new QListWidgetItem(
                QString::fromStdString(m_macros.Entries()[number].name), m_macroList);
            item->setSizeHint(QSize(0, kMacroRowHeight));
            m_macroList->setCurrentRow(int(number));
            m_showing = false;
            m_assignment.ChooseMacro(number);
            // The list names the new file at once: a macro is never a file without an entry.
            if (!m_macros.Save()) {
                Trace("DEVICE_SET_WND macro list not written");
            }
        }
    }
    // The current row is read after any add, so a new macro's events are saved under its own
    // number.
    const int row = m_macroList->currentRow();
    if (row >= 0 && size_t(row) < m_macros.Count() &&
        m_macros.SaveEvents(size_t(row), m_events->Events()) != EMacroResult::Ok) {
        Trace("DEVICE_SET_WND macro file not written");
    }
    m_macroName->hide();
    m_macroList->setEnabled(true);
    m_macroTip->hide();
    m_macroNameArea->setEnabled(true);
    m_noMacro->setVisible(m_macros.Count() == 0);
    // The action area stays enabled only when a row was current.
    m_macroActionArea->setEnabled(row >= 0);
    UpdateOkTip();
}

void CTalmoDeviceSetWnd::EventsChanged() {
    // Reselecting the editor's event is done under m_showing so the table does not hand the same
    // selection back to the editor.
    m_showing = true;
    m_eventModel->Reload();
    if (const auto selected = m_events->Selected()) {
        const QModelIndex index = m_eventModel->index(int(*selected), 0);
        m_eventList->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_eventList->scrollTo(index);
    }
    m_showing = false;
}

void CTalmoDeviceSetWnd::SetRecordingState(bool recording) {
    // The record and stop buttons swap places, and the stop button blinks while recording.
    m_record->setVisible(!recording);
    m_stop->setVisible(recording);
    m_stop->Blink(recording);
    // Editing the macro list or its events is locked while recording.
    for (const char* name :
         {"sub_macro_action_btn", "clean_macro_action_btn", "save_macro_action_btn",
          "up_macro_action_btn", "down_macro_action_btn"}) {
        if (auto* button = findChild<QWidget*>(QString::fromLatin1(name))) {
            button->setEnabled(!recording);
        }
    }
    m_macroList->setEnabled(!recording);
    m_eventList->setEnabled(!recording);
    m_macroNameArea->setEnabled(!recording);
    // The key functions and lighting selectors are locked while recording; hidden selectors stay
    // disabled when it ends.
    for (const int page : {kPageFunctions, kPageLight}) {
        if (QAbstractButton* option = m_selectors->button(page)) {
            option->setEnabled(!recording && option->isVisible());
        }
    }
    if (recording) {
        // Clicks on the stop button stop the capture; they are not events of the macro.
        m_events->SetStopButtonRect({m_stop->mapToGlobal(QPoint(0, 0)).x(),
                                     m_stop->mapToGlobal(QPoint(0, 0)).y(),
                                     m_stop->mapToGlobal(QPoint(0, 0)).x() + m_stop->width(),
                                     m_stop->mapToGlobal(QPoint(0, 0)).y() + m_stop->height()});
        // Focus moves to the stop button, away from the controls the recording locks.
        m_stop->setFocus();
    }
}

void CTalmoDeviceSetWnd::StartRecording() {
    // Recording needs a selected macro or a new one being named.
    if (m_macroList->currentRow() < 0 && !m_addingMacro) {
        return;
    }
    // The combination capture gives way: one capture at a time.
    if (m_capture->Mode() == ECaptureMode::SingleKey) {
        m_capture->StopCapture();
    }
    SetRecordingState(true);
    // A zero result from StartRecording is only traced; the window stays in the recording state.
    if (m_events->StartRecording(*m_capture) == 0) {
        Trace("DEVICE_SET_WND capture not started");
    }
}

void CTalmoDeviceSetWnd::StopRecording() {
    // The buttons are restored before the editor stops, then the table shows the recorded events.
    SetRecordingState(false);
    m_events->StopRecording(*m_capture);
    EventsChanged();
}

void CTalmoDeviceSetWnd::ShowEventMenu(const QPoint& at) {
    // No menu opens while a capture runs.
    if (m_events->IsCapturing()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("macro_action_menu"));
    // The menu deletes itself once closed, so each right click builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Each action carries its item name as object name, and the same name goes to MenuItem when it
    // is triggered.
    const auto add = [this](QMenu* into, const char* item) {
        QAction* action = into->addAction(Text(item));
        action->setObjectName(QString::fromLatin1(item));
        connect(action, &QAction::triggered, this,
                [this, item] { MenuItem(QString::fromLatin1(item)); });
    };
    QMenu* before = menu->addMenu(Text("macro_menu_before"));
    for (const char* item : {"redio_previous_record_time", "redio_previous_constant_time",
                             "redio_previous_ignore_time"}) {
        add(before, item);
    }
    QMenu* after = menu->addMenu(Text("macro_menu_after"));
    for (const char* item :
         {"redio_later_record_time", "redio_later_constant_time", "redio_later_ignore_time"}) {
        add(after, item);
    }
    add(menu, "macro_action_edit");
    QMenu* mouse = menu->addMenu(Text("macro_menu_mouse"));
    for (const char* item :
         {"left_click", "left_down", "left_up", "right_click", "right_down", "right_up",
          "middle_click", "middle_down", "middle_up", "forward_click", "forward_down", "forward_up",
          "back_click", "back_down", "back_up"}) {
        add(mouse, item);
    }
    // The click position is relative to the table's viewport, so it is mapped from there to the
    // screen.
    menu->popup(m_eventList->viewport()->mapToGlobal(at));
}

void CTalmoDeviceSetWnd::MenuItem(const QString& item) {
    // A running combination capture is stopped first, since a menu item can start the event
    // capture.
    if (m_capture->Mode() == ECaptureMode::SingleKey) {
        m_capture->StopCapture();
    }
    const bool known = m_events->MenuItem(item.toStdString(), *m_capture);
    // When the item started a capture, the window switches to its recording state as if Record had
    // been pressed.
    if (known && m_events->IsCapturing()) {
        SetRecordingState(true);
    }
    EventsChanged();
}

void CTalmoDeviceSetWnd::UpdateOkTip() {
    if (m_ok == nullptr || m_pages == nullptr) {
        return;
    }
    // The OK tip says the macro will be assigned only on the macros page with a macro selected.
    const bool macro = m_pages->currentIndex() == kPageMacros && m_macroList != nullptr &&
                       m_macroList->currentRow() >= 0;
    SetToolTipKey(m_ok,
                  macro ? QStringLiteral("Assign_Macro_text") : QStringLiteral("confirm_text"));
}

// --- closing ---

void CTalmoDeviceSetWnd::StoreBinding() {
    // Decides what the key is bound to and writes it into the document; only Confirm calls it.
    const int page = m_pages->currentIndex();
    if (page != kPageFunctions && page != kPageMacros) {
        // Another page in front: the key's choice as last shown on its own page.
        m_assignment.SetPage(m_assignment.Page());
    }
    if (m_assignment.Page() == EEditorPage::Macros) {
        // On the macros page the list's current row is the macro that gets bound, or none when no
        // row is selected.
        const int row = m_macroList->currentRow();
        m_assignment.ChooseMacro(row >= 0 ? std::optional<size_t>(size_t(row)) : std::nullopt);
    }
    const SAssignment assignment = m_assignment.Store();
    // A key that the document does not list stays unlisted: nothing is added.
    if (StoreKeyAssignment(m_host.Storage(), m_host.EditedDocument(), m_element,
                           size_t(std::max(0, m_request.keyIndex)),
                           assignment) != EStoreResult::Stored) {
        TraceF("DEVICE_SET_WND key %d not stored", m_request.keyIndex);
    }
}

void CTalmoDeviceSetWnd::Confirm() {
    // Recording is stopped through StopRecording so the buttons and table return to normal before
    // the window closes.
    if (m_events->IsCapturing()) {
        StopRecording();
    }
    m_capture->StopCapture();
    if ((m_request.pageFlags & kDeviceSetKeyPages) != 0) {
        // A new macro still being named is added and saved before the binding refers to it.
        if (m_addingMacro) {
            Commit();
        }
        StoreBinding();
        m_macros.Save();
    }
    // Lighting is saved only when its page was asked for and built; a failed save is traced and
    // the window still closes.
    if ((m_request.pageFlags & kDeviceSetLightPage) != 0 && m_light) {
        if (!m_light->Save()) {
            Trace("DEVICE_SET_WND lighting not stored");
        }
    }
    Close(1);
}

void CTalmoDeviceSetWnd::Notify(const SNotify& msg) {
    if (msg.type == QLatin1String(notify::kClick)) {
        const QString name = msg.SenderName();
        if (name == QLatin1String("Okbtn")) {
            Confirm();
            return;
        }
        // Closing or cancelling stores no binding and no lighting; only the macro list is saved,
        // since macro adds, renames and deletes are already in effect.
        if (name == QLatin1String("closebtn") || name == QLatin1String("cancelbtn")) {
            if (m_events->IsCapturing()) {
                StopRecording();
            }
            if ((m_request.pageFlags & kDeviceSetKeyPages) != 0) {
                m_macros.Save();
            }
            Close(0);
            return;
        }
        if (name.endsWith(QLatin1String("_select_option"))) {
            // Selector ids are page indices, and -1 (a button outside the group) opens nothing.
            const int page = m_selectors->id(qobject_cast<QAbstractButton*>(msg.sender));
            // Pages cannot be switched while a capture runs.
            if (page >= 0 && !m_events->IsCapturing()) {
                ShowPage(page);
            }
            return;
        }
    }
    // Every notification not handled above goes to the base window.
    CModalSkinWindow::Notify(msg);
}

}  // namespace orvex
