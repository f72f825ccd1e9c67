/*
 * Implements the application's skinned buttons. CSkinButton takes attributes through SetAttribute
 * or through dynamic property changes caught in event(), keeps them as image descriptions and
 * colours, and paints in three steps: background colour, state picture, then text. Each subclass
 * first checks its own attribute names and passes the rest to its base. It then draws its own
 * pictures over or instead of the base ones, and its mouse handlers report actions to the window
 * by name through NotifyFrom. The hot flag is set by enterEvent and cleared by leaveEvent.
 * CRedioMacroButtonUI drives its pulse through the skin window's control timer.
 */
#include "ui/skin_buttons.h"

#include <QDynamicPropertyChangeEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "ui/skin_image.h"

namespace orvex {

namespace {

// A value that does not parse leaves the target as an invalid QColor, and the paint code treats an
// invalid colour as not set through its isValid checks.
bool SetColour(QColor& target, const QString& value) {
    const std::optional<QColor> colour = ParseColourAttribute(value);
    target = colour.value_or(QColor());
    return true;
}

// Rounds the event's floating-point position to whole widget pixels for the QRect::contains tests
// below.
QPoint PosOf(const QMouseEvent* event) {
    return event->position().toPoint();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CSkinButton

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent) {
    // With mouse tracking, move events arrive even while no button is held, so CWPButton and
    // CHandImgButtonUI can switch box pictures under the pointer.
    setMouseTracking(true);
}

// The name is lower-cased, so "NormalImage" and "normalimage" match. Each known name is stored and
// repaints the button; an unknown one returns false with no repaint, which ends every subclass's
// fallback chain.
bool CSkinButton::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == u"normalimage") {
        m_normalImage = value;
    } else if (n == u"hotimage") {
        m_hotImage = value;
    } else if (n == u"pushedimage") {
        m_pushedImage = value;
    } else if (n == u"disabledimage") {
        m_disabledImage = value;
    } else if (n == u"foreimage") {
        m_foreImage = value;
    } else if (n == u"bkcolor") {
        SetColour(m_bkColor, value);
    } else if (n == u"hotbkcolor") {
        SetColour(m_hotBkColor, value);
    } else if (n == u"pushedbkcolor") {
        SetColour(m_pushedBkColor, value);
    } else if (n == u"textcolor") {
        SetColour(m_textColor, value);
    } else if (n == u"hottextcolor") {
        SetColour(m_hotTextColor, value);
    } else if (n == u"disabledtextcolor") {
        SetColour(m_disabledTextColor, value);
    } else {
        return false;
    }
    update();
    return true;
}

// A layout property set with setProperty arrives here. Its value is read back and handed to the
// virtual SetAttribute, so the subclass's names are tried first. A removed property reads as
// invalid and is skipped. The event is always passed on to QPushButton.
bool CSkinButton::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        const QVariant value = property(name.constData());
        if (value.isValid() && value.canConvert<QString>()) {
            SetAttribute(QString::fromUtf8(name), value.toString());
        }
    }
    return QPushButton::event(event);
}

// Only a normal picture, a background colour or a hot picture selects the skinned path. A button
// with only pushed or disabled pictures, or only text colours, keeps the style's look.
bool CSkinButton::HasSkinLook() const {
    return !m_normalImage.isEmpty() || m_bkColor.isValid() || !m_hotImage.isEmpty();
}

bool CSkinButton::DrawImage(QPainter& painter, const QRect& dest, const QString& desc,
                            std::optional<QColor> tint, int alpha) const {
    // An empty description draws nothing and returns false without looking up the skin.
    if (desc.isEmpty()) {
        return false;
    }
    return DrawImageDesc(painter, dest, SkinOf(this), desc, tint, alpha);
}

void CSkinButton::paintEvent(QPaintEvent* event) {
    if (!HasSkinLook()) {
        // The style draws the button, and the base PaintStatusImage then returns at once.
        // Overrides still use this call to draw their own pictures (hand picture, light, key-set
        // picture) over the style's drawing.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        PaintStatusImage(painter);
        return;
    }
    // Background, then picture, then text, so the text always sits on top.
    QPainter painter(this);
    PaintBkColor(painter);
    PaintStatusImage(painter);
    PaintText(painter);
}

