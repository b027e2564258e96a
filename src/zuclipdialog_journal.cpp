// The recovery journal's place in the dialog: turned on by the host, fed by every change.

#include "zuclipdialog.h"

#include "zuclipjournal_p.h"

bool ZuClipDialog::setRecoveryFolder(const QString &folder)
{
    delete journal;
    journal = nullptr;
    if (folder.isEmpty())
        return true;
    journal = new ZuClipJournal(this, folder, msMode);
    if (journal->isUsable())
        return true;
    delete journal;
    journal = nullptr;
    return false;
}
