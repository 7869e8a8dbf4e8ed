/*
 * Adapts a TClientDataSet to Qt's table model. The constructor registers an observer and the
 * destructor removes it, so the data set must stay alive meanwhile. A Data change resets the whole
 * model, and every notification, Data included, reports the data set's current record as
 * CurrentRowChanged.
 */
#include "widgets/Tdatasettablemodel.h"

namespace kv {

TDataSetTableModel::TDataSetTableModel(TClientDataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet) {
    observer_ = dataSet_.AddObserver([this](TClientDataSet::TChange change) {
        if (change == TClientDataSet::TChange::Data) {
            // The data set has already changed when notified, so the reset begins and ends at
            // once.
            beginResetModel();
            endResetModel();
        }
        emit CurrentRowChanged(dataSet_.RecNo());
    });
}

TDataSetTableModel::~TDataSetTableModel() {
    dataSet_.RemoveObserver(observer_);
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataSet_.RecordCount();
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(dataSet_.Fields().size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    // Out-of-range indexes return an empty value before the data set is asked for text.
    if (!index.isValid() || index.row() >= dataSet_.RecordCount() ||
        index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(dataSet_.DisplayText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole) {
        // Text fields align left, all other field types right.
        const bool text =
            dataSet_.Fields()[static_cast<size_t>(index.column())].Type == TFieldType::Text;
        return QVariant::fromValue(Qt::Alignment(text ? Qt::AlignLeft | Qt::AlignVCenter
                                                      : Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        return QString::fromStdString(dataSet_.Fields()[static_cast<size_t>(section)].Name);
    }
    // The vertical header numbers rows from 1.
    return section + 1;
}

}  // namespace kv
