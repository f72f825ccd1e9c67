/*
 * Runs the application's skinned modal windows and keeps their colour swatches.
 * CModalSkinWindow::Exec shows the window and waits in a nested event loop until Close ends it.
 * The message box maps its confirm button to 1 and its cancel and close buttons to 0. The colour
 * dialog keeps each favourite's colour in a "bkcolor" property that SetOptionColour also paints as
 * the background. Every change to the favourites and to the selected index is stored through the
 * palette storage.
 */
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>

#include "platform/trace.h"
#include "ui/skin_icons.h"
#include "ui/skin_image.h"
#include "ui/skin_panels.h"

namespace orvex {

namespace {

bool Is(const SNotify& msg, const char* name) {
    // Sender names are matched without regard to case.
    return msg.SenderName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

void CentreOn(QWidget& window, const QWidget* parent) {
    QRect area;
    // The window is centred on the parent's top-level window when that is visible, and otherwise
    // on the available area of its own screen; when neither gives a valid rectangle, it is not
    // moved.
    if (parent != nullptr && parent->isVisible()) {
        area = parent->window()->frameGeometry();
    } else if (const QScreen* screen = window.screen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(area.center());
        window.move(frame.topLeft());
    }
}

}  // namespace

void DecorateCloseButton(CSkinWindow& window) {
    if (auto* close = window.FindControl<QAbstractButton>(QStringLiteral("closebtn"))) {
        // The text is cleared so that only the close glyph is shown.
        close->setText(QString());
        close->setProperty("titleButton", true);
        close->setIcon(GlyphIcon(EGlyph::Close, 14, QColor(0x9a, 0xa3, 0xb2), Qt::white));
    }
}

void ShowLayoutColours(CSkinWindow& window, const QString& namePrefix) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->objectName().startsWith(namePrefix)) {
            // Controls whose "bkcolor" is missing or cannot be parsed keep their look.
            if (const std::optional<QRgb> colour = OptionColour(control)) {
                SetOptionColour(control, *colour);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

CModalSkinWindow::CModalSkinWindow(const CSkinResources& skin, QString windowName, int closedResult,
                                   QWidget* parent)
    : CSkinWindow(skin, std::move(windowName), parent),
      m_closedResult(closedResult),
      m_result(closedResult) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    // ShowMessageBox creates these windows on the stack, so closing must not delete them.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

int CModalSkinWindow::Exec() {
    m_finished = false;
    // A new run clears any earlier finish, and the result starts as the closed result until Close
    // sets another.
    m_result = m_closedResult;
    show();
    // Centring comes after show() so that the frame geometry used is the shown window's.
    CentreOn(*this, parentWidget());
    raise();
    activateWindow();
    QEventLoop loop;
    m_loop = &loop;
    // If Close already ran while the window was being shown, the nested loop is skipped so that
    // Exec does not wait forever.
    if (!m_finished) {
        loop.exec(QEventLoop::DialogExec);
    }
    m_loop = nullptr;
    hide();
    return m_result;
}

void CModalSkinWindow::Close(int result) {
    // Only the first Close of a run counts; later calls, such as closeEvent after a button click,
    // cannot replace its result.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_result = result;
    hide();
    emit Finished(result);
    // When no run is waiting, Close only records the result and hides the window.
    if (m_loop) {
        m_loop->quit();
    }
}

void CModalSkinWindow::closeEvent(QCloseEvent* event) {
    // Closing from the window system counts as the closed result, which is 0 for the message box.
    Close(m_closedResult);
    event->accept();
}

// ---------------------------------------------------------------------------------------------

CMsgWnd::CMsgWnd(const CSkinResources& skin, QWidget* parent)
    : CModalSkinWindow(skin, QStringLiteral("MSG"), 0, parent) {
    setObjectName(QString::fromLatin1(kWindowName));
    setProperty("windowClass", QString::fromLatin1(kClassName));
    // A missing layout is only traced; the box can still run, and the later lookups then find no
    // controls.
    if (!LoadLayout(QString::fromLatin1(kLayout))) {
        Trace("MSG_WND layout not built");
    }
    DecorateCloseButton(*this);
    // Messages may carry names typed by users or downloaded: never rich text.
    for (const char* name : {"MessageTitle", "MessageText"}) {
        if (auto* label = FindControl<QLabel>(QString::fromLatin1(name))) {
            label->setTextFormat(Qt::PlainText);
        }
    }
}

void CMsgWnd::SetTitle(const QString& title) {
    if (!title.isEmpty()) {
        // An empty title keeps the layout's text, as the header states.
        SetControlText(FindControl<QLabel>(QStringLiteral("MessageTitle")), title);
    }
}

void CMsgWnd::SetText(const QString& text, bool isKey) {
    if (text.isEmpty()) {
        return;
    }
    auto* label = FindControl<QLabel>(QStringLiteral("MessageText"));
    if (isKey) {
        SetTextKey(label, text);
    } else {
        SetControlText(label, text);
    }
}

void CMsgWnd::SetButtons(int buttons) {
    QWidget* confirm = FindControl<QWidget>(QStringLiteral("confirm_btn"));
    QWidget* cancel = FindControl<QWidget>(QStringLiteral("cancel_btn"));
    if (buttons == 0) {
        // Buttons that the layout lacks are skipped.
        if (cancel != nullptr) {
            cancel->hide();
        }
        if (confirm != nullptr) {
            confirm->show();
        }
    } else if (buttons == 1) {
        if (cancel != nullptr) {
            cancel->show();
        }
        if (confirm != nullptr) {
            confirm->show();
        }
    }
}

void CMsgWnd::Notify(const SNotify& msg) {
    if (msg.type != QLatin1String(notify::kClick)) {
        return;
    }
    // Confirm gives 1, while cancel and the title bar's close both give 0, which is the same
    // result as the window's own close.
    if (Is(msg, "confirm_btn")) {
        Close(1);
    } else if (Is(msg, "cancel_btn") || Is(msg, "closebtn")) {
        Close(0);
    }
}

int ShowMessageBox(const CSkinResources& skin, QWidget* parent, const QString& title,
                   const QString& text, int dpi, bool textIsKey, int buttons) {
    // The box is parented to the top-level window, and Exec centres it on that.
    CMsgWnd box(skin, parent != nullptr ? parent->window() : nullptr);
    box.SetTitle(title);
    box.SetText(text, textIsKey);
    box.SetDpi(dpi);
    box.SetButtons(buttons);
    return box.Exec();
}

int ShowMessageBox(CSkinWindow& parent, const QString& title, const QString& text, bool textIsKey,
                   int buttons) {
    return ShowMessageBox(parent.Skin(), &parent, title, text, parent.Dpi(), textIsKey, buttons);
}

// ---------------------------------------------------------------------------------------------

void SetOptionColour(QWidget* option, QRgb argb) {
    if (option == nullptr) {
        return;
    }
    // The colour is kept as text in "bkcolor" so that OptionColour can read it back later. For
    // example, 0xFF2EC4A9 also becomes the style rgba(46, 196, 169, 255).
    option->setProperty("bkcolor", QString::fromStdString(FormatArgb(argb)));
    const QColor c = QColor::fromRgba(argb);
    // Built from numbers only: nothing of the outside reaches the style sheet.
    option->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4);")
                              .arg(c.red())
                              .arg(c.green())
                              .arg(c.blue())
                              .arg(c.alpha()));
}

std::optional<QRgb> OptionColour(const QWidget* option) {
    if (option == nullptr) {
        return std::nullopt;
    }
    // A null control, or a property that cannot be parsed, gives nothing.
    const std::optional<QColor> c = ParseColourAttribute(option->property("bkcolor").toString());
    if (!c) {
        return std::nullopt;
    }
    return c->rgba();
}

CPalletDialog::CPalletDialog(const CSkinResources& skin, CStorage& storage, const QString& layout,
                             QRgb colour, QWidget* parent)
    : CModalSkinWindow(skin, QStringLiteral("PALLET"), kClosed, parent),
      m_palettes(storage),
      m_colour(colour) {
    setObjectName(QString::fromLatin1(kClassName));
    // An empty layout name falls back to kDefaultLayout. On failure, the constructor returns
    // before any favourites are loaded, and IsLoaded reports false.
    m_loaded = LoadLayout(layout.isEmpty() ? QString::fromLatin1(kDefaultLayout) : layout);
    if (!m_loaded) {
        Trace("PALLET_WND layout not built");
        return;
    }
    DecorateCloseButton(*this);
    ShowLayoutColours(*this, QStringLiteral("color_option_"));
    for (int i = 0; i < kFavourites; ++i) {
        if (auto* option = qobject_cast<QAbstractButton*>(Option(i))) {
            option->setCheckable(true);
            // Auto-exclusive checkable buttons let only one favourite with the same parent be
            // checked at a time.
            option->setAutoExclusive(true);
        }
    }
    if (auto* pallet = FindControl<CColorPaletteUI>(QStringLiteral("Pallet"))) {
        pallet->SetSelectColor(colour);
    }
    if (QWidget* preview = FindControl<QWidget>(QStringLiteral("color_show_btn"))) {
        // The preview's "bkimage" is emptied before its background is set to the starting colour.
        preview->setProperty("bkimage", QString());
        SetOptionColour(preview, colour);
    }
    LoadFavourites();
}

QWidget* CPalletDialog::Option(int index) const {
    return FindControl<QWidget>(QStringLiteral("color_option_%1").arg(index));
}

std::optional<QRgb> CPalletDialog::FavouriteColour(int index) const {
    return OptionColour(Option(index));
}

void CPalletDialog::LoadFavourites() {
    const SColourPalette stored = m_palettes.Load(EColourPalette::PalletDialog);
    for (int i = 0; i < kFavourites; ++i) {
        // Favourites without a stored colour keep the colour their layout gave them.
        if (stored.colours[std::size_t(i)]) {
            SetOptionColour(Option(i), *stored.colours[std::size_t(i)]);
        }
    }
    m_selected = stored.selected;
    auto* option = qobject_cast<QAbstractButton*>(Option(m_selected));
    // If the stored index names no button, m_selected keeps that index and nothing is checked.
    if (option == nullptr) {
        return;
    }
    if (stored.selectedStored) {
        // Selected with its event, which stores the favourites again.
        option->setChecked(true);
        StoreFavourites();
    } else {
        // Without a stored selection, the favourite is checked silently, so no selection notice
        // stores anything.
        const QSignalBlocker quiet(option);
        option->setChecked(true);
    }
}

void CPalletDialog::StoreFavourites() {
    // The stored palette is loaded first so that fields this method does not set keep their stored
    // values.
    SColourPalette palette = m_palettes.Load(EColourPalette::PalletDialog);
    for (int i = 0; i < kFavourites; ++i) {
        // A favourite without a readable colour is stored as empty.
        palette.colours[std::size_t(i)] = OptionColour(Option(i));
    }
    palette.selected = m_selected;
    if (!m_palettes.Save(EColourPalette::PalletDialog, palette)) {
        Trace("PALLET_WND favourites not stored");
    }
}

void CPalletDialog::Notify(const SNotify& msg) {
    const QString name = msg.SenderName();
    if (msg.type == QLatin1String(notify::kSelectChanged) &&
        name.startsWith(QStringLiteral("color_option_")) && msg.wParam != 0) {
        bool ok = false;
        const int index = name.mid(13).toInt(&ok);
        if (ok && index >= 0 && index < kFavourites) {
            m_selected = index;
            StoreFavourites();
        }
        return;
    }
    if (msg.type == QLatin1String("colorchanged") && Is(msg, "Pallet")) {
        auto* pallet = FindControl<CColorPaletteUI>(QStringLiteral("Pallet"));
        QWidget* option = Option(m_selected);
        if (pallet != nullptr && option != nullptr) {
            // The palette's colour is written into the selected favourite, and the favourite is
            // checked without signals so that no second store is triggered by a selection notice.
            SetOptionColour(option, pallet->GetSelectColor());
            if (auto* button = qobject_cast<QAbstractButton*>(option)) {
                const QSignalBlocker quiet(button);
                button->setChecked(true);
            }
        }
        // The favourites are stored even when the palette or the selected favourite is missing.
        StoreFavourites();
        return;
    }
    if (msg.type != QLatin1String(notify::kClick)) {
        return;
    }
    if (Is(msg, "okbtn")) {
        if (FindControl<CColorPaletteUI>(QStringLiteral("Pallet")) == nullptr) {
            Close(kClosed);
            return;
        }
        // The chosen colour is read back from the selected favourite rather than from the palette;
        // a favourite without a colour gives 0.
        m_colour = OptionColour(Option(m_selected)).value_or(0);
        Close(kChosen);
    } else if (Is(msg, "closebtn")) {
        Close(kClosed);
    }
}

}  // namespace orvex
