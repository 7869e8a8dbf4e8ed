// The grid model over an in-memory table, offscreen: a table view shows the table's rows in its
// sort order and follows its changes.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>
#include <string>

#include "data/Tclientdataset.h"
#include "widgets/Tdatasettablemodel.h"

namespace {

// Stations builds a four-field table (text, text, small int, float) and fills two rows, CKOI-FM on
// channel 250 and then CBF-FM on 201. Their channels run against the row order, so sorting on
// Channel visibly changes which row comes first.
kv::TClientDataSet Stations() {
    kv::TClientDataSet d("ClientDataSetFm", {{"CallSign", kv::TFieldType::Text, 12},
                                             {"City", kv::TFieldType::Text, 20},
                                             {"Channel", kv::TFieldType::SmallInt, 0},
                                             {"Latitude", kv::TFieldType::Float, 0}});
    const struct {
        const char* Call;
        const char* City;
        int Channel;
        double Latitude;
    } rows[] = {{"CKOI-FM", "Montréal", 250, 453000.5}, {"CBF-FM", "Laval", 201, 453100}};
    // The Set calls address fields by position, so 0 to 3 must follow the order of the field list
    // given to the constructor.
    for (const auto& r : rows) {
        d.Append();
        d.SetText(0, r.Call);
        d.SetText(1, r.City);
        d.SetInt(2, r.Channel);
        d.SetFloat(3, r.Latitude);
    }
    return d;
}

// Reads the cell's default display role as text, which is the form a view would show.
QString Cell(const QAbstractItemModel& m, int row, int column) {
    return m.data(m.index(row, column)).toString();
}

}  // namespace

TEST(DataSetTableModelTest, AViewShowsTheFieldsAndRowsInTheTablesOrder) {
    kv::TClientDataSet d = Stations();
    kv::TDataSetTableModel model(d);
    QTableView view;
    view.setModel(&model);
    view.show();
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "City");
    EXPECT_EQ(Cell(model, 0, 1), QString::fromUtf8("Montréal"));
    EXPECT_EQ(Cell(model, 0, 3), "453000.5");  // numbers in their exact form, with "."

    // The spy is attached only after the view is showing, so it counts just the reset caused by
    // the re-sort. Ordering by Channel puts 201 before 250, which moves CBF-FM to row 0.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    d.SetIndexFieldNames("Channel");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(Cell(model, 0, 0), "CBF-FM");
    EXPECT_EQ(view.model()->rowCount(), 2);
}

TEST(DataSetTableModelTest, ItFollowsLoadsOnceAndAnnouncesCursorMoves) {
    kv::TClientDataSet d = Stations();
    kv::TDataSetTableModel model(d);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &kv::TDataSetTableModel::CurrentRowChanged);
    // While controls are disabled, emptying the table and the fifty appends must not reset the
    // model. Only EnableControls may announce the load, and it must do so exactly once.
    d.DisableControls();
    d.EmptyDataSet();
    for (int i = 0; i < 50; ++i) {
        d.Append();
        d.SetInt(2, i);
    }
    EXPECT_EQ(resets.count(), 0);
    d.EnableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 50);
    // First may also announce a move, so only the last signal is checked: after Next its first
    // argument must be row 1.
    d.First();
    d.Next();
    ASSERT_GE(moves.count(), 1);
    EXPECT_EQ(moves.last().at(0).toInt(), 1);
}