void CSkinButton::PaintBkColor(QPainter& painter) {
    // Pushed wins over hot. A state without its own colour uses the normal colour, and nothing is
    // filled when no colour is valid.
    QColor colour = m_bkColor;
    if (isDown() && m_pushedBkColor.isValid()) {
        colour = m_pushedBkColor;
    } else if (m_hot && m_hotBkColor.isValid()) {
        colour = m_hotBkColor;
    }
    if (colour.isValid()) {
        painter.fillRect(rect(), colour);
    }
}

void CSkinButton::PaintStatusImage(QPainter& painter) {
    if (!HasSkinLook()) {
        return;
    }
    // Order of choice: disabled, then pushed, then hot, then normal. A state without a picture of
    // its own falls back to the normal picture.
    QString image = m_normalImage;
    if (!isEnabled() && !m_disabledImage.isEmpty()) {
        image = m_disabledImage;
    } else if (isDown() && !m_pushedImage.isEmpty()) {
        image = m_pushedImage;
    } else if (m_hot && !m_hotImage.isEmpty()) {
        image = m_hotImage;
    }
    DrawImage(painter, rect(), image);
    // The fore picture is laid over whichever state picture was drawn; an empty one draws nothing.
    DrawImage(painter, rect(), m_foreImage);
}

void CSkinButton::PaintText(QPainter& painter) {
    if (text().isEmpty()) {
        return;
    }
    // Falls back to the palette's button text colour. Disabled wins over hot, and the hot colour
    // also applies while the button is held down.
    QColor colour = m_textColor.isValid() ? m_textColor : palette().color(QPalette::ButtonText);
    if (!isEnabled() && m_disabledTextColor.isValid()) {
        colour = m_disabledTextColor;
    } else if ((m_hot || isDown()) && m_hotTextColor.isValid()) {
        colour = m_hotTextColor;
    }
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // A disabled button does not turn hot on entry, but leaving always clears the flag, so a
    // button disabled while hovered does not stay hot.
    if (isEnabled()) {
        m_hot = true;
        OnHotChanged();
        update();
    }
}

void CSkinButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    m_hot = false;
    OnHotChanged();
    update();
}

// ---------------------------------------------------------------------------------------------
// CWPButton

CWPButton::CWPButton(QWidget* parent) : CSkinButton(parent) {
    // A new place starts Empty, and so is hidden and disabled until SetState gives it another
    // state.
    SetState(Empty);
}

bool CWPButton::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == u"wpimage") {
        m_wpImage = value;
    } else if (n == u"gmhandimage") {
        m_handImage = value;
    } else if (n == u"wpfavimage") {
        m_favImage = value;
    } else if (n == u"wpsetimage") {
        m_setImage = value;
    } else if (n == u"wpeditimage") {
        m_editImage = value;
    } else if (n == u"wpfavnormalimage") {
        m_favNormal = value;
    } else if (n == u"wpfavhotimage") {
        m_favHot = value;
    } else if (n == u"wpsetnormalimage") {
        m_setNormal = value;
    } else if (n == u"wpsethotimage") {
        m_setHot = value;
    } else if (n == u"wpeditnormalimage") {
        m_editNormal = value;
    } else if (n == u"wpedithotimage") {
        m_editHot = value;
    } else if (n == u"gmselectimage") {
        m_selectImage = value;
    } else if (n == u"gmaddimage") {
        m_addImage = value;
    } else if (n == u"gmaddhotimage") {
        m_addHotImage = value;
    } else if (n == u"gmaddpushimage") {
        m_addPushImage = value;
    } else if (n == u"gmnametextcolor") {
        SetColour(m_nameColor, value);
    } else if (n == u"edittext") {
        m_editText = value;
    } else if (n == u"editfont") {
        // toInt gives 0 for text that is not a number, and paintEvent uses m_editFont only when it
        // is above 0.
        m_editFont = value.toInt();
    } else if (n == u"gmconnectmodetextcolor") {
        m_connectModeTextColor = value;
    } else if (n == u"wptoolbarimage") {
        m_toolbarImage = value;
    } else {
        // Names this class does not know, such as hotimage or bkcolor, go to the base class.
        return CSkinButton::SetAttribute(name, value);
    }
    update();
    return true;
}

