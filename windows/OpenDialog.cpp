/*
 * Shows a modal dialog for choosing one existing file, or hands the whole question to a hook when
 * one is set. Execute turns the object's fields into dialog settings, with QtFilter translating
 * the filter, and writes the chosen path back to FileName. The hook is shared by all TOpenDialog
 * objects.
 */
#include "windows/OpenDialog.h"

#include "windows/WindowSupport.h"

#include <QFileDialog>
#include <QStringList>

namespace vendrel {

namespace {

TOpenDialog::TExecuteHook& ExecuteHook()
{
    static TOpenDialog::TExecuteHook Hook;
    return Hook;
}

} // namespace

TOpenDialog::TExecuteHook TOpenDialog::SetExecuteHook(TExecuteHook Hook)
{
    return std::exchange(ExecuteHook(), std::move(Hook));
}

std::string TOpenDialog::QtFilter() const
{
    // Pairs of description and patterns; a description without patterns stands alone.
    const QStringList Parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
    QStringList Entries;
    // Steps over two parts at a time: "Songs|*.mid;*.kar" gives one entry, "Songs (*.mid *.kar)".
    for (qsizetype I = 0; I < Parts.size(); I += 2) {
        if (I + 1 >= Parts.size()) {
            Entries << Parts[I];
            break;
        }
        QStringList Patterns = Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        Entries << Parts[I] + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return Entries.join(QStringLiteral(";;")).toStdString();
}

bool TOpenDialog::Execute(QWidget* Parent)
{
    if (ExecuteHook())
        return ExecuteHook()(*this);

    QFileDialog Dialog(Parent);
    Dialog.setOption(QFileDialog::DontUseNativeDialog, !NativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!InitialDir.empty())
        Dialog.setDirectory(vendrel::PathText(InitialDir));
    Dialog.setNameFilters(QString::fromStdString(QtFilter()).split(QStringLiteral(";;")));
    std::string Ext = DefaultExt;
    // The suffix goes to Qt without its wildcard or dot: "*.Mid" and ".Mid" both become "Mid".
    if (Ext.rfind("*.", 0) == 0)
        Ext.erase(0, 2);
    else if (Ext.rfind('.', 0) == 0)
        Ext.erase(0, 1);
    Dialog.setDefaultSuffix(QString::fromStdString(Ext));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return false;
    // Reached only on acceptance, so a cancelled dialog leaves FileName as it was.
    FileName = vendrel::PathBytes(Dialog.selectedFiles().first());
    return true;
}

} // namespace vendrel
