/*
 * Builds the library window and ties its search box, song list and buttons to the database, the
 * model and the scan service. Typing restarts a short timer whose end filters the model; playing
 * and queueing pass file paths to the OnPlay and OnQueue callbacks. Folder changes are written to
 * the index first and then announced to the service, which reads the folders over its own
 * connection. When a scan ends, the service's signals reload the list and then show the summary.
 * ShowCounts follows each change of the rows to bring labels and buttons into line.
 */
#include "windows/LibraryWindow.h"

#include "common/NumberFormat.h"
#include "session/LibraryDatabase.h"
#include "windows/LibraryModel.h"
#include "windows/LibraryService.h"
#include "windows/WindowSupport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace vendrel {

namespace {

// Typing waits this long for the next key before the list is filtered.
constexpr int SearchDelayMs = 40;

// A function-local static, so one hook serves all forms. It returns a reference so that the same
// function can read the hook and replace it; while it is empty, the form asks with a dialog.
TLibraryForm::TFolderHook& AddFolderHook()
{
    static TLibraryForm::TFolderHook Hook;
    return Hook;
}

TLibraryForm::TFolderHook& RemoveFolderHook()
{
    static TLibraryForm::TFolderHook Hook;
    return Hook;
}

QString Count(long long n) { return QString::fromStdString(FormatThousands(n)); }

} // namespace

// Hands back the previous hook, so a caller can put it back when done.
TLibraryForm::TFolderHook TLibraryForm::SetAddFolderHook(TFolderHook Hook)
{
    return std::exchange(AddFolderHook(), std::move(Hook));
}

TLibraryForm::TFolderHook TLibraryForm::SetRemoveFolderHook(TFolderHook Hook)
{
    return std::exchange(RemoveFolderHook(), std::move(Hook));
}

