#pragma once
// The lighting page of the device settings window: the whole device's effect (a built-in one
// or one of the user's custom animations) or, for a selection of keys or LEDs, an area effect;
// colour, colour cycling, brightness and speed; and the custom animations with their frames.
// Every change lights the device at once through the host's preview; confirming writes the
// shown game mode's document, the animation list and the animation files.

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "profiles/profile_data.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QStackedWidget;
class QWidget;

namespace orvex {

class CSkinWindow;
class IDeviceSetHost;
struct SDeviceSetRequest;

class CDeviceLightPage : public QObject {
    Q_OBJECT

  public:
    CDeviceLightPage(CSkinWindow& window, IDeviceSetHost& host, const SDeviceSetRequest& request,
                     QWidget* parent);
    ~CDeviceLightPage() override;

    // Page 2 of the window (the whole device) and page 4 (an area).
    QWidget* WholePage() const { return m_whole; }
    QWidget* AreaPage() const { return m_area; }
    bool IsWholeDevice() const { return m_wholeDevice; }

    // Writes what the page shows: the document's "LightInfo" and "LightList" (or the marked
    // entries of the list in area mode) and the animation list. False when nothing could be
    // written.
    bool Save();

    // --- what the tests and the window look at ---
    int BuiltInRows() const;
    // The custom animations' names and identifiers, in row order.
    std::vector<std::pair<std::string, std::string>> CustomRows() const;
    std::vector<SLightFrame> Frames() const;
    // The groups a control belongs to are enabled ("lighteffect_layout" and the rest).
    uint8_t EnabledGroups() const { return m_groups; }

    // Adding or renaming a custom animation: the name box's Return. False (and a message)
    // for an empty or used name.
    bool CommitName();

  private:
    QWidget* BuildWhole(QWidget* parent);
    QWidget* BuildArea(QWidget* parent);
    QWidget* BuildAnimationEditor(QWidget* parent);
    QWidget* BuildSettings(QWidget* parent, const QString& prefix, QButtonGroup*& swatches,
                           QCheckBox*& cycling, QSlider*& brightness, QSlider*& speed,
                           QLabel*& colour, int palette);
    void Load();
    void SelectEffectRow(int row);
    void SelectFrame(int row);
    void RewriteFrame();
    void AddFrame();
    void ShowGroups(uint8_t groups, const QString& prefix);
    void Preview();
    void ShowName(bool adding);
    void RemoveCustom();
    void SaveAnimation();
    SLightFrame FrameFromControls() const;
    void ShowFrameRow(int row, const SLightFrame& frame);
    std::optional<size_t> SelectedCustom() const;
    uint8_t EffectOfRow(int row) const;
    QString Text(const char* key) const;

    CSkinWindow& m_window;
    IDeviceSetHost& m_host;
    int m_kind = 1;
    int m_element = 0;
    std::vector<uint8_t> m_selection;
    bool m_wholeDevice = true;
    bool m_showing = false;
    uint8_t m_groups = 0;
    struct SState;
    std::unique_ptr<SState> m_state;       // names, custom rows, the loaded record
    std::vector<SLightFrame> m_frameData;  // one per frame row
    // The current colours of the three settings (0xRRGGBB).
    uint32_t m_defaultColour = 0xFF0000;
    uint32_t m_areaColour = 0xFF0000;
    uint32_t m_frameColour = 0x0099FF;
    uint8_t m_direction = 0;
    bool m_adding = false;
    bool m_renaming = false;

    QPointer<QWidget> m_whole;
    QPointer<QWidget> m_area;
    QListWidget* m_effects = nullptr;
    QLabel* m_noData = nullptr;
    QStackedWidget* m_animationLayout = nullptr;
    QButtonGroup* m_defaultSwatches = nullptr;
    QCheckBox* m_defaultCycling = nullptr;
    QSlider* m_defaultBrightness = nullptr;
    QSlider* m_defaultSpeed = nullptr;
    QLabel* m_defaultShown = nullptr;
    QListWidget* m_areaEffects = nullptr;
    QButtonGroup* m_areaSwatches = nullptr;
    QCheckBox* m_areaCycling = nullptr;
    QSlider* m_areaBrightness = nullptr;
    QSlider* m_areaSpeed = nullptr;
    QLabel* m_areaShown = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QListWidget* m_frames = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_directionCombo = nullptr;
    QComboBox* m_loop = nullptr;
    QLineEdit* m_loopCount = nullptr;
    QButtonGroup* m_frameSwatches = nullptr;
    QCheckBox* m_frameCycling = nullptr;
    QSlider* m_frameBrightness = nullptr;
    QSlider* m_frameSpeed = nullptr;
    QLabel* m_frameShown = nullptr;
    QLineEdit* m_time = nullptr;
};

}  // namespace orvex
