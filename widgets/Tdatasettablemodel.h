#pragma once
// A Qt table model over one of the readers' in-memory tables, so any grid can show any of them:
// one column per field (headed by the field's name), one row per visible row in the table's
// sort order. The model follows the table through its observer: a change of rows or order
// resets the model; a cursor move is announced by CurrentRowChanged.

#include <QAbstractTableModel>

#include "data/Tclientdataset.h"

namespace kv {

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // The table must outlive the model.
    explicit TDataSetTableModel(TClientDataSet& dataSet, QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    TClientDataSet& DataSet() { return dataSet_; }

  signals:
    void CurrentRowChanged(int row);

  private:
    TClientDataSet& dataSet_;
    int observer_ = 0;
};

}  // namespace kv
