#pragma once
// The game-mode bar of the main window: the hardware game modes in one row of seven places, the
// other game modes on pages of twelve with a page selector, and the name of the selected game
// mode. The bar shows the store's list and its selection; selecting, adding, editing and
// deleting start here. What a selection does to the devices is left to whoever listens.

#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QEvent;
class QLabel;
class QStackedWidget;
class QWidget;

namespace orvex {

class CGameModeStore;
enum class EGameModeResult;
class CMainWnd;
class CStorage;
class CWPButton;
class IClock;
struct SNotify;

class CGameModeBar : public QObject {
    Q_OBJECT

  public:
    static constexpr int kHardwarePlaces = 7;
    static constexpr int kPageColumns = 6;
    static constexpr int kPageRows = 2;
    static constexpr int kPagePlaces = kPageColumns * kPageRows;
    // A place on the bar at 96 dpi.
    static constexpr int kButtonWidth = 222;
    static constexpr int kButtonHeight = 250;
    static constexpr QRgb kSpecialColour = 0xFF0099FF;
    static constexpr char kSpecialPicture[] = "gamemode/smart_eye_off_hand.png";
    // The dynamic property holding a game-mode button's "game_uuid".
    static constexpr char kUuidProperty[] = "game_uuid";

    // Finds the bar's containers in the window's layout; IsBound() tells whether they exist.
    explicit CGameModeBar(CMainWnd& window);
    ~CGameModeBar() override;

    bool IsBound() const { return m_bound; }

    // The data the bar shows; before Build.
    void SetStore(CStorage& storage, const IClock& clock);

    // Loads the store, lays out the bar, shows its first page and the store's selection, then
    // emits Built.
    void Build();
    // Build without Built: the bar follows the store, the devices are left alone.
    void Reload();

    // Highlights the game mode at index (0 to h - 1; 5 to 8 for the special game mode), shows
    // its name and takes its identifier, colour and slot as the current ones, and stores the
    // selection in the list. Emits nothing; an index that names nothing changes nothing.
    void ShowSelected(int index);

    // Selects the hardware game mode at `index` as a click on it does: shown, stored and
    // announced with HardwareGameModeSelected. Nothing while a special game mode is in use or
    // when it is already the selected one; false then.
    bool SelectGameMode(int index);

    int HardwareCount() const { return m_hardwareCount; }
    int SelectedIndex() const { return m_selectedIndex; }
    // 0 to h - 1, -1 for the special game mode (and while nothing is selected).
    int SelectedSlot() const { return m_selectedSlot; }
    QString SelectedIdentifier() const { return m_selectedUuid; }
    std::optional<QRgb> SelectedColour() const { return m_selectedColour; }

    // The special game mode's place, hidden until the feature is enabled.
    void SetSpecialEnabled(bool enabled);
    bool IsSpecialEnabled() const { return m_specialEnabled; }

    CWPButton* HardwareButton(int position) const;
    // The place of a software page; null outside the pages.
    CWPButton* PageButton(int page, int place) const;
    int PageCount() const;
    // Shows a page of the software game modes and checks its selector option.
    void ShowPage(int page);

    // The language changed: texts of the bar's own making follow it.
    void OnLanguageChanged();

    // A notification of the window; true when it came from the bar (and was handled here).
    bool Notify(const SNotify& msg);

    // The indicator colour a place shows; nothing for a place without one.
    static std::optional<QRgb> ButtonColour(const CWPButton* button);

  signals:
    void Built();
    // The user clicked another hardware game mode (after ShowSelected).
    void HardwareGameModeSelected(int slot);
    // Add (-1), edit, or a click on a software game mode (`placing`: to place it in a slot).
    void EditorRequested(int index, bool placing);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class EPlace { Empty, Add, GameMode, Special };
    struct SPlace {
        QPointer<CWPButton> button;
        EPlace kind = EPlace::Empty;
        int index = -1;  // list position of a game mode
    };

    void CreateHardwareRow();
    void LayOut();
    void LayOutHardwareRow();
    void LayOutPages();
    void ClearPages();
    QWidget* CreatePage(int page);
    CWPButton* CreateButton(QWidget* parent);
    void ShowGameMode(CWPButton* button, int index);
    void SetColourMark(CWPButton* button, std::optional<QRgb> colour);
    const SPlace* PlaceOf(const QObject* sender) const;
    void OnPlaceAction(SPlace place, const QString& type);
    void ShowFailure(EGameModeResult result);
    void DeleteGameMode(int index);
    void ClearSelection();

    CMainWnd& m_window;
    bool m_bound = false;
    QPointer<QWidget> m_hardwareRow;
    QPointer<QStackedWidget> m_pages;
    QPointer<QWidget> m_pageBar;
    QPointer<QLabel> m_nameLabel;
    QButtonGroup* m_pageGroup = nullptr;  // owned through Qt parenting
    std::unique_ptr<CGameModeStore> m_store;

    std::vector<SPlace> m_hardware;  // kHardwarePlaces, created once
    std::vector<SPlace> m_software;  // kPagePlaces per page, rebuilt with the pages
    std::vector<QPointer<QWidget>> m_pageWidgets;
    std::vector<QPointer<QWidget>> m_pageOptions;

    int m_hardwareCount = 0;
    int m_selectedIndex = -1;
    int m_selectedSlot = -1;
    QString m_selectedUuid;
    std::optional<QRgb> m_selectedColour;
    bool m_specialEnabled = false;
    // The smart-eyes state: a special game mode chosen by the user, and one in use.
    bool m_specialSelected = false;
    bool m_specialRunning = false;
};

}  // namespace orvex
