#pragma once
// The application's own button controls: the game-mode place, keys and LEDs on a device
// picture, the game-mode picture and its crop view, and the recording indicator. Attributes come
// from the layouts as dynamic properties (stdset="0") or through SetAttribute; names are
// compared without regard to case. Geometry inside a control is given at 96 dpi and scaled by
// the window's display scale.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <map>

#include "ui/skin_window.h"

namespace orvex {

// A push button drawn from skin pictures and colours. Without any picture or colour of its
// own it keeps the style sheet's look.
class CSkinButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CSkinButton(QWidget* parent = nullptr);

    // The tag name layouts use for the class ("Button" for the plain one).
    virtual QString GetClass() const { return QStringLiteral("Button"); }

    // Known attributes take effect and return true; others are kept as dynamic properties.
    virtual bool SetAttribute(const QString& name, const QString& value);

    bool IsHot() const { return m_hot; }
    bool IsPushed() const { return isDown(); }

    QString NormalImage() const { return m_normalImage; }
    QString HotImage() const { return m_hotImage; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter);
    virtual void PaintText(QPainter& painter);
    // Hot state changed (before the repaint).
    virtual void OnHotChanged() {}

    bool DrawImage(QPainter& painter, const QRect& dest, const QString& desc,
                   std::optional<QColor> tint = std::nullopt, int alpha = 255) const;
    int Scaled(int length) const { return ScaledFor(this, length); }
    bool HasSkinLook() const;

    QString m_normalImage, m_hotImage, m_pushedImage, m_disabledImage, m_foreImage;
    QColor m_bkColor, m_hotBkColor, m_pushedBkColor;
    QColor m_textColor, m_hotTextColor, m_disabledTextColor;
    bool m_hot = false;
};

// One place on the game-mode bar.
class CWPButton : public CSkinButton {
    Q_OBJECT

  public:
    enum EState { Empty = 0, Add = 1, GameMode = 2, SpecialGameMode = 3 };

    explicit CWPButton(QWidget* parent = nullptr);
    QString GetClass() const override { return QStringLiteral("WPButton"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    void SetState(int state);
    int State() const { return m_state; }
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    // The game-mode name, drawn as plain text.
    void SetGameModeName(const QString& name);
    QString GameModeName() const { return m_name; }
    void SetHandImage(const QString& desc);
    QString HandImage() const { return m_handImage; }

    // The areas of the control, in its own coordinates, for its current size and scale.
    struct SAreas {
        QRect picture, deleteBox, editBox, nameBox, nameText, corner;
    };
    SAreas Areas() const;

    QString DeleteImage() const { return m_favImage; }
    QString EditImage() const { return m_setImage; }
    QString NameBoxImage() const { return m_editImage; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void UpdateBoxImages(const QPoint& pos);

    int m_state = Empty;
    bool m_selected = false;
    bool m_pressed = false;
    QString m_name;
    QString m_wpImage, m_handImage, m_selectImage;
    QString m_favImage, m_setImage, m_editImage;
    QString m_favNormal, m_favHot, m_setNormal, m_setHot, m_editNormal, m_editHot;
    QString m_addImage, m_addHotImage, m_addPushImage;
    QColor m_nameColor;
    QString m_editText;
    int m_editFont = -1;
    QString m_connectModeTextColor, m_toolbarImage;
};

// A key or LED on a device picture.
class CDeviceKeyButtonUI : public CSkinButton {
    Q_OBJECT

  public:
    explicit CDeviceKeyButtonUI(QWidget* parent = nullptr);
    QString GetClass() const override { return QStringLiteral("DeviceKeyButton"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    // colour is 0xRRGGBB; alpha 0 to 255.
    void SetLight(QRgb colour, int alpha, bool lit);
    bool IsLit() const { return m_lit; }
    QRgb LightColour() const { return m_colour; }
    int LightAlpha() const { return m_alpha; }
    void SetKeySetImageHidden(bool hidden);
    bool IsKeySetImageHidden() const { return m_keySetHidden; }
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    // The lit picture: drawn from the light image scaled to the key and tinted, kept until
    // the size, the colour or the image changes (the preview repaints every key 60 times a
    // second).
    bool PaintLight(QPainter& painter);
    // A whole picture of the skin at the key's size, kept per description; null for a
    // description this cannot keep (a part or a fade).
    const QImage& ScaledPicture(const QString& desc);

    QString m_lightImage, m_keySetImage;
    std::map<QString, QImage> m_pictures;  // ScaledPicture's, for m_picturesSize
    QSize m_picturesSize;
    QImage m_lightScaled;  // the light image at the key's size
    QImage m_lightTinted;  // the same tinted with m_tintedColour
    QRgb m_tintedColour = 0;
    QRgb m_colour = 255;
    int m_alpha = 200;
    bool m_lit = false;
    bool m_keySetHidden = true;
    bool m_selected = false;
};

// The game-mode picture in the game-mode editor, with a delete box.
class CHandImgButtonUI : public CSkinButton {
    Q_OBJECT

  public:
    explicit CHandImgButtonUI(QWidget* parent = nullptr);
    QString GetClass() const override { return QStringLiteral("HandImgButton"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    void SetHandImage(const QString& desc);
    QString HandImage() const { return m_handImage; }
    void SetNoDelete(bool noDelete);
    bool IsNoDelete() const { return m_noDelete; }
    QRect DeleteBox() const;
    QString DeleteImage() const { return m_deleteImage; }

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QString m_handImage, m_deleteNormal, m_deleteHot, m_deleteImage;
    bool m_noDelete = true;
    bool m_pressed = false;
};

// The picture chooser: a control-sized view of a larger picture, panned with the mouse.
class CHandImgSelectButtonUI : public CSkinButton {
    Q_OBJECT

  public:
    explicit CHandImgSelectButtonUI(QWidget* parent = nullptr);
    QString GetClass() const override { return QStringLiteral("HandImgSelectButton"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    // Loads the picture; false (and nothing shown) when it cannot be loaded.
    bool SetHandImage(const QString& file);
    QString HandImage() const { return m_file; }
    // The drawn description ("file='...' source='l,t,r,b'").
    QString ViewImage() const { return m_viewImage; }
    QRect View() const { return m_view; }

    // The view after the pointer moved by delta: it moves the other way, right or down only
    // while it is short of the picture's far edge, left or up at most to the near edge, and
    // keeps its size.
    static QRect PanView(const QRect& view, const QSize& picture, const QPoint& delta);

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void UpdateViewImage();

    QString m_file;
    QSize m_picture;
    QRect m_view;
    bool m_cropped = false;
    QString m_viewImage;
    bool m_panning = false;
    QPoint m_last;
};

// The pulsing recording indicator of the macro recorder.
class CRedioMacroButtonUI : public CSkinButton, public IControlTimer {
    Q_OBJECT

  public:
    static constexpr int kTimerId = 100;

    explicit CRedioMacroButtonUI(QWidget* parent = nullptr);
    QString GetClass() const override { return QStringLiteral("RedioMacroButton"); }
    bool SetAttribute(const QString& name, const QString& value) override;

    void Blink(bool on);
    bool IsBlinking() const { return m_blinking; }
    int Fade() const { return m_fade; }
    void OnControlTimer(int id) override;

  private:
    QString m_redioImage;
    int m_fade = 255;
    bool m_rising = false;
    bool m_blinking = false;
};

}  // namespace orvex
