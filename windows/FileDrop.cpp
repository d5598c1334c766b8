/*
 * Turns drags over a widget into a list of song paths. An event filter on the widget looks through
 * the dragged URLs at the entry and keeps the verdict for the moves that follow, then reads the
 * URLs afresh at the drop. The callback gets that second list from a zero timer, not from inside
 * the drop event.
 */
#include "windows/FileDrop.h"

#include "windows/WindowSupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

namespace vendrel {

namespace {

constexpr const char* SongExtensions[] = {".mid", ".midi", ".kar", ".rmi", ".riff"};

} // namespace

FileDrop::FileDrop(QWidget* Target, TOnDrop OnDrop) : QObject(Target), FOnDrop(std::move(OnDrop))
{
    // Without this Qt sends the widget no drag events, and the filter would see none.
    Target->setAcceptDrops(true);
    Target->installEventFilter(this);
}

FileDrop* FileDrop::Install(QWidget* Target, TOnDrop OnDrop)
{
    // Target owns the filter as its QObject parent, so the caller must not keep the pointer past
    // Target's life. A null Target gives null.
    return Target ? new FileDrop(Target, std::move(OnDrop)) : nullptr;
}

bool FileDrop::IsSongName(const std::string& Path)
{
    const QString Name = PathText(Path).toLower();
    // Only the end of the name counts: "A.MID" is lowered to "a.mid" and matches ".mid", while
    // "a.mid.txt" does not.
    for (const char* Ext : SongExtensions)
        if (Name.endsWith(QLatin1String(Ext)))
            return true;
    return false;
}

std::vector<std::string> FileDrop::SongsOf(const QList<QUrl>& Urls)
{
    std::vector<std::string> Songs;
    for (const QUrl& Url : Urls) {
        if (!Url.isLocalFile())
            continue;
        const QFileInfo Info(Url.toLocalFile());
        if (Info.isDir()) {
            QDir Folder(Info.absoluteFilePath());
            // Sorting holds within one folder; the URLs keep their own order. Dropping z.mid and
            // then a folder with B.mid and a.mid gives z, a, B.
            const QFileInfoList Files =
                Folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& File : Files)
                if (IsSongName(PathBytes(File.fileName())))
                    Songs.push_back(PathBytes(File.absoluteFilePath()));
        } else if (Info.isFile() && IsSongName(PathBytes(Info.fileName()))) {
            Songs.push_back(PathBytes(Info.absoluteFilePath()));
        }
    }
    return Songs;
}

bool FileDrop::eventFilter(QObject*, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* Drag = static_cast<QDropEvent*>(Event);
        if (Event->type() == QEvent::DragEnter)
            FBringsSongs = Drag->mimeData() && Drag->mimeData()->hasUrls() && !SongsOf(Drag->mimeData()->urls()).empty();
        if (FBringsSongs)
            Drag->acceptProposedAction();
        else
            Drag->ignore();
        // True ends the event here, so the widget's own drag handlers don't run and can't change
        // the answer.
        return true;
    }
    case QEvent::Drop: {
        auto* Drop = static_cast<QDropEvent*>(Event);
        std::vector<std::string> Songs = Drop->mimeData() ? SongsOf(Drop->mimeData()->urls()) : std::vector<std::string>{};
        if (Songs.empty()) {
            Drop->ignore();
            return true;
        }
        Drop->acceptProposedAction();
        // With this as the context, the pending call is dropped if the filter dies before the
        // timer fires.
        if (FOnDrop)
            QTimer::singleShot(0, this, [OnDrop = FOnDrop, Songs = std::move(Songs)]() mutable {
                // Copies on the stack: opening a song may free the window this drop
                // came to, and this filter with it.
                const TOnDrop Call = OnDrop;
                std::vector<std::string> Taken = std::move(Songs);
                Call(std::move(Taken));
            });
        return true;
    }
    default:
        return false;
    }
}

} // namespace vendrel