void CWPButton::SetState(int state) {
    // The state is not checked against EState; any value other than Empty enables and shows the
    // place.
    m_state = state;
    // An empty place is no control the user can reach.
    setEnabled(state != Empty);
    setVisible(state != Empty);
    update();
}

void CWPButton::SetSelected(bool selected) {
    m_selected = selected;
    update();
}

void CWPButton::SetGameModeName(const QString& name) {
    m_name = name;
    update();
}

void CWPButton::SetHandImage(const QString& desc) {
    m_handImage = desc;
    update();
}

// All offsets are 96-dpi lengths passed through Scaled. At scale 1 on a 212×320 place, the picture
// spans left 10, top 40, right 202, bottom 240. The 25-pixel delete and edit boxes sit 65 and 35
// pixels in from the right edge at the top. The name text starts 8 pixels below the picture and
// runs to the bottom.
CWPButton::SAreas CWPButton::Areas() const {
    const int l = 0;
    const int t = 0;
    const int r = width();
    const int b = height();
    SAreas a;
    a.picture = RectLTRB(l + Scaled(10), t + Scaled(40), r - Scaled(10), b - Scaled(80));
    a.deleteBox = QRect(r - Scaled(65), t + Scaled(2), Scaled(25), Scaled(25));
    a.editBox = QRect(r - Scaled(35), t + Scaled(2), Scaled(25), Scaled(25));
    a.nameBox = QRect(l + Scaled(30), t + Scaled(190), Scaled(162), Scaled(44));
    a.nameText = RectLTRB(a.picture.left(), a.picture.top() + a.picture.height() + Scaled(8),
                          a.picture.left() + a.picture.width(), b);
    a.corner = QRect(a.picture.topLeft(), QSize(Scaled(22), Scaled(22)));
    return a;
}

void CWPButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const SAreas a = Areas();
    const bool pushed = isDown();
    // Only the two game-mode states get the hot or pushed background fill; pushed wins over hot.
    const bool gameMode = m_state == GameMode || m_state == SpecialGameMode;
    if (gameMode) {
        if (pushed && m_pushedBkColor.isValid()) {
            painter.fillRect(rect(), m_pushedBkColor);
        } else if (m_hot && m_hotBkColor.isValid()) {
            painter.fillRect(rect(), m_hotBkColor);
        }
    }
    if (m_state == Empty) {
        DrawImage(painter, a.picture, m_wpImage);
        return;
    }
    // The add place shows one picture, choosing pushed over hot over normal, and draws no name.
    if (m_state == Add) {
        QString image = m_addImage;
        if (pushed && !m_addPushImage.isEmpty()) {
            image = m_addPushImage;
        } else if (m_hot && !m_addHotImage.isEmpty()) {
            image = m_addHotImage;
        }
        DrawImage(painter, a.picture, image);
        return;
    }
    // The hand picture comes first, then the selection frame over the whole control. While hot or
    // pushed, the hand picture is drawn again with the hot overlay. Only GameMode also gets the
    // delete, edit and name boxes; SpecialGameMode shows the picture and name alone.
    DrawImage(painter, a.picture, m_handImage);
    if (m_selected) {
        DrawImage(painter, rect(), m_selectImage);
    }
    if (m_hot || pushed) {
        DrawImage(painter, a.picture, m_handImage);
        DrawImage(painter, a.picture, m_hotImage);
        if (m_state == GameMode) {
            DrawImage(painter, a.deleteBox, m_favImage);
            DrawImage(painter, a.editBox, m_setImage);
            DrawImage(painter, a.nameBox, m_editImage);
            QFont boxFont = font();
            if (m_editFont > 0) {
                boxFont.setPixelSize(Scaled(m_editFont));
            }
            painter.setFont(boxFont);
            painter.setPen(m_nameColor.isValid() ? m_nameColor : palette().color(QPalette::Text));
            const CSkinResources* skin = SkinOf(this);
            // The edit text is looked up as a language key when a skin is found, and drawn as it
            // stands otherwise.
            const QString text = skin != nullptr && !m_editText.isEmpty()
                                     ? skin->Language().Text(m_editText)
                                     : m_editText;
            painter.drawText(a.nameBox, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    // Colour order for the name: disabled, then the hot colour when pushed, hot or selected, then
    // the name colour, then the palette's text colour.
    QColor nameColour = m_nameColor.isValid() ? m_nameColor : palette().color(QPalette::Text);
    if (!isEnabled() && m_disabledTextColor.isValid()) {
        nameColour = m_disabledTextColor;
    } else if ((pushed || m_hot || m_selected) && m_hotTextColor.isValid()) {
        nameColour = m_hotTextColor;
    }
    painter.setFont(font());
    painter.setPen(nameColour);
    painter.drawText(a.nameText, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_name);
}

// Called on every mouse move, and with (-1, -1) from leaveEvent. That point lies outside every
// box, so each box gets its normal picture back.
void CWPButton::UpdateBoxImages(const QPoint& pos) {
    const SAreas a = Areas();
    const auto pick = [&pos](const QRect& box, const QString& hot, const QString& normal,
                             QString& current) {
        const QString& want = box.contains(pos) ? hot : normal;
        // A box with neither a hot nor a normal picture keeps whatever picture it has, such as one
        // set directly through wpfavimage.
        if (!want.isEmpty() || !normal.isEmpty() || !hot.isEmpty()) {
            current = want;
        }
    };
    pick(a.deleteBox, m_favHot, m_favNormal, m_favImage);
    pick(a.editBox, m_setHot, m_setNormal, m_setImage);
    pick(a.nameBox, m_editHot, m_editNormal, m_editImage);
}

void CWPButton::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent. The click itself is decided on release, not by
    // QPushButton.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_pressed = true;
    setDown(true);
    update();
}

void CWPButton::mouseMoveEvent(QMouseEvent* event) {
    UpdateBoxImages(PosOf(event));
    if (m_pressed) {
        // While held, the button shows down only as long as the pointer stays inside. This matches
        // the release test, which does nothing outside the control.
        setDown(rect().contains(PosOf(event)));
    }
    update();
}

void CWPButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    setDown(false);
    update();
    const QPoint pos = PosOf(event);
    // Tests run in order. On a 212-wide place at scale 1, a release at (160, 10) falls in the
    // delete box (x 147 to 171). In GameMode that sends click_wpremove. In SpecialGameMode the
    // point misses the edit box (x 177 to 201) and lies above the picture, so nothing is sent.
    if (!rect().contains(pos) || m_state == Empty) {
        return;
    }
    const SAreas a = Areas();
    if (m_state == Add) {
        if (a.picture.contains(pos)) {
            NotifyFrom(this, QStringLiteral("click_wpadd"));
        }
        return;
    }
    if (m_state == GameMode && a.deleteBox.contains(pos)) {
        NotifyFrom(this, QStringLiteral("click_wpremove"));
    } else if (a.editBox.contains(pos)) {
        NotifyFrom(this, QStringLiteral("click_wpedit"));
    } else if (a.nameBox.contains(pos)) {
        // The name box lies inside the picture area, so it is tested first. It emits clicked()
        // rather than a named notification.
        click();
    } else if (a.picture.contains(pos)) {
        NotifyFrom(this, QStringLiteral("click_wpselect"));
    }
}

// Qt delivers press, release, double-click, release. Handling the double-click as a press makes
// the second release produce a second click.
void CWPButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is two clicks to the places, not an activation of its own.
    mousePressEvent(event);
}

void CWPButton::enterEvent(QEnterEvent* event) {
    CSkinButton::enterEvent(event);
    if (isEnabled()) {
        // The base call has already set the hot flag; the window hears about entry only for an
        // enabled place.
        NotifyFrom(this, QStringLiteral("msenter"));
    }
}

void CWPButton::leaveEvent(QEvent* event) {
    CSkinButton::leaveEvent(event);
    UpdateBoxImages(QPoint(-1, -1));
    if (isEnabled()) {
        NotifyFrom(this, QStringLiteral("msleave"));
    }
}

