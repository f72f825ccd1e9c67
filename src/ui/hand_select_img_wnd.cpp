/*
 * A modal window around a picture view: SetPicture loads a file into the view and shows its path,
 * the user pans it, and OK closes the window with 1 only when a picture is loaded. Choice then
 * reads the file and the part in view from the view's drawn image description.
 */
#include "ui/hand_select_img_wnd.h"

#include <QLabel>
#include <QLayout>

#include "platform/trace.h"
#include "ui/game_mode_form.h"
#include "ui/skin_buttons.h"
#include "ui/skin_image.h"

namespace orvex {

CHandSelectImgWnd::CHandSelectImgWnd(const CSkinResources& skin, QWidget* parent)
    : CModalSkinWindow(skin, QStringLiteral("HANDSELECTIMG"), 0, parent) {
    setObjectName(QString::fromLatin1(kClassName));
    // Loaded only when the layout holds the view; otherwise the window still gets its fixed size
    // but no close-button decoration.
    m_loaded = LoadLayout(QString::fromLatin1(kLayout)) && View() != nullptr;
    SetBaseFixedSize(QSize(kWidth, kHeight));
    if (!m_loaded) {
        Trace("HANDSELECTIMG_WND layout not built");
        return;
    }
    DecorateCloseButton(*this);
    if (auto* file = FindControl<QLabel>(QStringLiteral("hand_select_file"))) {
        file->setTextFormat(Qt::PlainText);
        file->setProperty("hint", true);
    }
}

CHandImgSelectButtonUI* CHandSelectImgWnd::View() const {
    return FindControl<CHandImgSelectButtonUI>(QStringLiteral("hand_select_btn"));
}

bool CHandSelectImgWnd::SetPicture(const QString& file) {
    CHandImgSelectButtonUI* view = View();
    if (view == nullptr) {
        return false;
    }
    // The view's size decides the part: it must have its final size first.
    if (layout() != nullptr) {
        layout()->activate();
    }
    if (auto* label = FindControl<QLabel>(QStringLiteral("hand_select_file"))) {
        // A path is shown as plain text, elided in the middle.
        label->setText(label->fontMetrics().elidedText(file, Qt::ElideMiddle, Scaled(kWidth - 40)));
    }
    return view->SetHandImage(file);
}

SPictureChoice CHandSelectImgWnd::Choice() const {
    SPictureChoice choice;
    if (const CHandImgSelectButtonUI* view = View()) {
        choice.file = view->HandImage();
        // A view smaller than the picture is a part of it.
        const std::optional<SImageDesc> drawn = ParseImageDesc(view->ViewImage());
        // Without a source rectangle the crop stays empty, meaning the whole picture.
        if (drawn && drawn->source) {
            choice.crop = *drawn->source;
        }
    }
    return choice;
}

void CHandSelectImgWnd::Notify(const SNotify& msg) {
    if (msg.type != QLatin1String(notify::kClick)) {
        return;
    }
    const QString name = msg.SenderName();
    if (name == QLatin1String("okbtn")) {
        // OK with no loaded picture closes with 0, the same as cancel.
        Close(View() != nullptr && !View()->HandImage().isEmpty() ? 1 : 0);
    } else if (name == QLatin1String("cancel_btn") || name == QLatin1String("closebtn")) {
        Close(0);
    }
}

}  // namespace orvex
