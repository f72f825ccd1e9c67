#pragma once
// What the mouse, mouse-pad, hub and headset pages share: a picture of the device with one
// preview control per LED that draws the running light engine's frame, a row of sub-page
// tabs with the light sub-page first, and a notice line that says where a change could not
// reach. Every change is posted to the page host; nothing here waits on a device.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "ui/pages/peripheral_page_host.h"

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace orvex {

class CDeviceKeyButtonUI;
class CLightPanel;
class CSkinWindow;
struct SEffectNames;

// A device picture: a skin image (or, without one, a plain rounded body) kept at its aspect
// ratio in the middle of the panel, and controls placed on it in coordinates relative to the
// picture (0 to 1 across and down; a margin around the picture takes controls placed just
// outside it). Picture controls ("bkimage" labels) are redrawn at their new size.
class CPicturePanel : public QWidget {
  public:
    // `aspect` is the picture's width over its height; `margin` the share of the panel kept
    // around the picture on each side.
    CPicturePanel(QWidget* parent, double aspect, double margin = 0.06);
    void SetPicture(const QString& desc) {
        m_picture = desc;
        update();
    }
    void Place(QWidget* control, const QRectF& relative);
    QRect PictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Relayout();
    double m_aspect;
    double m_margin;
    QString m_picture;
    std::vector<std::pair<QPointer<QWidget>, QRectF>> m_placed;
};

class CLitPage : public QWidget {
    Q_OBJECT

  public:
    ~CLitPage() override;

    // Shows the shown game mode's settings again (game mode switched, reset).
    virtual void Reload();
    virtual void Retranslate();
    virtual void OnDpiChanged();
    // Draws the engine's current frame onto the LED previews (what the preview timer runs).
    void PaintPreview();
    bool IsPreviewRunning() const;

    int LedCount() const { return int(m_leds.size()); }
    // Preview `index`; null outside the list.
    CDeviceKeyButtonUI* Led(int index) const;
    CLightPanel* LightPanel() const { return m_light; }
    void ShowSubPage(int index);
    int CurrentSubPage() const;
    // The notice line's text (empty while all went well).
    QString Notice() const;

  protected:
    // `element` is the kind's index in the document's "Device" array, `builtInCount` the
    // kind's number of built-in effects.
    CLitPage(CSkinWindow& window, IPeripheralPageHost& host, EPreviewSource source, int element,
             int builtInCount, const SEffectNames& names, QWidget* parent);

    // The picture's column and the sub-pages' column; subclasses fill the picture and may add
    // sub-pages after the light sub-page.
    QVBoxLayout* PictureColumn() const { return m_pictureColumn; }
    void AddSubPage(const char* tabName, const char* textKey, QWidget* page);
    // A tab that opens something else instead of a sub-page; its clicks go to `clicked`.
    QAbstractButton* AddEntryTab(const char* tabName, const char* textKey);
    // The previews, in LED order; owned through Qt parenting.
    void AddLed(CDeviceKeyButtonUI* led) { m_leds.push_back(led); }
    CDeviceKeyButtonUI* NewLed(QWidget* parent, const QString& name);

    // Tells the user where a change went when it did not go everywhere.
    void ShowOutcome(const SChangeOutcome& outcome, const char* deviceKey);
    void SetNotice(const QString& text);
    QString Text(const char* key) const;
    void SetText(QWidget* control, const char* key);

    CSkinWindow& m_window;
    IPeripheralPageHost& m_host;
    const EPreviewSource m_source;
    const int m_element;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QVBoxLayout* m_pictureColumn = nullptr;
    QHBoxLayout* m_tabRow = nullptr;
    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_subPages = nullptr;
    CLightPanel* m_light = nullptr;
    QLabel* m_notice = nullptr;
    QTimer* m_preview = nullptr;
    std::vector<CDeviceKeyButtonUI*> m_leds;
    struct SFrame;
    std::unique_ptr<SFrame> m_frame;
};

}  // namespace orvex
