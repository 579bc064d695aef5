#include "cUpdateDisplay.h"

#include "cUpdate.h"

TUpdateDisplay::TUpdateDisplay(TUpdate &update, QString runningVersion)
    : fUpdate(update), fRunning(std::move(runningVersion)) {}

void TUpdateDisplay::Reset() {
    fTick = 0;
    fText.clear();
    fIcon = -1;
}

bool TUpdateDisplay::Tick() {
    if (fUpdate.IsBusy())
        return true;
    ++fTick;
    switch (fTick) {
    case 1:
        fUpdate.StartCheck();
        fIcon = CheckingIcon;
        fText = QStringLiteral("Checking for online updates...");
        return true;
    case 2:
        fIcon = -1;
        // A check that could not be made is said so, never shown as up to date.
        if (fUpdate.Failed())
            fText = QStringLiteral("Unable to check for online updates");
        else
            fText = fUpdate.IsUpToDate(fRunning)
                        ? QStringLiteral("Software is up to date")
                        : QStringLiteral("Software updates are available, click here to access...");
        return true;
    default:
        Reset();
        return false;
    }
}
