/*
 * Builds the queue window and keeps its lists in step with the song queue, the recent files and
 * the requests that wait. Buttons, keys and drops change FQueue or call a callback, and a drag
 * inside the list is passed on to FQueue afterwards. The OnChange handlers set in the constructor
 * run Refresh, which refills the lists from the data. Row numbers link the lists to the data, so a
 * list row and its index in the queue must agree.
 */
#include "windows/QueueWindow.h"

#include "windows/FileDrop.h"
#include "session/KaraokeNight.h"
#include "session/RecentFiles.h"
#include "session/SongQueue.h"
#include "windows/WindowSupport.h"
#include "widgets/QrCode.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace vendrel {

namespace {

TQueueForm::TAddHook& AddHook()
{
    static TQueueForm::TAddHook Hook;
    return Hook;
}

// Singers' names are shown as they are: list items are plain text, never markup.
void Fill(QListWidget* List, const std::vector<std::string>& Paths, const SongQueue* Queue = nullptr)
{
    // Clearing the list loses the current row, so its number is kept and set again after the
    // refill, cut to the last row. With row 4 selected and only four songs left, row 3 is
    // selected; with no selection (-1) none is made.
    const int Row = List->currentRow();
    List->clear();
    for (std::size_t I = 0; I < Paths.size(); ++I) {
        const std::string& Path = Paths[I];
        QString Text = PathText(FileNameOnly(Path));
        if (Queue && !Queue->Singer(I).empty())
            Text = QString::fromStdString(Queue->Singer(I)) + QStringLiteral(" — ") + Text;
        auto* Item = new QListWidgetItem(Text, List);
        Item->setToolTip(PathText(Path));
    }
    if (Row >= 0 && List->count() > 0)
        List->setCurrentRow(std::min(Row, List->count() - 1));
}

} // namespace

TQueueForm::TAddHook TQueueForm::SetAddHook(TAddHook Hook)
{
    return std::exchange(AddHook(), std::move(Hook));
}

TQueueForm::TQueueForm(QWidget* Owner, SongQueue& Queue, RecentFiles& Recent)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint), FQueue(Queue), FRecent(Recent)
{
    setObjectName(QStringLiteral("QueueForm"));
    setWindowTitle(tr(Caption));
    resize(360, 420);

    QueueList = new QListWidget(this);
    RecentList = new QListWidget(this);
    AddButton = new QPushButton(tr("Add..."), this);
    RemoveButton = new QPushButton(tr("Remove"), this);
    UpButton = new QPushButton(tr("Up"), this);
    DownButton = new QPushButton(tr("Down"), this);
    ClearButton = new QPushButton(tr("Clear"), this);
    PlayButton = new QPushButton(tr("Play"), this);

    auto* Buttons = new QHBoxLayout;
    for (QPushButton* B : {AddButton, RemoveButton, UpButton, DownButton, ClearButton, PlayButton}) {
        B->setAutoDefault(false);
        Buttons->addWidget(B);
    }
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(tr("Queue (plays after the current song)"), this));
    Layout->addWidget(QueueList, 3);
    Layout->addLayout(Buttons);
    Layout->addWidget(new QLabel(tr("Recent files"), this));
    Layout->addWidget(RecentList, 2);
    LibraryButton = new QPushButton(tr("Song Library... (Ctrl+F8)"), this);
    LibraryButton->setAutoDefault(false);
    Layout->addWidget(LibraryButton);
    RotationBox = new QCheckBox(tr("Rotation: each singer in turn, one song a round"), this);
    Layout->addWidget(RotationBox);
    connect(RotationBox, &QCheckBox::toggled, this, [this](bool On) {
        if (OnRotationChanged)
            OnRotationChanged(On);
    });
    WaitingList = new QListWidget(this);
    WaitingList->setMaximumHeight(80);
    ApproveButton = new QPushButton(tr("Approve"), this);
    DeclineButton = new QPushButton(tr("Decline"), this);
    auto* WaitingButtons = new QHBoxLayout;
    for (QPushButton* B : {ApproveButton, DeclineButton}) {
        B->setAutoDefault(false);
        WaitingButtons->addWidget(B);
    }
    Layout->addWidget(WaitingList);
    Layout->addLayout(WaitingButtons);
    connect(ApproveButton, &QPushButton::clicked, this, [this] { ApproveClick(); });
    connect(DeclineButton, &QPushButton::clicked, this, [this] { DeclineClick(); });
    RequestCode = new QLabel(this);
    RequestCode->setAlignment(Qt::AlignCenter);
    RequestAddress = new QLabel(this);
    RequestAddress->setTextFormat(Qt::PlainText);
    RequestAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    RequestAddress->setAlignment(Qt::AlignCenter);
    Layout->addWidget(RequestCode);
    Layout->addWidget(RequestAddress);
    SetRequestPage({});
    connect(LibraryButton, &QPushButton::clicked, this, [this] {
        if (OnShowLibrary)
            OnShowLibrary();
    });

    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(UpButton, &QPushButton::clicked, this, [this] { UpClick(); });
    connect(DownButton, &QPushButton::clicked, this, [this] { DownClick(); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearClick(); });
    connect(PlayButton, &QPushButton::clicked, this, [this] { PlayClick(); });
    // Dragging a song inside the list moves it; the queue takes the new order once
    // the drop is done (it refills the list, which must not happen under the drop).
    QueueList->setSelectionMode(QAbstractItemView::SingleSelection);
    QueueList->setDragDropMode(QAbstractItemView::InternalMove);
    QueueList->setDefaultDropAction(Qt::MoveAction);
    connect(QueueList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int Start, int, const QModelIndex&, int Row) {
                // Start and Row are copied, as the call runs later from the event loop; with this
                // window as its context it is dropped if the window is gone by then.
                QMetaObject::invokeMethod(this, [this, Start, Row] { ListRowMoved(Start, Row); },
                                          Qt::QueuedConnection);
            });
    connect(QueueList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        if (OnPlayQueued)
            OnPlayQueued(std::size_t(QueueList->row(Item)));
    });
    connect(RecentList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        const int Row = RecentList->row(Item);
        // The path is copied so that it stays valid if opening the song changes the recent list
        // while the callback runs.
        if (OnOpenRecent && Row >= 0 && std::size_t(Row) < FRecent.Songs().size())
            OnOpenRecent(std::string(FRecent.Songs()[std::size_t(Row)]));
    });
    // Dropped here, songs only join the queue.
    FileDrop::Install(this, [this](std::vector<std::string> Songs) { AddSongs(Songs); });

    // Each OnChange holds one function, so this window replaces whatever was set before. The first
    // Refresh comes last because it needs the list widgets and buttons made above.
    FQueue.OnChange = [this] { Refresh(); };
    FRecent.OnChange = [this] { Refresh(); };
    Refresh();
}