TLibraryForm::TLibraryForm(QWidget* owner, TLibraryService& service)
    : QWidget(owner, Qt::Window), FService(service)
{
    setObjectName(QStringLiteral("LibraryForm"));
    setWindowTitle(tr(Caption));
    resize(760, 520);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("LibraryStatus"));
    // StatusLabel is made before this because the callback writes to it. The model below keeps a
    // reference to the database, so FDb must outlive it.
    FDb = std::make_unique<TLibraryDatabase>(service.Path(), [this](const std::string& m) {
        StatusLabel->setText(QString::fromStdString(m));
    });
    FModel = std::make_unique<TLibraryModel>(*FDb);

    SearchBox = new QLineEdit(this);
    SearchBox->setObjectName(QStringLiteral("LibrarySearch"));
    SearchBox->setPlaceholderText(tr("Search title, artist, file name or words of the lyric"));
    SearchBox->setClearButtonEnabled(true);
    // The form filters the keys of the box and the list, since either could otherwise use Enter or
    // the arrows itself before the form's keyPressEvent saw them.
    SearchBox->installEventFilter(this);
    FoundLabel = new QLabel(this);
    FoundLabel->setObjectName(QStringLiteral("LibraryFound"));

    List = new QTableView(this);
    List->setObjectName(QStringLiteral("LibraryList"));
    List->setModel(FModel.get());
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Turning sorting on sorts at once by whatever the header indicates; the next call settles it
    // on title, ascending. Both go through TLibraryModel::sort, which reads the ids again.
    List->setSortingEnabled(true);
    List->sortByColumn(TLibraryModel::ColumnTitle, Qt::AscendingOrder);
    List->setDragEnabled(true);
    List->setDragDropMode(QAbstractItemView::DragOnly);
    List->setAlternatingRowColors(true);
    List->setWordWrap(false);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed row heights and column widths: the view never measures rows it does not show.
    List->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
    List->verticalHeader()->hide();
    List->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    List->horizontalHeader()->setStretchLastSection(true);
    List->setColumnWidth(TLibraryModel::ColumnTitle, 260);
    List->setColumnWidth(TLibraryModel::ColumnArtist, 170);
    List->setColumnWidth(TLibraryModel::ColumnLength, 60);
    List->setColumnWidth(TLibraryModel::ColumnBest, 110);
    List->installEventFilter(this);
    // PlayClick plays the current row, so the row clicked is made current first.
    connect(List, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        List->setCurrentIndex(i);
        PlayClick();
    });

    EmptyLabel = new QLabel(this);
    EmptyLabel->setObjectName(QStringLiteral("LibraryEmpty"));
    EmptyLabel->setAlignment(Qt::AlignCenter);
    EmptyLabel->setWordWrap(true);
    EmptyLabel->setText(tr("The library is empty.\n\nAdd a folder of songs with \"Add Folder...\" below\n"
                           "(or from a terminal: vendrel --library-add FOLDER).\n\n"
                           "Its .mid, .kar and .rmi files are read once; then they are found as you type."));
    // ShowCounts chooses which of the two pages is seen.
    FStack = new QStackedWidget(this);
    FStack->addWidget(List);
    FStack->addWidget(EmptyLabel);

    PlayButton = new QPushButton(tr("Play"), this);
    QueueButton = new QPushButton(tr("Add to Queue"), this);
    AddFolderButton = new QPushButton(tr("Add Folder..."), this);
    RemoveFolderButton = new QPushButton(tr("Remove Folder..."), this);
    RescanButton = new QPushButton(tr("Rescan"), this);
    CancelButton = new QPushButton(tr("Cancel"), this);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("LibraryProgress"));
    Progress->hide();
    CancelButton->hide();
    for (QPushButton* b : {PlayButton, QueueButton, AddFolderButton, RemoveFolderButton, RescanButton, CancelButton})
        b->setAutoDefault(false);
    connect(PlayButton, &QPushButton::clicked, this, &TLibraryForm::PlayClick);
    connect(QueueButton, &QPushButton::clicked, this, &TLibraryForm::QueueClick);
    connect(AddFolderButton, &QPushButton::clicked, this, &TLibraryForm::AddFolderClick);
    connect(RemoveFolderButton, &QPushButton::clicked, this, &TLibraryForm::RemoveFolderClick);
    connect(RescanButton, &QPushButton::clicked, this, &TLibraryForm::RescanClick);
    connect(CancelButton, &QPushButton::clicked, this, &TLibraryForm::CancelClick);

    auto* top = new QHBoxLayout;
    top->addWidget(SearchBox, 1);
    top->addWidget(FoundLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PlayButton);
    buttons->addWidget(QueueButton);
    buttons->addStretch(1);
    buttons->addWidget(AddFolderButton);
    buttons->addWidget(RemoveFolderButton);
    buttons->addWidget(RescanButton);
    auto* scan = new QHBoxLayout;
    scan->addWidget(StatusLabel, 1);
    scan->addWidget(Progress, 1);
    scan->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FStack, 1);
    layout->addLayout(buttons);
    layout->addLayout(scan);

    FSearchDelay = new QTimer(this);
    FSearchDelay->setSingleShot(true);
    FSearchDelay->setInterval(SearchDelayMs);
    connect(FSearchDelay, &QTimer::timeout, this, &TLibraryForm::ApplySearch);
    // Each change starts the 40 ms afresh, so letters typed 20 ms apart cause one query after the
    // last of them, not one each.
    connect(SearchBox, &QLineEdit::textChanged, this, [this] { FSearchDelay->start(); });

    connect(&FService, &TLibraryService::ScanProgress, this, [this](qint64 done, qint64 total) {
        // Scans the service starts by itself, after a folder change, have no button click behind
        // them; their first progress report brings up the bar.
        ScanStarted();
        // The progress bar takes int, so larger counts are capped instead of wrapping to negative
        // numbers.
        Progress->setMaximum(int(std::min<qint64>(total, INT32_MAX)));
        Progress->setValue(int(std::min<qint64>(done, INT32_MAX)));
        Progress->setFormat(tr("%1 of %2 songs read").arg(Count(done), Count(total)));
    });
    connect(&FService, &TLibraryService::LibraryChanged, this, &TLibraryForm::Reload);
    // The service emits LibraryChanged before this, so the list is already renewed when the
    // summary appears.
    connect(&FService, &TLibraryService::ScanFinished, this, [this](const QString& line) {
        Progress->hide();
        CancelButton->hide();
        StatusLabel->setText(line);
    });
    // A scan may have begun before this form existed; the bar shows at once instead of waiting for
    // the next report.
    if (FService.Scanning())
        ScanStarted();
    ShowCounts();
    SearchBox->setFocus();
}

