#pragma once
// The mouse page: the mouse's picture with its six button areas (each lit while the pointer
// is over it), the three cover tips, the 26 LED previews of the running light effect, the
// light sub-page, the buttons entry (the device editor) and the performance sub-page: five
// DPI stages within the limits the mouse reports, the report rate and the desktop's pointer
// speed, pointer precision, wheel lines or page scrolling and double-click time. Every change
// is posted to the page host; nothing here waits on a device.

#include <array>

#include "ui/pages/lit_page.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace orvex {

inline constexpr int kMousePreviewLeds = 26;
inline constexpr int kMouseButtonAreas = 6;
inline constexpr int kMouseCoverTips = 3;
inline constexpr int kMouseStageRows = 5;

class CMousePage : public CLitPage {
    Q_OBJECT

  public:
    enum ESubPage { kLight = 0, kPerformance = 1 };

    CMousePage(CSkinWindow& window, IPeripheralPageHost& host, const SEffectNames& names,
               QWidget* parent = nullptr);
    ~CMousePage() override;

    void Reload() override;
    void Retranslate() override;
    void OnDpiChanged() override;

    // The button area's picture as shown now ("file='ms/key_..._down.png'" while hot).
    QString ButtonPicture(int area) const;

  signals:
    // The device editor for a mouse button (a button area or a cover tip) or an LED.
    void EditorRequested(int button);
    void LedEditorRequested(int led);
    // The buttons entry: the device editor on its key page.
    void ButtonsRequested();
    // "talmo_mouse_default_btn": the user confirmed nothing yet.
    void FactoryResetRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildPicture();
    QWidget* BuildPerformance();
    void ShowStages();
    void UpdateStageChecks();
    void ShowUnits();
    void Post(const SMouseChange& change);
    void OnOutcome(const SMouseChange& change, const SChangeOutcome& outcome);

    struct SStage {
        bool enabled = false;
        int dpi = 0;
    };
    std::array<SStage, kMouseStageRows> m_stages{};  // the last good values shown
    int m_activeStage = 0;
    bool m_showing = false;  // filling controls: their signals are no user choice

    std::array<QWidget*, kMouseButtonAreas> m_areas{};
    std::array<QWidget*, kMouseButtonAreas> m_layers{};
    std::array<QCheckBox*, kMouseStageRows> m_stageChecks{};
    std::array<QWidget*, kMouseStageRows> m_stageRows{};
    std::array<QSlider*, kMouseStageRows> m_stageSliders{};
    std::array<QLineEdit*, kMouseStageRows> m_stageEdits{};
    std::array<QLabel*, kMouseStageRows> m_stageMarks{};
    QButtonGroup* m_reportRate = nullptr;
    QSlider* m_pointerSpeed = nullptr;
    QCheckBox* m_precision = nullptr;
    QSlider* m_wheelLines = nullptr;
    QCheckBox* m_scrollPage = nullptr;
    QSlider* m_doubleClick = nullptr;
    QLabel* m_speedValue = nullptr;
    QLabel* m_wheelValue = nullptr;
    QLabel* m_doubleClickValue = nullptr;
};

}  // namespace orvex