// ---------------------------------------------------------------------------------------------
// CDeviceKeyButtonUI

CDeviceKeyButtonUI::CDeviceKeyButtonUI(QWidget* parent) : CSkinButton(parent) {}

bool CDeviceKeyButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    // Clearing m_lightScaled makes PaintLight rebuild its picture from the new light image.
    if (n == u"lightimage") {
        m_lightImage = value;
        m_lightScaled = QImage();
    } else if (n == u"keysetimage") {
        m_keySetImage = value;
    } else if (n == u"gmnametextcolor") {
        // Accepted for the layouts' sake; a key shows no name.
    } else {
        return CSkinButton::SetAttribute(name, value);
    }
    update();
    return true;
}

void CDeviceKeyButtonUI::SetLight(QRgb colour, int alpha, bool lit) {
    // The top byte is dropped to keep 0xRRGGBB, and alpha is clamped: 300 becomes 255 and -5
    // becomes 0.
    m_colour = colour & 0xFFFFFFu;
    m_alpha = std::clamp(alpha, 0, 255);
    m_lit = lit;
    update();
}

void CDeviceKeyButtonUI::SetKeySetImageHidden(bool hidden) {
    // Repaints only on a real change.
    if (m_keySetHidden != hidden) {
        m_keySetHidden = hidden;
        update();
    }
}

// The cache is keyed by description and emptied whenever the key's device-pixel size changes; for
// example, 40×30 at ratio 1.5 gives 60×45. A description that fails still gets a null entry, so it
// is not parsed again on every paint, and the caller receives the static null image.
const QImage& CDeviceKeyButtonUI::ScaledPicture(const QString& desc) {
    static const QImage kNone;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels != m_picturesSize) {
        m_pictures.clear();
        m_picturesSize = pixels;
    }
    const auto found = m_pictures.find(desc);
    if (found != m_pictures.end()) {
        return found->second;
    }
    QImage& picture = m_pictures[desc];
    const std::optional<SImageDesc> parsed = ParseImageDesc(desc);
    // Only a whole picture at full opacity is kept, since a source part or a fade needs the
    // general drawing path.
    if (parsed && !parsed->source && parsed->fade == 255 && !pixels.isEmpty()) {
        const QImage image = LoadSkinImage(SkinOf(this), parsed->file);
        if (!image.isNull()) {
            // Stretched to fill the key exactly. Setting the pixel ratio makes a draw at (0, 0)
            // cover the key's logical size.
            picture = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            picture.setDevicePixelRatio(ratio);
        }
    }
    return picture.isNull() ? kNone : picture;
}

void CDeviceKeyButtonUI::PaintStatusImage(QPainter& painter) {
    // The same choice of picture as every skinned button, drawn from pictures kept at the
    // key's size.
    QString image = m_normalImage;
    if (!isEnabled() && !m_disabledImage.isEmpty()) {
        image = m_disabledImage;
    } else if (isDown() && !m_pushedImage.isEmpty()) {
        image = m_pushedImage;
    } else if (m_hot && !m_hotImage.isEmpty()) {
        image = m_hotImage;
    }
    bool drawn = false;
    // The kept picture is used only when there is no fore picture, because only the base path
    // draws the fore picture. Otherwise, or when no picture is kept, the base path draws, and it
    // returns early without a skin look.
    if (HasSkinLook() && !image.isEmpty() && m_foreImage.isEmpty()) {
        const QImage& picture = ScaledPicture(image);
        if (!picture.isNull()) {
            painter.drawImage(QPoint(0, 0), picture);
            drawn = true;
        }
    }
    if (!drawn) {
        CSkinButton::PaintStatusImage(painter);
    }
    // The light goes over the state picture. When PaintLight cannot use a kept picture, the
    // general drawing path tints and fades it instead.
    if (m_lit && !PaintLight(painter)) {
        DrawImage(painter, rect(), m_lightImage, QColor::fromRgb(m_colour), m_alpha);
    }
    // The key-set picture is hidden by default and is drawn last, over the light.
    if (!m_keySetHidden) {
        DrawImage(painter, rect(), m_keySetImage);
    }
}