TQueueForm::~TQueueForm()
{
    // The callbacks capture this window, and the queue and recent files outlive it, so a later
    // change would call into a destroyed object if they stayed set.
    FQueue.OnChange = nullptr;
    FRecent.OnChange = nullptr;
}

void TQueueForm::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_F12:
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Delete:
        RemoveClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The list passes Enter on; on a button it is the button's.
        if (QueueList->hasFocus()) {
            PlayClick();
            return;
        }
        if (RecentList->hasFocus() && RecentList->currentItem()) {
            // Enter sends the list's own double-click signal, so both ways of opening a recent
            // file run the same handler and its range check.
            emit RecentList->itemDoubleClicked(RecentList->currentItem());
            return;
        }
        QWidget::keyPressEvent(Event);
        return;
    default:
        QWidget::keyPressEvent(Event);
    }
}

void TQueueForm::Refresh()
{
    Fill(QueueList, FQueue.Songs(), &FQueue);
    Fill(RecentList, FRecent.Songs());
    const std::vector<TOpenRequest> Waiting = FNight ? FNight->Waiting() : std::vector<TOpenRequest>{};
    const int Row = WaitingList->currentRow();
    WaitingList->clear();
    for (const TOpenRequest& R : Waiting)
        new QListWidgetItem(tr("Waiting: %1 \u2014 %2")
                                .arg(QString::fromStdString(R.Singer), QString::fromStdString(R.Song.Title)),
                            WaitingList);
    // Unlike Fill, this selects the first request when nothing was selected: -1 is raised to 0, so
    // Approve and Decline have a target. Row 2 with two requests left becomes row 1.
    if (WaitingList->count() > 0)
        WaitingList->setCurrentRow(std::clamp(Row, 0, WaitingList->count() - 1));
    for (QWidget* W : {static_cast<QWidget*>(WaitingList), static_cast<QWidget*>(ApproveButton),
                       static_cast<QWidget*>(DeclineButton)})
        W->setVisible(!Waiting.empty());
}

void TQueueForm::SetNight(TKaraokeNight* Night)
{
    // Only the pointer is kept, and Refresh, ApproveClick and DeclineClick use it later, so the
    // night must live until SetNight is called again or the window is gone.
    FNight = Night;
    Refresh();
}

void TQueueForm::ApproveClick()
{
    const int Row = WaitingList->currentRow();
    const auto Waiting = FNight ? FNight->Waiting() : std::vector<TOpenRequest>{};
    // Without a night Waiting is empty, so the range check also keeps FNight from being used while
    // null. The request is named by its Id, not its row.
    if (Row >= 0 && std::size_t(Row) < Waiting.size())
        FNight->Approve(Waiting[std::size_t(Row)].Id);
}

