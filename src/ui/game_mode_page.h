#pragma once
// The game-mode page of the device settings window: the game modes as a list of buttons on
// the left and the editor's controls for the one chosen on the right, saved with
// "save_game_mode_changer_btn". A self-contained widget that the settings window hosts as one
// of its pages; it reads and writes the store itself, and the host rebuilds the game-mode bar
// when it closes after Saved.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "gamemodes/game_mode_store.h"
#include "ui/game_mode_form.h"
#include "ui/skin_window.h"

class QAbstractButton;
class QButtonGroup;

namespace orvex {

class CStorage;
class IClock;

class CGameModePage : public CSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kLayout[] = "GameModePage.xml";

    CGameModePage(const CSkinResources& skin, CStorage& storage, const IClock& clock,
                  QWidget* parent = nullptr);
    ~CGameModePage() override;

    bool IsLoaded() const { return m_loaded; }

    // Reads the list and loads the game mode with identifier `uuid` (the one the settings
    // window shows); the selected game mode when `uuid` names none.
    void Open(const std::string& uuid = {});
    // Makes the game mode at `index` the one being edited.
    bool LoadGameMode(int index);

    CGameModeForm& Form() { return *m_form; }
    const CGameModeStore& Store() const { return *m_store; }
    int EditedIndex() const { return m_index; }
    QAbstractButton* GameModeButton(int index) const;

    // Checks and saves the game mode being edited and writes the list; its message otherwise.
    EGameModeResult Save();

  signals:
    // A game mode was saved: the game-mode bar is to be rebuilt.
    void Saved();

  protected:
    void Notify(const SNotify& msg) override;

  private:
    void BuildList();
    // The slot list only when a software game mode is to take a slot.
    void Arrange();
    EGameModeResult Fail(EGameModeResult result);

    std::unique_ptr<CGameModeStore> m_store;
    CGameModeForm* m_form = nullptr;    // owned through Qt parenting
    QButtonGroup* m_buttons = nullptr;  // owned through Qt parenting
    std::vector<QPointer<QAbstractButton>> m_listButtons;
    bool m_loaded = false;
    int m_index = -1;
};

}  // namespace orvex
