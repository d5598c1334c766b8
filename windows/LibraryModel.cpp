/*
 * Serves a table view from a list of song ids, turning rows into display text when the view asks
 * for them. Reload reads the ids for the current filter and sort; data, PathAt and mimeData then
 * go through RowAt, which finds the row's page in FPages or builds it from two database queries.
 * Pages are keyed by position in FIds, so whatever replaces FIds must drop them too. The cache is
 * mutable because the const read methods fill it.
 */
#include "windows/LibraryModel.h"

#include "windows/WindowSupport.h"

#include <QBrush>
#include <QColor>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace vendrel {

namespace {

// Pages kept before the cache starts over: a few screens' worth either way.
constexpr std::size_t PagesKept = 64;

QString LengthText(int32_t ms)
{
    // Rounds to the nearest second: 125400 ms gives 125 s and "2:05", while 59500 ms gives 60 s
    // and "1:00".
    const int32_t s = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString FolderText(const std::string& path)
{
    // "/songs/a.mid" gives "/songs". A path with no slash, or with its only slash at the front,
    // gives the text of an empty string.
    const std::size_t slash = path.find_last_of('/');
    return PathText(slash == std::string::npos ? std::string() : path.substr(0, slash));
}

QString BestText(const TSingerScore& s)
{
    return s.Singer.empty() ? QString::number(s.Best)
                            : QStringLiteral("%1 %2").arg(s.Best).arg(QString::fromStdString(s.Singer));
}

} // namespace

TLibraryModel::TLibraryModel(TLibraryDatabase& db, QObject* parent) : QAbstractTableModel(parent), FDb(db)
{
    Reload();
}

void TLibraryModel::SetFilter(const QString& words)
{
    if (words == FFilter)
        return;
    FFilter = words;
    Reload();
}

void TLibraryModel::Reload()
{
    // The pages and the ids change together inside the reset, so the view cannot ask for a row
    // while cached pages belong to the old order.
    beginResetModel();
    FPages.clear();
    FIds = FDb.SongIds(FFilter.toStdString(), FSort, FAscending);
    FTotal = FDb.SongCount();
    endResetModel();
}

void TLibraryModel::sort(int column, Qt::SortOrder order)
{
    // Indexed by column number, so the entries must stay in the order of the Column enum.
    const TLibrarySort sorts[] = {TLibrarySort::Title, TLibrarySort::Artist, TLibrarySort::Length,
                                  TLibrarySort::Best, TLibrarySort::Folder};
    // Qt passes -1 for "no sort column"; the present order is then kept.
    if (column < 0 || column >= ColumnCount)
        return;
    FSort = sorts[column];
    FAscending = order == Qt::AscendingOrder;
    Reload();
}

void TLibraryModel::ScoresChanged()
{
    // The ids and their order stay, so no reset is needed and the view keeps its selection.
    // Dropping the pages makes the next data call read the bests again. With no rows there is no
    // valid index to announce.
    FPages.clear();
    if (!FIds.empty())
        emit dataChanged(index(0, 0), index(int(FIds.size()) - 1, ColumnCount - 1));
}

int TLibraryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FIds.size());
}

int TLibraryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Returns null outside the rows. The pointer leads into the page cache: a later call that misses
// may clear the cache, so use the row before asking for another.
const TLibraryModel::TRow* TLibraryModel::RowAt(int row) const
{
    if (row < 0 || std::size_t(row) >= FIds.size())
        return nullptr;
    const int page = row / PageRows;
    auto found = FPages.find(page);
    if (found == FPages.end()) {
        // The whole cache is dropped rather than its oldest page, which needs no record of use. It
        // holds at most 64 pages of 256 rows, 16384 rows.
        if (FPages.size() >= PagesKept)
            FPages.clear();
        const std::size_t from = std::size_t(page) * PageRows;
        // The last page may be short. With 600 ids, row 599 is on page 2, which runs from 512 up
        // to 600 and has 88 rows; the row is number 87 in it.
        const std::size_t to = std::min(FIds.size(), from + PageRows);
        const std::vector<int64_t> ids(FIds.begin() + std::ptrdiff_t(from), FIds.begin() + std::ptrdiff_t(to));
        const std::vector<TLibrarySong> songs = FDb.SongsByIds(ids);
        const std::unordered_map<int64_t, TSingerScore> bests = FDb.BestScores(ids);
        std::unordered_map<int64_t, const TLibrarySong*> byId;
        // Songs are matched by id, not by position, so the query may return them in another order
        // or leave some out. The pointers stay good because songs is not changed afterwards.
        for (const TLibrarySong& s : songs)
            byId.emplace(s.Id, &s);
        std::vector<TRow> rows(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto s = byId.find(ids[i]);
            if (s == byId.end())
                continue;   // gone since the ids were read: an empty row until the next reload
            const auto best = bests.find(ids[i]);
            rows[i] = {QString::fromStdString(s->second->Title), QString::fromStdString(s->second->Artist),
                       LengthText(s->second->LengthMs), best == bests.end() ? QString() : BestText(best->second),
                       FolderText(s->second->Path), QString::fromStdString(s->second->Error), s->second->Path};
        }
        found = FPages.emplace(page, std::move(rows)).first;
    }
    return &found->second[std::size_t(row % PageRows)];
}

int64_t TLibraryModel::IdAt(int row) const
{
    return row >= 0 && std::size_t(row) < FIds.size() ? FIds[std::size_t(row)] : 0;
}

int TLibraryModel::RowOfId(int64_t id) const
{
    const auto found = std::find(FIds.begin(), FIds.end(), id);
    return found == FIds.end() ? -1 : int(found - FIds.begin());
}

std::string TLibraryModel::PathAt(int row) const
{
    const TRow* r = RowAt(row);
    return r ? r->Path : std::string();
}

QVariant TLibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TRow* r = RowAt(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColumnTitle: return r->Title;
        case ColumnArtist: return r->Artist;
        // The length of a song that failed to load is left blank instead of showing a number.
        case ColumnLength: return r->Error.isEmpty() ? r->Length : QString();
        case ColumnBest: return r->Best;
        case ColumnFolder: return r->Folder;
        default: return {};
        }
    case Qt::ToolTipRole: {
        QString tip = PathText(r->Path);
        if (!r->Error.isEmpty())
            tip += QStringLiteral("\n") + r->Error;
        // Every singer's best, read when asked: a tooltip is one song at a time.
        if (!r->Best.isEmpty()) {
            for (const TSingerScore& s : FDb.Scores(r->Path))
                tip += QStringLiteral("\n") +
                       (s.Singer.empty() ? tr("Best score: %1").arg(s.Best)
                                         : tr("Best score of %1: %2").arg(QString::fromStdString(s.Singer)).arg(s.Best)) +
                       (s.Times > 1 ? tr(" (sung %1 times)").arg(s.Times) : QString());
        }
        return tip;
    }
    case Qt::ForegroundRole:
        if (!r->Error.isEmpty())
            return QBrush(QColor(128, 128, 128));
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColumnLength)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColumnTitle: return tr("Title");
    case ColumnArtist: return tr("Artist");
    case ColumnLength: return tr("Length");
    case ColumnBest: return tr("Best");
    case ColumnFolder: return tr("Folder");
    default: return {};
    }
}

Qt::ItemFlags TLibraryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList TLibraryModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* TLibraryModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QUrl> urls;
    QList<int> rows;
    // A selected row arrives as one index per column, so its number is kept once; otherwise the
    // file would be dragged several times.
    for (const QModelIndex& i : indexes)
        if (i.isValid() && !rows.contains(i.row()))
            rows.push_back(i.row());
    // Selections come in the order they were made; sorting gives the files in list order.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (const TRow* r = RowAt(row); r && !r->Path.empty())
            urls.push_back(QUrl::fromLocalFile(PathText(r->Path)));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

} // namespace vendrel
