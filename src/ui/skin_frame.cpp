/*
 * A frameless pop-up that lets the user pick the main window's background. Clicks reach Notify,
 * which either switches between the picture and colour pages or turns the clicked control into a
 * SkinChangedParam sent through the shared observer. Picture choices and the reset are also
 * written to the ini file. The frame closes when it loses activation, and because it is
 * delete-on-close it destroys itself then.
 */
#include "ui/skin_frame.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileDialog>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>

#include "platform/trace.h"
#include "ui/dialogs.h"
#include "ui/skin_image.h"

namespace orvex {

namespace {

// Control names are compared without regard to case, so "Skin_Image" also matches.
bool Is(const SNotify& msg, const char* name) {
    return msg.SenderName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString ChoosePng(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QStringLiteral("*.png"),
                                        QStringLiteral("(*.png) (*.png);;(*.*) (*)"));
}

}  // namespace

CSkinFrame::CSkinFrame(const CSkinResources& skin, CSkinObserver& observer, QString mainIniPath,
                       QWidget* parent)
    : CSkinWindow(skin, QStringLiteral("SKIN"), parent),
      m_observer(observer),
      m_iniPath(std::move(mainIniPath)),
      m_chooser(ChoosePng) {
    setObjectName(QString::fromLatin1(kWindowName));
    setProperty("windowClass", QString::fromLatin1(kClassName));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // The result is only stored; the steps below run whether or not the layout loaded.
    m_loaded = LoadLayout(QString::fromLatin1(kLayout));
    ShowLayoutColours(*this, QStringLiteral("skin_color_btn"));
    for (auto* button : findChildren<QAbstractButton*>(QStringLiteral("skin_image_btn"))) {
        const QImage preview = LoadSkinImage(&Skin(), button->property("previewimage").toString());
        if (!preview.isNull()) {
            button->setIcon(QIcon(QPixmap::fromImage(preview)));
            // Each icon is 8 pixels narrower and shorter than the button's maximum size, so a 64 x
            // 48 button gives a 56 x 40 icon.
            button->setIconSize(button->maximumSize() - QSize(8, 8));
        }
    }
}

void CSkinFrame::PlaceUnder(const QWidget* anchor) {
    if (anchor == nullptr) {
        return;
    }
    // The point at (width, height) lies just past the anchor's bottom-right pixel; with that point
    // at (500, 40) and a pop-up 300 wide, the frame moves to (200, 40).
    const QPoint corner = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    move(corner.x() - width(), corner.y());
}

void CSkinFrame::Record(bool flag, const QString& image) const {
    if (m_iniPath.isEmpty()) {
        return;
    }
    // Each call opens the file, writes both keys and syncs at once; a failed write is only traced.
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("SKINIMAGE/FLAGS"),
                      flag ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(QStringLiteral("SKINIMAGE/IMAGE"), image);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        Trace("main.ini not written");
    }
}

void CSkinFrame::Notify(const SNotify& msg) {
    if (msg.type != QLatin1String(notify::kClick)) {
        return;
    }
    // The layout may build skin_tab as either a stacked widget or a tab widget; when neither
    // exists, the click changes nothing.
    auto showPage = [this](int page) {
        if (auto* tabs = FindControl<QStackedWidget>(QStringLiteral("skin_tab"))) {
            tabs->setCurrentIndex(page);
        } else if (auto* tabWidget = FindControl<QTabWidget>(QStringLiteral("skin_tab"))) {
            tabWidget->setCurrentIndex(page);
        }
    };
    if (Is(msg, "skin_image")) {
        showPage(0);
    } else if (Is(msg, "skin_color")) {
        showPage(1);
    } else if (Is(msg, "skin_image_btn")) {
        // The picture name comes from the button's userdata property; a missing sender or an empty
        // value makes the click do nothing.
        const QString image = msg.sender ? msg.sender->property("userdata").toString() : QString();
        if (image.isEmpty()) {
            return;
        }
        m_observer.Broadcast({false, 0, image});
        Record(true, image);
    } else if (Is(msg, "skin_color_btn")) {
        auto* button = qobject_cast<QWidget*>(msg.sender.data());
        if (const std::optional<QRgb> colour = OptionColour(button)) {
            m_observer.Broadcast({true, *colour, QString()});
        }
    } else if (Is(msg, "skin_reset")) {
        m_observer.Broadcast({false, 0, QString::fromLatin1(kDefaultBackground)});
        Record(false, QString::fromLatin1(kDefaultBackground));
    } else if (Is(msg, "skin_Custom")) {
        // A custom picture, like a colour, is broadcast but not written to the ini file; a
        // cancelled chooser returns an empty path, and then nothing is sent.
        const QString path = m_chooser ? m_chooser(this) : QString();
        if (!path.isEmpty()) {
            m_observer.Broadcast({false, 0, path});
        }
    }
}

void CSkinFrame::changeEvent(QEvent* event) {
    CSkinWindow::changeEvent(event);
    // Closes itself when it loses the focus, like a menu.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
        close();
    }
}

}  // namespace orvex