// The list is a child widget, destroyed after this body has run, so it is detached before the
// model is freed.
TLibraryForm::~TLibraryForm()
{
    // The model reads through FDb: it goes first.
    List->setModel(nullptr);
    FModel.reset();
}

void TLibraryForm::ApplySearch()
{
    // PlayClick and QueueClick call this ahead of the timer; stopping it saves running the same
    // search twice.
    FSearchDelay->stop();
    FModel->SetFilter(SearchBox->text());
    // The first match becomes current, so Enter plays it straight from the search box. With no
    // match there is no row to choose.
    if (FModel->rowCount() > 0)
        List->setCurrentIndex(FModel->index(0, 0));
    ShowCounts();
}

void TLibraryForm::Reload()
{
    // A rescan (a watched folder changed) keeps the song the user is on, and its place.
    const int64_t current = List->currentIndex().isValid() ? FModel->IdAt(List->currentIndex().row()) : 0;
    // Taken before the model reset, which clears the view's current index. The song is remembered
    // by id because its row number may shift when songs are added or removed.
    const int scrolled = List->verticalScrollBar()->value();
    FModel->Reload();
    // An id of 0 means no row was current, so there is nothing to look for.
    const int row = current != 0 ? FModel->RowOfId(current) : -1;
    if (row >= 0) {
        List->setCurrentIndex(FModel->index(row, 0));
        // The old scroll position comes first; scrollTo then moves the list only if the song's row
        // is out of view there.
        List->verticalScrollBar()->setValue(scrolled);
        List->scrollTo(FModel->index(row, 0));
    } else if (FModel->rowCount() > 0) {
        // The song has gone from the list, or none was current, so the first row takes its place.
        List->setCurrentIndex(FModel->index(0, 0));
    }
    ShowCounts();
}

void TLibraryForm::ShowCounts()
{
    const long long total = FModel->Total();
    const long long shown = FModel->rowCount();
    // A box holding only spaces counts as no search and shows the plain total.
    if (SearchBox->text().trimmed().isEmpty())
        FoundLabel->setText(tr("%1 songs").arg(Count(total)));
    else
        FoundLabel->setText(tr("%1 of %2 songs found").arg(Count(shown), Count(total)));
    // Decided by the whole library, not by the rows shown: a search that finds 0 of 500 songs
    // leaves an empty list, not the advice to add a folder.
    FStack->setCurrentWidget(total == 0 ? static_cast<QWidget*>(EmptyLabel) : static_cast<QWidget*>(List));
    PlayButton->setEnabled(shown > 0);
    QueueButton->setEnabled(shown > 0);
}

// Called when a scan is requested and again on each progress report, so it must stay harmless to
// repeat. Enabling the button undoes what CancelClick did in an earlier scan.
void TLibraryForm::ScanStarted()
{
    Progress->show();
    CancelButton->show();
    CancelButton->setEnabled(true);
}

std::vector<std::string> TLibraryForm::SelectedPaths() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : List->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // With nothing selected, the current row stands in for the selection.
    if (rows.empty() && List->currentIndex().isValid())
        rows.push_back(List->currentIndex().row());
    // The selection model gives rows in the order they were selected; sorting makes the songs
    // queue in list order.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> paths;
    for (int row : rows)
        if (std::string p = FModel->PathAt(row); !p.empty())
            paths.push_back(std::move(p));
    return paths;
}

void TLibraryForm::PlayClick()
{
    // Enter pressed within the 40 ms delay must act on the words now in the box, not on the list
    // of the previous search.
    if (FSearchDelay->isActive())
        ApplySearch();
    QModelIndex current = List->currentIndex();
    // A list with rows but no current one plays its first song.
    if (!current.isValid() && FModel->rowCount() > 0)
        current = FModel->index(0, 0);
    if (!current.isValid())
        return;
    const std::string path = FModel->PathAt(current.row());
    if (!path.empty() && OnPlay)
        OnPlay(path);
}