bool CDeviceKeyButtonUI::PaintLight(QPainter& painter) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The scaled light is rebuilt when it is missing or no longer matches the key's pixel size.
    // The tinted copy is dropped with it so it is redone.
    if (m_lightScaled.isNull() || m_lightScaled.size() != pixels) {
        // A part of a picture or a fade: drawn the general way.
        m_lightScaled = ScaledPicture(m_lightImage);
        m_lightTinted = QImage();
        if (m_lightScaled.isNull()) {
            return false;
        }
    }
    if (m_lightTinted.isNull() || m_tintedColour != m_colour) {
        m_lightTinted = m_lightScaled.copy();
        QPainter tint(&m_lightTinted);
        // SourceAtop paints the colour only where the light picture has alpha, so the tint keeps
        // the light's shape. It is redone only when the colour changes.
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(QRect(QPoint(0, 0), pixels), QColor::fromRgb(m_colour));
        tint.end();
        m_tintedColour = m_colour;
    }
    painter.save();
    // Alpha multiplies the painter's current opacity; 200 gives about 0.78. save and restore keep
    // that opacity off the key-set picture drawn next.
    painter.setOpacity(painter.opacity() * m_alpha / 255.0);
    painter.drawImage(QPoint(0, 0), m_lightTinted);
    painter.restore();
    return true;
}

void CDeviceKeyButtonUI::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click inside an enabled key shows it down and sends "dbclick" instead of reaching
    // QPushButton.
    if (isEnabled() && rect().contains(PosOf(event))) {
        setDown(true);
        update();
        NotifyFrom(this, QStringLiteral("dbclick"));
        return;
    }
    CSkinButton::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------------------------
// CHandImgButtonUI

CHandImgButtonUI::CHandImgButtonUI(QWidget* parent) : CSkinButton(parent) {}

bool CHandImgButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == u"handimage") {
        m_handImage = value;
    } else if (n == u"deletenormalimage") {
        m_deleteNormal = value;
        // The first normal delete picture also becomes the current one, so the box shows before
        // any mouse move.
        if (m_deleteImage.isEmpty()) {
            m_deleteImage = value;
        }
    } else if (n == u"deletehotimage") {
        m_deleteHot = value;
    } else {
        return CSkinButton::SetAttribute(name, value);
    }
    update();
    return true;
}

void CHandImgButtonUI::SetHandImage(const QString& desc) {
    m_handImage = desc;
    update();
}

void CHandImgButtonUI::SetNoDelete(bool noDelete) {
    m_noDelete = noDelete;
    update();
}

QRect CHandImgButtonUI::DeleteBox() const {
    // A 20-pixel box whose right edge sits 10 pixels in from the control's right and whose top is
    // 29 pixels above its bottom. On a 100×120 control at scale 1 it covers x 70 to 89, y 91 to
    // 110.
    const int size = Scaled(20);
    return QRect(width() - Scaled(10) - size, height() - Scaled(29), size, size);
}

void CHandImgButtonUI::PaintStatusImage(QPainter& painter) {
    CSkinButton::PaintStatusImage(painter);
    DrawImage(painter, rect(), m_handImage);
    // The delete box shows only while hot, and only when deletion is allowed. m_noDelete starts
    // true.
    if (m_hot && !m_noDelete) {
        DrawImage(painter, DeleteBox(), m_deleteImage);
    }
}

void CHandImgButtonUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_pressed = true;
    setDown(true);
}

void CHandImgButtonUI::mouseMoveEvent(QMouseEvent* event) {
    // With mouse tracking this runs without a button held, switching the delete picture as the
    // pointer crosses the box.
    m_deleteImage = DeleteBox().contains(PosOf(event)) ? m_deleteHot : m_deleteNormal;
    if (m_pressed) {
        setDown(rect().contains(PosOf(event)));
    }
    update();
}

void CHandImgButtonUI::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    setDown(false);
    const QPoint pos = PosOf(event);
    // The delete box is tested before the whole control, so a release on it deletes rather than
    // clicks. With m_noDelete set, the box counts as an ordinary click.
    if (!m_noDelete && DeleteBox().contains(pos)) {
        NotifyFrom(this, QStringLiteral("click_handdelete"));
    } else if (rect().contains(pos)) {
        click();
    }
}

