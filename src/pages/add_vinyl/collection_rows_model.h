#pragma once
// The collection listing as a table: artist, title, year, format, label / catalog
// number, status. Reads the run's rows and follows its signals; the collection window's
// view shows it, and a new window makes a new one.
// Threads: the event thread. Throws: nothing.

#include <QAbstractTableModel>

class CollectionImport;
class AppServices;

class CollectionRowsModel : public QAbstractTableModel {
public:
    enum Column { Artist, Title, Year, Format, Label, Status, ColumnCount };
    CollectionRowsModel(CollectionImport& run, const AppServices& app, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    CollectionImport& run_;
    const AppServices& app_;
};
