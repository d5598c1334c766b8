#include "windows/QueueWindow.h"

#include "windows/FileDrop.h"
#include "session/RecentFiles.h"
#include "session/SongQueue.h"
#include "windows/WindowSupport.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vendrel;

namespace {

TQueueForm::TAddHook& AddHook()
{
    static TQueueForm::TAddHook Hook;
    return Hook;
}

void Fill(QListWidget* List, const std::vector<std::string>& Paths)
{
    const int Row = List->currentRow();
    List->clear();
    for (const std::string& Path : Paths) {
        auto* Item = new QListWidgetItem(PathText(FileNameOnly(Path)), List);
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
    setWindowTitle(QString::fromLatin1(Caption));
    resize(360, 420);

    QueueList = new QListWidget(this);
    RecentList = new QListWidget(this);
    AddButton = new QPushButton(QStringLiteral("Add..."), this);
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    UpButton = new QPushButton(QStringLiteral("Up"), this);
    DownButton = new QPushButton(QStringLiteral("Down"), this);
    ClearButton = new QPushButton(QStringLiteral("Clear"), this);
    PlayButton = new QPushButton(QStringLiteral("Play"), this);

    auto* Buttons = new QHBoxLayout;
    for (QPushButton* B : {AddButton, RemoveButton, UpButton, DownButton, ClearButton, PlayButton}) {
        B->setAutoDefault(false);
        Buttons->addWidget(B);
    }
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Queue (plays after the current song)"), this));
    Layout->addWidget(QueueList, 3);
    Layout->addLayout(Buttons);
    Layout->addWidget(new QLabel(QStringLiteral("Recent files"), this));
    Layout->addWidget(RecentList, 2);
    LibraryButton = new QPushButton(QStringLiteral("Song Library... (Ctrl+F8)"), this);
    LibraryButton->setAutoDefault(false);
    Layout->addWidget(LibraryButton);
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
    connect(QueueList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        if (OnPlayQueued)
            OnPlayQueued(std::size_t(QueueList->row(Item)));
    });
    connect(RecentList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        const int Row = RecentList->row(Item);
        if (OnOpenRecent && Row >= 0 && std::size_t(Row) < FRecent.Songs().size())
            OnOpenRecent(std::string(FRecent.Songs()[std::size_t(Row)]));
    });
    // Dropped here, songs only join the queue.
    FileDrop::Install(this, [this](std::vector<std::string> Songs) { FQueue.Add(Songs); });

    FQueue.OnChange = [this] { Refresh(); };
    FRecent.OnChange = [this] { Refresh(); };
    Refresh();
}

TQueueForm::~TQueueForm()
{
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
    default:
        QWidget::keyPressEvent(Event);
    }
}

void TQueueForm::Refresh()
{
    Fill(QueueList, FQueue.Songs());
    Fill(RecentList, FRecent.Songs());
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
            this, QStringLiteral("Add songs"), QString(),
            QStringLiteral("Midifiles, Karaokefiles (*.mid *.midi *.kar *.rmi *.riff)"), nullptr,
            QFileDialog::DontUseNativeDialog);
        for (const QString& Name : Names)
            Songs.push_back(PathBytes(Name));
    }
    FQueue.Add(Songs);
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
    if (Row > 0) {
        FQueue.Move(std::size_t(Row), std::size_t(Row - 1));
        Select(Row - 1);
    }
}

void TQueueForm::DownClick()
{
    const int Row = Selected();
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
    if (Row >= 0 && OnPlayQueued)
        OnPlayQueued(std::size_t(Row));
}