void CHandImgButtonUI::enterEvent(QEnterEvent* event) {
    CSkinButton::enterEvent(event);
    NotifyFrom(this, QStringLiteral("msenter"));
}

void CHandImgButtonUI::leaveEvent(QEvent* event) {
    CSkinButton::leaveEvent(event);
    NotifyFrom(this, QStringLiteral("msleave"));
}

// ---------------------------------------------------------------------------------------------
// CHandImgSelectButtonUI

CHandImgSelectButtonUI::CHandImgSelectButtonUI(QWidget* parent) : CSkinButton(parent) {}

bool CHandImgSelectButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString n = name.toLower();
    if (n == u"handimage") {
        // The picture is loaded at once, against the control's size at that moment.
        SetHandImage(value);
        return true;
    }
    // Cursor names match without regard to case. An unknown name is still accepted and leaves the
    // cursor as it was; "icon" gives the arrow.
    if (n == u"cursor") {
        static const std::pair<const char*, Qt::CursorShape> kCursors[] = {
            {"arrow", Qt::ArrowCursor},        {"ibeam", Qt::IBeamCursor},
            {"wait", Qt::WaitCursor},          {"cross", Qt::CrossCursor},
            {"uparrow", Qt::UpArrowCursor},    {"size", Qt::SizeAllCursor},
            {"icon", Qt::ArrowCursor},         {"sizenwse", Qt::SizeFDiagCursor},
            {"sizenesw", Qt::SizeBDiagCursor}, {"sizewe", Qt::SizeHorCursor},
            {"sizens", Qt::SizeVerCursor},     {"sizeall", Qt::SizeAllCursor},
            {"no", Qt::ForbiddenCursor},       {"hand", Qt::PointingHandCursor},
        };
        for (const auto& [cursorName, shape] : kCursors) {
            if (value.compare(QLatin1String(cursorName), Qt::CaseInsensitive) == 0) {
                setCursor(shape);
                return true;
            }
        }
        return true;
    }
    return CSkinButton::SetAttribute(name, value);
}

bool CHandImgSelectButtonUI::SetHandImage(const QString& file) {
    m_file = file;
    const QImage image = LoadSkinImage(SkinOf(this), file);
    m_picture = image.size();
    // The picture is cropped when it is larger than the control in either direction. A 300×200
    // picture in a 120×120 control gives the view (0, 0, 120, 120). A 100×80 picture is not
    // cropped, and its view is the whole picture.
    m_cropped = !image.isNull() && (image.width() > width() || image.height() > height());
    m_view = m_cropped
                 ? QRect(0, 0, std::min(width(), image.width()), std::min(height(), image.height()))
                 : QRect(QPoint(0, 0), m_picture);
    UpdateViewImage();
    // The view description is built even for a picture that failed to load, so it is emptied here
    // and nothing is drawn.
    if (image.isNull()) {
        m_viewImage.clear();
    }
    update();
    return !image.isNull();
}

QRect CHandImgSelectButtonUI::PanView(const QRect& view, const QSize& picture,
                                      const QPoint& delta) {
    QRect out = view;
    // The view moves against the pointer.
    const int dx = -delta.x();
    const int dy = -delta.y();
    if (dx > 0 && out.left() + out.width() < picture.width()) {
        // Example: view (0, 0, 120, 120) over a 300×200 picture, pointer delta (-50, 10). dx is 50
        // and the right edge at 120 is short of 300, so the view moves min(50, 180) = 50. dy is
        // -10, held by -top = 0, so the view does not move up. The result is (50, 0, 120, 120).
        out.translate(std::min(dx, picture.width() - (out.left() + out.width())), 0);
    } else if (dx < 0) {
        out.translate(std::max(dx, -out.left()), 0);
    }
    if (dy > 0 && out.top() + out.height() < picture.height()) {
        out.translate(0, std::min(dy, picture.height() - (out.top() + out.height())));
    } else if (dy < 0) {
        out.translate(0, std::max(dy, -out.top()));
    }
    return out;
}

