#pragma once
// CTalmoDeviceSetWnd: the device settings window. Opened by the main window for one key (or a
// selection of keys or LEDs) of one device, it edits the shown game mode's document: what the
// key does (a function, a key combination, a mouse or DPI action, a macro), the user's macros
// and their events, recorded from the keys and buttons pressed in the window, and the
// device's lighting. The pages present follow the page flags; the game-mode page belongs to
// the game-mode editor and is a place kept for it ("game_select_option", page 3).
//
// Input capture: while a recording or a key-combination capture runs, the window's own key
// and mouse events are taken (CInputCaptureFilter); keys pressed in other windows are not
// seen, and the macro page says so.

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "macros/input_capture.h"
#include "macros/key_assignment_editor.h"
#include "macros/macro_recorder.h"
#include "macros/macro_store.h"
#include "ui/device_settings/device_set_host.h"
#include "ui/dialogs.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace orvex {

class CDeviceLightPage;
class CInputCaptureFilter;
class CMacroEventModel;
class CRedioMacroButtonUI;

class CTalmoDeviceSetWnd : public CModalSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "DeviceSetWnd";
    static constexpr QSize kBaseSize{800, 572};

    enum EPage {
        kPageFunctions = 0,
        kPageMacros = 1,
        kPageLight = 2,
        kPageGame = 3,
        kPageArea = 4
    };

    // `host` outlives the window. `ticks` (tests) times the recorded events; null: the
    // steady clock.
    CTalmoDeviceSetWnd(const CSkinResources& skin, IDeviceSetHost& host,
                       const SDeviceSetRequest& request, const ITickSource* ticks = nullptr,
                       QWidget* parent = nullptr);
    ~CTalmoDeviceSetWnd() override;

    const SDeviceSetRequest& Request() const { return m_request; }
    // The message box of the window's notices and questions: a language key, whether it
    // asks (confirm and cancel) and the figure of a "%d"; 1 when confirmed. Unset: the
    // message box.
    void SetMessageSink(std::function<int(const QString& key, bool question, int figure)> sink) {
        m_message = std::move(sink);
    }
    int CurrentPage() const;
    void ShowPage(int page);

    // The models behind the pages (tests look at them).
    const CKeyAssignmentEditor& Assignment() const { return m_assignment; }
    const CMacroEventEditor& Events() const { return *m_events; }
    const CMacroStore& Macros() const { return m_macros; }
    CDeviceLightPage* LightPage() const { return m_light.get(); }
    bool IsCapturing() const { return m_capture->IsCapturing(); }

    // The page-3 container that the game-mode editor fills.
    QWidget* GamePage() const { return m_gamePage; }

  protected:
    void Notify(const SNotify& msg) override;
    void OnLanguageChanged() override;
    void showEvent(QShowEvent* event) override;

  private:
    class CSingleKeyTarget;

    QWidget* BuildFunctionPage(QWidget* parent);
    QWidget* BuildMacroPage(QWidget* parent);
    void ShowAssignment();
    void OnFunctionChosen(int index, bool checked);
    void UpdateCombinationCapture();
    void ShowCapturedKey();

    // --- macro page ---
    void FillMacroList();
    void SelectMacro(int row);
    void AddMacro();
    void RenameMacro();
    void DeleteMacro();
    void CheckTypedName(const QString& text);
    void Commit();
    void StartRecording();
    void StopRecording();
    void SetRecordingState(bool recording);
    void EventsChanged();
    void ShowEventMenu(const QPoint& at);
    void MenuItem(const QString& item);
    void UpdateOkTip();

    void Confirm();
    void StoreBinding();
    QString Text(const char* key) const;
    int Message(const QString& key, bool question, int figure = 0);

    IDeviceSetHost& m_host;
    const SDeviceSetRequest m_request;
    const int m_element;
    CSteadyTickSource m_steadyTicks;
    CSystemClock m_clock;
    CMacroStore m_macros;
    CKeyAssignmentEditor m_assignment;
    std::unique_ptr<CMacroEventEditor> m_events;
    CInputCaptureFilter* m_filter = nullptr;  // owned through Qt parenting
    std::unique_ptr<CCaptureController> m_capture;
    std::unique_ptr<CSingleKeyTarget> m_singleKey;
    std::unique_ptr<CDeviceLightPage> m_light;
    std::function<int(const QString&, bool, int)> m_message;
    bool m_showing = false;
    bool m_addingMacro = false;
    std::optional<int> m_renamingMacro;

    QStackedWidget* m_pages = nullptr;
    QButtonGroup* m_selectors = nullptr;
    QWidget* m_gamePage = nullptr;
    QAbstractButton* m_ok = nullptr;
    QTabWidget* m_functionTabs = nullptr;
    QButtonGroup* m_functions = nullptr;
    QButtonGroup* m_modifiers = nullptr;
    QLineEdit* m_comboKey = nullptr;
    QLineEdit* m_smartCount = nullptr;
    QLineEdit* m_dpiShift = nullptr;
    QComboBox* m_multimedia = nullptr;
    QComboBox* m_office = nullptr;
    QListWidget* m_macroList = nullptr;
    QLabel* m_noMacro = nullptr;
    QLineEdit* m_macroName = nullptr;
    QLabel* m_macroTip = nullptr;
    QWidget* m_macroActionArea = nullptr;
    QWidget* m_macroNameArea = nullptr;
    QTableView* m_eventList = nullptr;
    CMacroEventModel* m_eventModel = nullptr;
    QAbstractButton* m_record = nullptr;
    CRedioMacroButtonUI* m_stop = nullptr;
    QCheckBox* m_fixedCheck = nullptr;
    QLineEdit* m_fixedDelay = nullptr;
    QComboBox* m_stopWay = nullptr;
    QWidget* m_repeatTimes = nullptr;
    QLineEdit* m_repeatCount = nullptr;
};

}  // namespace orvex
