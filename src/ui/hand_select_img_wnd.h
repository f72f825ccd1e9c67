#pragma once
// The picture chooser of the game-mode editor: a picture larger than the view is panned with
// the mouse to choose the part that the game-mode button shows.

#include <QRect>
#include <QString>
#include <optional>

#include "ui/dialogs.h"

namespace orvex {

struct SPictureChoice;
class CHandImgSelectButtonUI;

class CHandSelectImgWnd : public CModalSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "HandSelectImgWnd";
    static constexpr char kLayout[] = "HandSelectImgWnd.xml";
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 460;

    explicit CHandSelectImgWnd(const CSkinResources& skin, QWidget* parent = nullptr);

    bool IsLoaded() const { return m_loaded; }
    // Shows the picture file; false when it cannot be loaded.
    bool SetPicture(const QString& file);
    // The file and, for a picture larger than the view, the part in view (picture pixels).
    SPictureChoice Choice() const;
    CHandImgSelectButtonUI* View() const;

  protected:
    void Notify(const SNotify& msg) override;

  private:
    bool m_loaded = false;
};

}  // namespace orvex
