#pragma once
// The light sub-page of the mouse, mouse-pad, hub and headset pages: the kind's built-in
// effects, brightness and speed on their fixed points, the user's colour swatches, the
// multicolour and direction flags. It shows a light setting and reports each user change;
// it reaches no device itself.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QSlider;

namespace orvex {

class CSkinWindow;
struct SLightRecord;

// One built-in effect as the panel lists it.
struct SPanelEffect {
    std::string name;
    bool visible = true;
};

class CLightPanel : public QWidget {
    Q_OBJECT

  public:
    using ChangeHandler = std::function<void(const SLightRecord& record)>;

    // `window` gives the texts and the display scale.
    CLightPanel(CSkinWindow& window, const std::vector<SPanelEffect>& effects,
                const std::vector<uint32_t>& palette, int builtInCount, QWidget* parent = nullptr);
    ~CLightPanel() override;

    void SetChangeHandler(ChangeHandler handler) { m_changed = std::move(handler); }
    // Shows a setting; an effect at or above the built-in count (a custom animation) selects
    // no row and is kept until the user picks one.
    void Show(const SLightRecord& record);
    SLightRecord Record() const;
    void OnDpiChanged();
    // The effect names in the window's language again.
    void Retranslate();

  private:
    void Change();
    void SetText(QWidget* control, const char* key);

    CSkinWindow& m_window;
    struct SState;
    std::unique_ptr<SState> m_state;
    ChangeHandler m_changed;
    bool m_showing = false;
    QListWidget* m_effects = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_speed = nullptr;
    QCheckBox* m_multiColour = nullptr;
    QCheckBox* m_direction = nullptr;
    QButtonGroup* m_swatches = nullptr;
    QLabel* m_colourShown = nullptr;
};

}  // namespace orvex
