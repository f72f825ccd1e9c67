#pragma once
// The values of one game mode as the editor window and the game-mode page show them: picture,
// name, linked program, indicator colour, hardware or software and the device slot to take.
// Both hosts hand their notifications here first; the dialogs it opens (program, picture,
// crop, colour, messages) are replaceable so that tests can answer them.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gamemodes/game_mode_record.h"
#include "platform/desktop/active_window.h"

class QButtonGroup;
class QWidget;

namespace orvex {

class CSkinWindow;
class CStorage;
class IClock;
struct SNotify;

struct SProgramChoice {
    std::string path;       // the executable
    std::string desktopId;  // its desktop entry, when chosen from the applications
};

// A picture the user chose: the file and the part of it to show (none: the whole picture).
struct SPictureChoice {
    QString file;
    std::optional<QRect> crop;
};

struct SGameModeDialogs {
    std::function<std::optional<SProgramChoice>(QWidget* anchor)> chooseProgram;
    std::function<QString()> choosePictureFile;
    std::function<std::optional<SPictureChoice>(const QString& file)> cropPicture;
    std::function<std::optional<QRgb>(QRgb current)> chooseColour;
    // A message box: a language key, 0 confirm only or 1 with cancel; 1 when confirmed.
    std::function<int(const QString& key, int buttons)> message;
};

// The stock dialogs over `window`: a menu of the desktop's applications with a file dialog,
// the open-file dialog, the picture chooser, the colour dialog and the message box.
SGameModeDialogs DefaultGameModeDialogs(CSkinWindow& window, CStorage& storage);

class CGameModeForm : public QObject {
    Q_OBJECT

  public:
    // The controls are found by name inside `window`; `slotStyle` is the style of the rows of
    // "hardware_gm_list".
    CGameModeForm(CSkinWindow& window, CStorage& storage, const IClock& clock,
                  SGameModeDialogs dialogs, QString slotStyle);

    void SetDialogs(SGameModeDialogs dialogs) { m_dialogs = std::move(dialogs); }
    const SGameModeDialogs& Dialogs() const { return m_dialogs; }

    // Whether switching by program works on this desktop; shown under the program.
    void SetSwitchSupport(EActiveWindowSupport support);

    // Shows `record` of the list `records` at `index` (-1: a new game mode with the working
    // values' starting state).
    void Load(const std::vector<SGameModeRecord>& records, int hardwareCount, int index,
              const SGameModeRecord& record);
    // The record as the controls hold it, with the picture stored (a crop is written to the
    // data folder as a picture of its own). Nothing when the picture cannot be written.
    std::optional<SGameModeRecord> TakeRecord();
    // The record as the controls hold it, without storing anything.
    SGameModeRecord Current() const;

    QString Name() const;
    // Puts the last name that was loaded back into the name box.
    void RestoreName();
    bool IsHardware() const { return m_hardware; }
    // Checks hardware or software without a notification.
    void SetHardware(bool hardware);
    // The checked row of "hardware_gm_list"; kNoSlot when none is.
    int ChosenSlot() const;
    int EditedIndex() const { return m_index; }
    // Lays the rows of "hardware_gm_list" out in `columns` columns.
    void SetSlotColumns(int columns);
    QString PictureDescription() const;

    // A notification of the host window; true when it was handled here.
    bool Notify(const SNotify& msg);

  signals:
    // The user checked hardware (true) or software (false).
    void PlacementChanged(bool hardware);

  private:
    QWidget* Control(const char* name) const;
    void ShowPicture();
    void ShowProgram();
    void ShowColour();
    void ShowNameTip();
    void BuildSlotList(const std::vector<SGameModeRecord>& records, int hardwareCount);
    void ChoosePicture();
    void ResetPicture();
    void ChooseProgram();
    void ChooseColour();
    std::string StorePicture();
    // The name shown for the linked program.
    std::string ProgramName() const;

    CSkinWindow& m_window;
    CStorage& m_storage;
    const IClock& m_clock;
    SGameModeDialogs m_dialogs;
    QString m_slotStyle;
    int m_slotColumns = 2;
    QButtonGroup* m_slotGroup = nullptr;  // owned through Qt parenting
    std::vector<QPointer<QWidget>> m_slotRows;

    std::vector<SGameModeRecord> m_records;
    int m_index = -1;
    SGameModeRecord m_record;  // the loaded record: what is not edited here is kept
    QString m_loadedName;
    SPictureChoice m_picture;
    bool m_appLink = false;
    std::string m_appPath;
    std::string m_desktopId;
    QRgb m_colour = 0xFF0099FF;
    bool m_hardware = false;
    EActiveWindowSupport m_support = EActiveWindowSupport::Unavailable;
};

}  // namespace orvex
