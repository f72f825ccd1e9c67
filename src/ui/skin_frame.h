#pragma once
// The skin chooser: a small pop-up under the skin button with pictures and colours for the
// main window's background, a reset and a custom PNG. Each choice is announced at once to
// every window that listens.

#include <QObject>
#include <QPointer>
#include <QRgb>
#include <functional>

#include "ui/skin_window.h"

namespace orvex {

struct SkinChangedParam {
    bool colour = false;  // true: a plain colour; false: a picture
    QRgb bkColour = 0;
    // An image description of the skin folder, or an absolute path chosen by the user.
    QString bkImage;
};

// The windows that follow skin changes connect to it.
class CSkinObserver : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    void Broadcast(const SkinChangedParam& param) { emit SkinChanged(param); }

  signals:
    void SkinChanged(const orvex::SkinChangedParam& param);
};

inline constexpr char kSkinRecordFile[] = "main.ini";
inline constexpr char kDefaultBackground[] = "common/background.png";

class CSkinFrame : public CSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "UISkinFrame";
    static constexpr char kWindowName[] = "skinframe";
    static constexpr char kLayout[] = "skin.ui";

    // Asks for the custom picture; an empty path means the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;

    // mainIniPath: "main.ini" of the data folder (empty: the choice is not recorded).
    CSkinFrame(const CSkinResources& skin, CSkinObserver& observer, QString mainIniPath,
               QWidget* parent = nullptr);

    bool IsLoaded() const { return m_loaded; }
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // Places the pop-up with its top-right corner at the anchor's bottom-right corner.
    void PlaceUnder(const QWidget* anchor);

  protected:
    void Notify(const SNotify& msg) override;
    void changeEvent(QEvent* event) override;

  private:
    void Record(bool flag, const QString& image) const;

    CSkinObserver& m_observer;
    QString m_iniPath;
    FileChooser m_chooser;
    bool m_loaded = false;
};

}  // namespace orvex