void TLibraryForm::QueueClick()
{
    // As in PlayClick, a waiting search is applied first, so the paths come from the rows that
    // match the typed words.
    if (FSearchDelay->isActive())
        ApplySearch();
    const std::vector<std::string> paths = SelectedPaths();
    if (!paths.empty() && OnQueue)
        OnQueue(paths);
    if (!paths.empty())
        StatusLabel->setText(paths.size() == 1 ? tr("Queued: %1").arg(PathText(FileNameOnly(paths[0])))
                                               : tr("Queued %1 songs").arg(paths.size()));
}

void TLibraryForm::AddFolderClick()
{
    std::vector<std::string> folders;
    for (const TLibraryFolder& f : FDb->Folders())
        folders.push_back(f.Path);
    std::string folder;
    // The hook gets the folders already in the library and stands in for the dialog. An empty
    // answer from either means nothing was chosen.
    if (AddFolderHook())
        folder = AddFolderHook()(this, folders);
    else
        folder = PathBytes(QFileDialog::getExistingDirectory(this, tr("Add a Folder of Songs")));
    if (folder.empty())
        return;
    // "/songs/" becomes "/songs", the form the service needs when it adds its own slash to compare
    // paths. The root "/" is left as it is.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The folder must be in the index before Rewatch, which reads the folder list from there. If a
    // scan is running, Scan keeps this folder for afterwards.
    FDb->AddFolder(folder);
    FService.Rewatch();
    FService.Scan({folder});
    ScanStarted();
    StatusLabel->setText(tr("Reading %1 ...").arg(PathText(folder)));
}

void TLibraryForm::RemoveFolderClick()
{
    std::vector<std::string> folders;
    QStringList names;
    for (const TLibraryFolder& f : FDb->Folders()) {
        folders.push_back(f.Path);
        names.push_back(PathText(f.Path));
    }
    if (folders.empty())
        return;
    std::string folder;
    if (RemoveFolderHook()) {
        folder = RemoveFolderHook()(this, folders);
    } else {
        // getItem also returns a text when the dialog is cancelled, so ok decides; otherwise
        // folder stays empty and nothing is removed.
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, tr("Remove a Folder"),
                                                     tr("Folder to remove from the library\n"
                                                        "(its files stay where they are):"),
                                                     names, 0, false, &ok);
        if (ok)
            folder = PathBytes(chosen);
    }
    if (folder.empty())
        return;
    // Asks a running scan to stop and drops waiting rescans, which might name this very folder.
    FService.Cancel();
    if (FDb->RemoveFolder(folder)) {
        // Run after the removal, so the folder is no longer in the index and the watches on it and
        // the folders below it are dropped.
        FService.Rewatch();
        StatusLabel->setText(tr("Removed %1").arg(PathText(folder)));
        Reload();
    }
}

void TLibraryForm::RescanClick()
{
    // No folders named means all of them; during a running scan, the full pass follows it.
    FService.Scan();
    ScanStarted();
}

void TLibraryForm::CancelClick()
{
    FService.Cancel();
    // Cancel only asks the worker to stop. The bar stays until ScanFinished arrives, and the
    // greyed button shows that the request was taken.
    CancelButton->setEnabled(false);
}

// Also called by eventFilter with keys pressed in the search box or the list, so these keys work
// the same wherever the focus is among them.
void TLibraryForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Hides the window without destroying it, so the search and the list are still there when
        // it is shown again.
        hide();
        return;
    case Qt::Key_Insert:
        QueueClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ControlModifier)
            QueueClick();
        else
            PlayClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TLibraryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Insert:
        case Qt::Key_Escape:
            keyPressEvent(key);
            // The key is used up here; passed on, the list or the box could act on it a second
            // time.
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            // From the search box the arrows walk the list.
            if (watched == SearchBox) {
                // The focus stays in the search box, so typing can go on. The list is filtered by
                // this form too: the event comes back here with the list as watched, misses the
                // test above and goes on to the list.
                QCoreApplication::sendEvent(List, event);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vendrel
