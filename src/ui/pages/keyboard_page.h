#pragma once
// The keyboard page: the picture of the keyboard's keys with the running light effect drawn on
// them and each key's assignment in its tooltip, the light sub-page (effect, brightness, speed,
// colour from the swatches, a colour field or its value, multicolour, direction), the keyboard
// settings sub-page (key repeat with its test
// field, report rate, six-key rollover, Windows-key lock) and the entries of the key and
// macro sub-pages. Every change is posted to the page host; nothing here waits on a device.

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "ui/pages/device_page_host.h"
#include "ui/pages/keyboard_picture.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QStackedWidget;
class QTimer;

namespace orvex {

class CColourField;
class CSkinWindow;
struct SEffectNames;

class CKeyboardPage : public QWidget {
    Q_OBJECT

  public:
    enum ESubPage { kLight = 0, kSettings = 1 };

    // `window` gives the texts and the display scale; `host` outlives the page.
    CKeyboardPage(CSkinWindow& window, IDevicePageHost& host, const SEffectNames& names,
                  QWidget* parent = nullptr);
    ~CKeyboardPage() override;

    // Shows the shown game mode's keyboard settings again (game mode switched, reset).
    void Reload();
    void Retranslate();
    // The window's display scale changed: the parts sized here follow it.
    void OnDpiChanged();
    // Draws the engine's current frame onto the keys (what the preview timer runs).
    void PaintPreview();
    bool IsPreviewRunning() const;
    // The end of a rubber-band selection over the keys: the editor for the selected ones.
    void OnSelectionEnd();

    void ShowSubPage(ESubPage page);
    int CurrentSubPage() const;
    // The picture of the keys ("kb_key_panel").
    CKeyboardPicture* KeyPanel() const { return m_panel; }
    // The light setting the controls show.
    SLightRecord ShownLight() const;

  signals:
    // The device editor for these keys (a rubber-band selection or a double click).
    void EditorRequested(const std::vector<int>& keys);
    // The key or macro sub-page of the device editor.
    void KeySubPageRequested();
    void MacroSubPageRequested();
    // "talmo_keyboard_default_btn": the user confirmed nothing yet.
    void FactoryResetRequested();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* BuildPicture();
    QWidget* BuildLightPage();
    QWidget* BuildSettingsPage();
    void UpdateTooltips();
    void ShowLight();
    // The colour in use on the swatches, the value field and the colour field.
    void ShowColour();
    void ChangeColour(QRgb rgb);
    void ChangeLight();
    QString Text(const char* key) const;
    void SetText(QWidget* control, const char* key);

    CSkinWindow& m_window;
    IDevicePageHost& m_host;
    struct SState;
    std::unique_ptr<SState> m_state;  // the setting shown, the effect names, the last frame
    bool m_showing = false;           // filling controls: their signals are no user choice

    CKeyboardPicture* m_panel = nullptr;  // owned through Qt parenting
    QStackedWidget* m_subPages = nullptr;
    QButtonGroup* m_tabs = nullptr;
    QListWidget* m_effects = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_speed = nullptr;
    QCheckBox* m_multiColour = nullptr;
    QCheckBox* m_direction = nullptr;
    QButtonGroup* m_swatches = nullptr;
    QLineEdit* m_colourValue = nullptr;
    CColourField* m_colourField = nullptr;
    QSlider* m_repeatRate = nullptr;
    QButtonGroup* m_repeatDelay = nullptr;
    QLabel* m_delayLabel = nullptr;
    QLineEdit* m_repeatInput = nullptr;
    QButtonGroup* m_reportRate = nullptr;
    QCheckBox* m_rollover = nullptr;
    QCheckBox* m_windowsKey = nullptr;
    QTimer* m_preview = nullptr;
};

}  // namespace orvex
