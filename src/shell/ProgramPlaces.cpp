/*
 * Passes the path as a file URL and returns openUrl()'s result.
 */
#include "ProgramPlaces.h"

#include <QDesktopServices>
#include <QUrl>

namespace mirovex {

bool DesktopFolderOpener::open(const QString &folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace mirovex
