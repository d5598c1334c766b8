#pragma once
// TLibraryModel: the library window's list as a table model over the index. It holds
// only the ids of the songs shown (in the order asked for) and fetches the rows of
// the part being looked at, a page at a time, so 100,000 songs scroll without a stall
// and without being held in memory.
//
//   TLibraryModel Model(Db);                  // Db: the window thread's connection
//   View->setModel(&Model);
//   Model.SetFilter("bohem rhap");            // the search box, as typed
//   Model.sort(TLibraryModel::ColumnArtist, Qt::AscendingOrder);
//   Model.PathAt(Row);
//
// Columns: title, artist, length (m:ss), the best score sung of it ("92 Ann", the
// singer who reached it first), folder. The tooltip names the file and every
// singer's best. A song that failed to load shows its error in the tooltip and is grey. Rows drag as file URLs (the queue window takes
// them). Window thread only.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "session/LibraryDatabase.h"

namespace vendrel {

class TLibraryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColumnTitle, ColumnArtist, ColumnLength, ColumnBest, ColumnFolder, ColumnCount };
    static constexpr int PageRows = 256;

    explicit TLibraryModel(vendrel::TLibraryDatabase& Db, QObject* Parent = nullptr);

    // The words as typed; the list shows the songs that match all of them (all songs for none).
    void SetFilter(const QString& Words);
    QString Filter() const { return FFilter; }
    // Reads the ids again (after a scan).
    void Reload();
    // A score was kept: the rows show the bests again (the order stays until a reload).
    void ScoresChanged();

    int64_t Total() const { return FTotal; }   // songs in the library
    std::string PathAt(int Row) const;
    int64_t IdAt(int Row) const;            // 0 outside the rows
    int RowOfId(int64_t Id) const;          // -1 when not shown
    int PagesCached() const { return int(FPages.size()); }

    // --- QAbstractTableModel
    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    void sort(int Column, Qt::SortOrder Order) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;

private:
    struct TRow {
        QString Title, Artist, Length, Best, Folder, Error;
        std::string Path;
    };
    const TRow* RowAt(int Row) const;

    vendrel::TLibraryDatabase& FDb;
    QString FFilter;
    vendrel::TLibrarySort FSort = vendrel::TLibrarySort::Title;
    bool FAscending = true;
    std::vector<int64_t> FIds;
    int64_t FTotal = 0;
    mutable std::unordered_map<int, std::vector<TRow>> FPages;   // page number -> its rows
};

} // namespace vendrel