void TQueueForm::DeclineClick()
{
    const int Row = WaitingList->currentRow();
    const auto Waiting = FNight ? FNight->Waiting() : std::vector<TOpenRequest>{};
    if (Row >= 0 && std::size_t(Row) < Waiting.size())
        FNight->Remove(Waiting[std::size_t(Row)].Id);
}

void TQueueForm::SetRotation(bool On)
{
    // setChecked emits toggled when the state changes, which would reach OnRotationChanged as if
    // the user had clicked the box.
    const QSignalBlocker Quiet(RotationBox);
    RotationBox->setChecked(On);
}

void TQueueForm::SetRequestPage(const QString& Url)
{
    RequestAddress->setVisible(!Url.isEmpty());
    RequestCode->setVisible(!Url.isEmpty());
    if (Url.isEmpty())
        return;
    RequestAddress->setText(tr("Requests: ") + Url);
    RequestCode->setPixmap(QPixmap::fromImage(QrCodeImage(Url, 3)));
}

int TQueueForm::Selected() const
{
    return QueueList->currentRow();
}

void TQueueForm::Select(int Row)
{
    if (Row >= 0 && Row < QueueList->count())
        QueueList->setCurrentRow(Row);
}

void TQueueForm::AddClick()
{
    std::vector<std::string> Songs;
    if (AddHook()) {
        Songs = AddHook()(this);
    } else {
        // Qt's own dialog: it matches the patterns in any case (see TOpenDialog).
        const QStringList Names = QFileDialog::getOpenFileNames(
            this, tr("Add songs"), PathText(AddFolder()),
            tr("Midifiles, Karaokefiles") + QStringLiteral(" (*.mid *.midi *.kar *.rmi *.riff)"), nullptr,
            QFileDialog::DontUseNativeDialog);
        for (const QString& Name : Names)
            Songs.push_back(PathBytes(Name));
    }
    AddSongs(Songs);
}

void TQueueForm::AddSongs(const std::vector<std::string>& Songs)
{
    // A cancelled choice gives an empty list and must not wipe the folder remembered for the next
    // Add.
    if (!Songs.empty())
        FLastAdded = Songs.back();
    FQueue.Add(Songs);
}

std::string TQueueForm::AddFolder() const
{
    std::string Song = FLastAdded;
    if (Song.empty() && !FQueue.Songs().empty())
        Song = FQueue.Songs().back();
    if (Song.empty() && !FRecent.Songs().empty())
        Song = std::string(FRecent.Songs().front());
    // parent_path drops the file name: "/songs/a.kar" gives "/songs".
    return Song.empty() ? std::string() : std::filesystem::path(Song).parent_path().string();
}

void TQueueForm::ListRowMoved(int From, int To)
{
    // To is the row the song was put before; after taking it out, one less below it.
    const int At = To > From ? To - 1 : To;
    // Dragging row 1 to before row 4 gives At 3; dragging row 3 to before row 1 gives At 1. A drop
    // just before or after itself (To is From or From + 1) changes nothing. From is checked
    // against the queue's present size because the queue may have changed since the drop.
    if (From < 0 || std::size_t(From) >= FQueue.Songs().size() || At == From)
        return;
    FQueue.Move(std::size_t(From), std::size_t(std::min<std::size_t>(std::size_t(At), FQueue.Songs().size() - 1)));
    // A refill restores the row number, not the song, so the selection is moved to follow the
    // song.
    Select(At);
}

void TQueueForm::RemoveClick()
{
    const int Row = Selected();
    if (Row >= 0)
        FQueue.Remove(std::size_t(Row));
}

void TQueueForm::UpClick()
{
    const int Row = Selected();
    // This leaves out both no selection (-1) and the first row, which has nowhere to go.
    if (Row > 0) {
        FQueue.Move(std::size_t(Row), std::size_t(Row - 1));
        Select(Row - 1);
    }
}

void TQueueForm::DownClick()
{
    const int Row = Selected();
    // The last row stays: with five songs, row 4 fails 4 + 1 < 5.
    if (Row >= 0 && Row + 1 < QueueList->count()) {
        FQueue.Move(std::size_t(Row), std::size_t(Row + 1));
        Select(Row + 1);
    }
}

void TQueueForm::ClearClick()
{
    FQueue.Clear();
}

void TQueueForm::PlayClick()
{
    const int Row = Selected();
    // The row is passed on as the queue index; taking the song out of the queue is left to the
    // callback.
    if (Row >= 0 && OnPlayQueued)
        OnPlayQueued(std::size_t(Row));
}

} // namespace vendrel