void CHandImgSelectButtonUI::UpdateViewImage() {
    // A cropped picture is described with its source rectangle; an uncropped one is described as
    // the whole file.
    m_viewImage = m_cropped ? FileImageDesc(m_file, m_view) : FileImageDesc(m_file);
}

void CHandImgSelectButtonUI::PaintStatusImage(QPainter& painter) {
    CSkinButton::PaintStatusImage(painter);
    if (!m_viewImage.isEmpty()) {
        DrawImage(painter, rect(), m_viewImage);
    }
}

void CHandImgSelectButtonUI::mousePressEvent(QMouseEvent* event) {
    // A press only starts panning and never sets the button down, so this control shows no pushed
    // look and emits no click.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(PosOf(event))) {
        m_panning = true;
        m_last = PosOf(event);
        return;
    }
    event->ignore();
}

void CHandImgSelectButtonUI::mouseMoveEvent(QMouseEvent* event) {
    if (!m_panning || !m_cropped) {
        return;
    }
    const QPoint pos = PosOf(event);
    // The delta is measured from the previous move, so each event pans by its own increment.
    // Uncropped pictures do not pan.
    m_view = PanView(m_view, m_picture, pos - m_last);
    m_last = pos;
    UpdateViewImage();
    update();
}

void CHandImgSelectButtonUI::mouseReleaseEvent(QMouseEvent* /*event*/) {
    m_panning = false;
}

void CHandImgSelectButtonUI::enterEvent(QEnterEvent* event) {
    CSkinButton::enterEvent(event);
    NotifyFrom(this, QStringLiteral("msenter"));
}

void CHandImgSelectButtonUI::leaveEvent(QEvent* event) {
    CSkinButton::leaveEvent(event);
    NotifyFrom(this, QStringLiteral("msleave"));
}

// ---------------------------------------------------------------------------------------------
// CRedioMacroButtonUI

CRedioMacroButtonUI::CRedioMacroButtonUI(QWidget* parent) : CSkinButton(parent) {}

bool CRedioMacroButtonUI::SetAttribute(const QString& name, const QString& value) {
    // Compares without regard to case, the same as the other tables.
    if (name.compare(u"redioimage", Qt::CaseInsensitive) == 0) {
        m_redioImage = value;
        return true;
    }
    return CSkinButton::SetAttribute(name, value);
}

void CRedioMacroButtonUI::Blink(bool on) {
    m_blinking = on;
    // Each start or stop begins again at full opacity. The first tick comes after 200 ms. Without
    // a skin window, only the flags change and no timer runs.
    m_fade = 255;
    CSkinWindow* window = SkinWindowOf(this);
    if (window == nullptr) {
        return;
    }
    if (on) {
        window->SetTimer(this, kTimerId, 200);
    } else {
        window->KillTimer(this, kTimerId);
    }
}

void CRedioMacroButtonUI::OnControlTimer(int id) {
    if (id != kTimerId) {
        return;
    }
    CSkinWindow* window = SkinWindowOf(this);
    if (window != nullptr) {
        // The timer is killed on every tick and re-armed at 50 ms only while blinking, so
        // Blink(false) between ticks ends the cycle.
        window->KillTimer(this, kTimerId);
    }
    if (!m_redioImage.isEmpty()) {
        // The fade steps by 20 between 80 and 255. Falling from 255 it goes 235, 215 ... 95, then
        // 80, where it turns; rising it goes 100 ... 240, then 255, where it turns again.
        if (m_rising) {
            m_fade = std::min(m_fade + 20, 255);
            m_rising = m_fade < 255;
        } else {
            m_fade = std::max(m_fade - 20, 80);
            m_rising = m_fade <= 80;
        }
        // The normal picture is rewritten as a res= description carrying the new fade, and it is
        // drawn through the ordinary state-picture path.
        m_normalImage = QStringLiteral("res=") + QuoteImageValue(m_redioImage) +
                        QStringLiteral(" fade='%1'").arg(m_fade);
        update();
    }
    if (m_blinking && window != nullptr) {
        window->SetTimer(this, kTimerId, 50);
    }
}

}  // namespace orvex
