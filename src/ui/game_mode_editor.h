#pragma once
// The game-mode editor window: adds a game mode or edits one, places it in a device slot or in
// the application, and saves the game mode's document and the list. Its size follows the
// choice: 650 × 385 for a game mode that keeps its place, 650 × 685 with the slot list, and
// 650 × 300 when it was opened from a software game mode to place it in a slot.

#include <QSize>
#include <memory>

#include "gamemodes/game_mode_store.h"
#include "platform/desktop/active_window.h"
#include "ui/dialogs.h"
#include "ui/game_mode_form.h"

namespace orvex {

class CStorage;
class IClock;

class CGMEditWnd : public CModalSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "GMEditWnd";
    static constexpr char kLayout[] = "gmedit.xml";
    static constexpr QSize kCreatedSize{800, 572};
    static constexpr QSize kPlacingSize{650, 300};
    static constexpr QSize kCompactSize{650, 385};
    static constexpr QSize kFullSize{650, 685};

    enum class EMode { Add, Edit };

    CGMEditWnd(const CSkinResources& skin, CStorage& storage, const IClock& clock,
               QWidget* parent = nullptr);
    ~CGMEditWnd() override;

    bool IsLoaded() const { return m_loaded; }

    // Reads the list and shows a new game mode (Add) or the one at `index` (Edit); `placing`:
    // opened from a software game mode with the hardware choice made, to place it in a slot.
    // False when the list has no game mode at `index`.
    bool Open(EMode mode, int index, bool placing = false);

    CGameModeForm& Form() { return *m_form; }
    const CGameModeStore& Store() const { return *m_store; }
    EMode Mode() const { return m_mode; }
    // The window's size at 96 dpi.
    QSize BaseSize() const { return m_baseSize; }

    // Checks the values and saves them; Ok closes the window with 1. Any other result leaves
    // it open after its message.
    EGameModeResult Save();

  protected:
    void Notify(const SNotify& msg) override;

  private:
    void Arrange();
    void SetBaseSize(QSize size);
    void Show(const char* name, bool visible);
    EGameModeResult Fail(EGameModeResult result);

    CStorage& m_storage;
    const IClock& m_clock;
    std::unique_ptr<CGameModeStore> m_store;
    CGameModeForm* m_form = nullptr;  // owned through Qt parenting
    bool m_loaded = false;
    EMode m_mode = EMode::Add;
    int m_index = -1;
    bool m_placing = false;
    bool m_recordHardware = false;
    QSize m_baseSize = kCreatedSize;
};

}  // namespace orvex
