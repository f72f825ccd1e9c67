/*
 * A table model that reads the rows straight from the event editor it holds by reference and keeps
 * no copy of them. Row count, names, directions and delays are looked up on each request. The
 * delay column is the only one that can be edited, and each edit goes back to the editor at once.
 * After the editor's events change, Reload must be called so that views ask again.
 */
#include "ui/device_settings/macro_event_model.h"

#include <QColor>

namespace orvex {

CMacroEventModel::CMacroEventModel(CMacroEventEditor& events, TranslateFunction translate,
                                   QObject* parent)
    : QAbstractTableModel(parent), m_events(events), m_translate(std::move(translate)) {}

int CMacroEventModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent (a cell asking for children) gets no rows.
    return parent.isValid() ? 0 : int(m_events.Events().size());
}

int CMacroEventModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CMacroEventModel::data(const QModelIndex& index, int role) const {
    // A view may ask for a row that is gone because the events shrank before Reload ran, so such
    // rows give an empty value.
    if (!index.isValid() || size_t(index.row()) >= m_events.Events().size()) {
        return {};
    }
    const SMacroEvent& event = m_events.Events()[size_t(index.row())];
    const bool move = event.type == kEventMoveHorizontal || event.type == kEventMoveVertical;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case kName: {
                    const std::string_view key = MacroEventNameKey(event);
                    // Events whose name key is empty show an empty cell rather than the
                    // translation of an empty key.
                    return key.empty() ? QString() : QString::fromStdString(m_translate(key));
                }
                case kDirection:
                    // For a horizontal or vertical move, this column shows the event's button
                    // field as a plain number instead of a down or up text.
                    if (move) {
                        return QString::number(event.button);
                    }
                    return QString::fromStdString(
                        m_translate(event.down ? "macro_down_text" : "macro_up_text"));
                case kDelay:
                    return QString::number(event.delay);
                default:
                    return {};
            }
        case Qt::ForegroundRole:
            // Keys and mouse events in the two colours of their styles.
            if (index.column() == kName) {
                // Key and modifier events get the teal colour, and every other event gets the
                // amber one.
                return event.type == kEventKey || event.type == kEventModifier
                           ? QColor(0x00, 0xAE, 0xC7)
                           : QColor(0xF0, 0xA0, 0x30);
            }
            return {};
        case Qt::TextAlignmentRole:
            return int(Qt::AlignVCenter |
                       (index.column() == kName ? Qt::AlignLeft : Qt::AlignHCenter));
        default:
            return {};
    }
}

bool CMacroEventModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Edits that are not EditRole, are outside the delay column or are on a stale row are refused.
    if (role != Qt::EditRole || index.column() != kDelay ||
        size_t(index.row()) >= m_events.Events().size()) {
        return false;
    }
    // The box keeps digits only and at most 65535; every change is saved.
    m_events.SetDelayText(size_t(index.row()), value.toString().toStdString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags CMacroEventModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == kDelay) {
        // The delay column is the only editable one, so the name and direction cells stay
        // read-only.
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

void CMacroEventModel::Reload() {
    // The model has no data of its own, so an empty reset is enough to make every view ask for all
    // rows again.
    beginResetModel();
    endResetModel();
}

}  // namespace orvex
