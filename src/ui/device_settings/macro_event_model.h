#pragma once
// The event list of the macro page as a table over the event editor: one row per event with
// its name, its direction (or a move's distance) and its delay, which the user edits in place.
// Views ask for the rows they show only, so that a macro of 2000 events stays quick to edit.

#include <QAbstractTableModel>
#include <functional>

#include "macros/macro_recorder.h"

namespace orvex {

class CMacroEventModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum EColumn { kName = 0, kDirection = 1, kDelay = 2, kColumnCount = 3 };

    CMacroEventModel(CMacroEventEditor& events, TranslateFunction translate,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The events changed under the model (a recording, an insertion, a load).
    void Reload();

  private:
    CMacroEventEditor& m_events;
    TranslateFunction m_translate;
};

}  // namespace orvex
