/*
 * The editor window for one game mode. The constructor loads the "gmedit.xml" layout, then builds
 * a CGameModeForm over the window's named controls and reconnects the form's PlacementChanged to
 * Arrange. Open reloads the store, loads the chosen record (or an empty one for Add) into the
 * form, then calls Arrange, which sets the window size and the visible parts from the hardware and
 * placing state. Notify handles the OK and cancel clicks itself and passes every other
 * notification to the form. Save reloads the list, finds the record again by uuid, runs the
 * checks, takes the record from the form and then adds or updates it; each failure goes through
 * Fail.
 */
#include "ui/game_mode_editor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>

#include "platform/trace.h"
#include "ui/skin_window.h"

namespace orvex {
namespace {

// Page indices of the "funtion_select_layout" stacked widget: the slot list and the software page.
constexpr int kSlotPage = 0;
constexpr int kSoftwarePage = 1;

}  // namespace

CGMEditWnd::CGMEditWnd(const CSkinResources& skin, CStorage& storage, const IClock& clock,
                       QWidget* parent)
    : CModalSkinWindow(skin, QStringLiteral("GMEDIT"), 0, parent),
      m_storage(storage),
      m_clock(clock),
      m_store(std::make_unique<CGameModeStore>(storage, clock)) {
    setObjectName(QString::fromLatin1(kClassName));
    // A layout that fails to load is only traced; the window is still built and IsLoaded reports
    // the result.
    m_loaded = LoadLayout(QString::fromLatin1(kLayout));
    SetBaseSize(kCreatedSize);
    if (!m_loaded) {
        Trace("GMEDIT_WND layout not built");
    }
    DecorateCloseButton(*this);
    if (auto* subject = FindControl<QLabel>(QStringLiteral("gm_edit_subject"))) {
        subject->setTextFormat(Qt::PlainText);
        subject->setProperty("hint", true);
    }
    // The form looks up controls in this window by name, so it has to be created after LoadLayout.
    // It is parented to the window.
    m_form = new CGameModeForm(*this, storage, clock, DefaultGameModeDialogs(*this, storage),
                               QStringLiteral("hardware_gm_check_style"));
    m_form->SetSwitchSupport(CurrentActiveWindowSupport());
    // Turning to software while placing ends placing for good. If the user then turns back to
    // hardware, Arrange gives the full 650 × 685 layout with the name and colour parts, not the
    // 650 × 300 placing one.
    connect(m_form, &CGameModeForm::PlacementChanged, this, [this](bool hardware) {
        if (!hardware && m_placing) {
            // Placing in the application after all: the whole game mode is shown.
            m_placing = false;
        }
        Arrange();
    });
}

CGMEditWnd::~CGMEditWnd() = default;

bool CGMEditWnd::Open(EMode mode, int index, bool placing) {
    // Loading first keeps Count, Records and HardwareCount current for the checks below.
    m_store->Load();
    m_mode = mode;
    SGameModeRecord record;
    if (mode == EMode::Edit) {
        // An out-of-range Edit index returns before the index, the title or the form change.
        if (index < 0 || index >= m_store->Count()) {
            return false;
        }
        record = m_store->Records()[size_t(index)];
    }
    m_index = mode == EMode::Edit ? index : -1;
    // Hardware game modes are the first HardwareCount records. Add uses -1, which is never
    // hardware.
    m_recordHardware = m_index >= 0 && m_index < m_store->HardwareCount();
    // Placing applies only to a software record. With HardwareCount 7, editing index 9 with
    // placing keeps it, while index 3 drops it.
    m_placing = placing && !m_recordHardware;
    QWidget* title = FindControl<QWidget>(QStringLiteral("title_text"));
    SetTextKey(title, mode == EMode::Edit ? QStringLiteral("edit_game_mode_text")
                                          : QStringLiteral("add_new_game_mode_text"));
    if (auto* subject = FindControl<QLabel>(QStringLiteral("gm_edit_subject"))) {
        subject->setText(QString::fromStdString(record.name));
    }
    m_form->Load(m_store->Records(), m_store->HardwareCount(), m_index, record);
    // Load has checked software for a software record, so placing checks hardware here. Arrange
    // then shows the slot list in 3 columns.
    if (m_placing) {
        m_form->SetHardware(true);
    }
    Arrange();
    return true;
}

void CGMEditWnd::SetBaseSize(QSize size) {
    m_baseSize = size;
    SetBaseFixedSize(size);
}

void CGMEditWnd::Show(const char* name, bool visible) {
    if (QWidget* control = FindControl<QWidget>(QString::fromLatin1(name))) {
        control->setVisible(visible);
    }
}

// There are three layouts. A hardware record that keeps its slot gets 650 × 385 with ok_btn1.
// Hardware chosen for any other record gets the slot page at 650 × 685, or at 650 × 300 with the
// subject name when placing. Software gets the software page at 650 × 385.
void CGMEditWnd::Arrange() {
    const bool hardware = m_form->IsHardware();
    auto* pages = FindControl<QStackedWidget>(QStringLiteral("funtion_select_layout"));
    // Software game modes show no indicator colour: only a slot's game mode lights one.
    if (hardware && m_recordHardware) {
        // It keeps its slot: nothing to choose.
        SetBaseSize(kCompactSize);
        Show("game_mode_info_layout", true);
        Show("game_mode_color_layout", true);
        Show("funtion_select_layout", false);
        Show("gm_edit_subject", false);
        Show("ok_btn1", true);
        Show("ok_btn", false);
        m_form->SetSlotColumns(1);
    } else if (hardware) {
        SetBaseSize(m_placing ? kPlacingSize : kFullSize);
        Show("game_mode_info_layout", !m_placing);
        Show("game_mode_color_layout", !m_placing);
        Show("gm_edit_subject", m_placing);
        Show("funtion_select_layout", true);
        if (pages != nullptr) {
            pages->setCurrentIndex(kSlotPage);
        }
        Show("ok_btn1", false);
        Show("ok_btn", true);
        m_form->SetSlotColumns(m_placing ? 3 : 1);
    } else {
        SetBaseSize(kCompactSize);
        Show("game_mode_info_layout", true);
        Show("game_mode_color_layout", false);
        Show("gm_edit_subject", false);
        Show("funtion_select_layout", true);
        if (pages != nullptr) {
            pages->setCurrentIndex(kSoftwarePage);
        }
        Show("ok_btn1", true);
        Show("ok_btn", false);
    }
    if (layout() != nullptr) {
        // Activating the layout applies the visibility changes right away.
        layout()->activate();
    }
}

// The result is returned unchanged, so callers can write return Fail(x). A result with no message
// key falls back to "message_text_2".
EGameModeResult CGMEditWnd::Fail(EGameModeResult result) {
    const std::string_view key = GameModeResultMessageKey(result);
    const std::string_view why = GameModeResultText(result);
    TraceF("GMEDIT_WND not saved: %.*s", int(why.size()), why.data());
    if (m_form->Dialogs().message) {
        m_form->Dialogs().message(key.empty() ? QStringLiteral("message_text_2")
                                              : QString::fromLatin1(key.data(), key.size()),
                                  0);
    }
    return result;
}

EGameModeResult CGMEditWnd::Save() {
    // The list may have changed since the window opened (a profile button, another window).
    const std::string uuid = m_index >= 0 ? m_store->Records()[size_t(m_index)].uuid : "";
    m_store->Load();
    if (m_index >= 0) {
        // If another window deleted an earlier record, index 4 may now be 3; a uuid that is gone
        // gives -1 and BadIndex.
        m_index = m_store->FindByIdentifier(uuid);
        if (m_index < 0) {
            return Fail(EGameModeResult::BadIndex);
        }
    }
    const SGameModeRecord current = m_form->Current();
    // Name is trimmed, so an all-space name is empty too. The edit box then gets its loaded name
    // back.
    if (current.name.empty()) {
        m_form->RestoreName();
        return Fail(EGameModeResult::EmptyName);
    }
    if (const EGameModeResult named = m_store->CheckName(current.name, m_index);
        named != EGameModeResult::Ok) {
        return Fail(named);
    }
    if (const EGameModeResult linked = m_store->CheckProgram(current, m_index);
        linked != EGameModeResult::Ok) {
        return Fail(linked);
    }
    // TakeRecord may write a cropped picture file. It runs only after the checks, so a refused
    // save writes no file.
    const std::optional<SGameModeRecord> record = m_form->TakeRecord();
    if (!record) {
        return Fail(EGameModeResult::DocumentFailed);
    }
    // A hardware record keeps its own slot, m_index; otherwise the slot checked in the list is
    // used, which is kNoSlot when none is checked.
    const SPlacement placement =
        m_form->IsHardware()
            ? SPlacement::Hardware(m_recordHardware ? m_index : m_form->ChosenSlot())
            : SPlacement::Software();
    const EGameModeResult saved = m_mode == EMode::Add
                                      ? m_store->Add(*record, placement)
                                      : m_store->Update(m_index, *record, placement);
    if (saved != EGameModeResult::Ok) {
        return Fail(saved);
    }
    // Only Ok closes the window.
    Close(1);
    return saved;
}

void CGMEditWnd::Notify(const SNotify& msg) {
    const QString name = msg.SenderName();
    if (msg.type == QLatin1String(notify::kClick)) {
        // Arrange shows either ok_btn or ok_btn1, so any of these names saves.
        if (name == QLatin1String("okbtn") || name == QLatin1String("ok_btn") ||
            name == QLatin1String("ok_btn1")) {
            Save();
            return;
        }
        if (name == QLatin1String("cancel_btn") || name == QLatin1String("closebtn")) {
            Close(0);
            return;
        }
    }
    m_form->Notify(msg);
}

}  // namespace orvex
