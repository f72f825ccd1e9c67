#pragma once
// The two small modal windows that serve every other window: the message box, through which
// every notice and question of the application is shown, and the colour dialog with its
// fourteen favourite colours.

#include <QEventLoop>
#include <QPointer>
#include <QRgb>
#include <optional>

#include "lighting/colour_palettes.h"
#include "ui/skin_window.h"

namespace orvex {

class CStorage;

// A skinned window run modally until it closes with a result.
class CModalSkinWindow : public CSkinWindow {
    Q_OBJECT

  public:
    CModalSkinWindow(const CSkinResources& skin, QString windowName, int closedResult,
                     QWidget* parent);

    // Shows the window centred on its parent and waits until it closes; the result.
    int Exec();
    // Ends the run (or the next one) with result.
    void Close(int result);
    int Result() const { return m_result; }
    bool IsFinished() const { return m_finished; }

  signals:
    void Finished(int result);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int m_closedResult;
    int m_result;
    bool m_finished = false;
    QPointer<QEventLoop> m_loop;
};

class CMsgWnd : public CModalSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "MsgWnd";
    static constexpr char kWindowName[] = "msgwnd";
    static constexpr char kLayout[] = "msgwnd.ui";

    CMsgWnd(const CSkinResources& skin, QWidget* parent = nullptr);

    // Empty texts leave the layout's text. A key text follows the language.
    void SetTitle(const QString& title);
    void SetText(const QString& text, bool isKey);
    // 0: confirm only; 1: confirm and cancel; other values keep the layout's choice.
    void SetButtons(int buttons);

  protected:
    void Notify(const SNotify& msg) override;
};

// Shows a notice or question and returns 1 when it was confirmed, 0 otherwise. A display
// scale that is not one of the accepted ones gives "MSG_WND DPI SET ERROR" and 96.
int ShowMessageBox(const CSkinResources& skin, QWidget* parent, const QString& title,
                   const QString& text, int dpi, bool textIsKey, int buttons);
int ShowMessageBox(CSkinWindow& parent, const QString& title, const QString& text,
                   bool textIsKey = true, int buttons = 0);

class CPalletDialog : public CModalSkinWindow {
    Q_OBJECT

  public:
    static constexpr char kClassName[] = "UIPalletDialog";
    static constexpr char kDefaultLayout[] = "GmPalletDialog.xml";
    static constexpr int kFavourites = 14;
    static constexpr int kChosen = 1;
    static constexpr int kClosed = 2;

    CPalletDialog(const CSkinResources& skin, CStorage& storage, const QString& layout, QRgb colour,
                  QWidget* parent = nullptr);

    bool IsLoaded() const { return m_loaded; }
    // The chosen colour (ARGB) after a run that returned kChosen.
    QRgb GetColor() const { return m_colour; }
    int SelectedFavourite() const { return m_selected; }
    // The favourite's colour as shown; nothing for a missing option or colour.
    std::optional<QRgb> FavouriteColour(int index) const;

  protected:
    void Notify(const SNotify& msg) override;

  private:
    QWidget* Option(int index) const;
    void LoadFavourites();
    void StoreFavourites();

    CColourPalettes m_palettes;
    QRgb m_colour;
    int m_selected = 4;
    bool m_loaded = false;
    bool m_loading = false;
};

// A favourite's or button's colour as kept by the dialogs: the "bkcolor" property (ARGB
// digits), shown as the control's background.
void SetOptionColour(QWidget* option, QRgb argb);
std::optional<QRgb> OptionColour(const QWidget* option);

// Shows the layout's "bkcolor" of every control whose name begins with namePrefix.
void ShowLayoutColours(CSkinWindow& window, const QString& namePrefix);
// The window's "closebtn" drawn as the title bar's close glyph.
void DecorateCloseButton(CSkinWindow& window);

}  // namespace orvex
