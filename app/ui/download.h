#pragma once
// Saving an attachment from the service onto the computer and opening it.
//
// downloadFile fetches a file record's "url" through the Api, picks a name in the Downloads
// folder that does not exist yet, writes the bytes there whole (files.h: safeFileName, saveNew),
// and tells the user where. Only a type on the allow-list (opensDirectly: documents, pictures,
// sound and video that open in a viewer) is then handed to its default program; anything else
// (programs, scripts, archives, office files that may carry macros, types unknown here) is only
// shown in its folder. Nothing is written when the download fails.
#include "api.h"
#include "files.h"

#include <QCoroTask>

class QWidget;

namespace korvid {

// The notice shown when the file could not be written (also when the temporary folder was
// the destination).
inline const QString saveFailedMessage =
    QStringLiteral("Could not save the file to your Downloads folder.");

// Downloads the file record `file` ("name", "url") through `api` and saves it as above. While
// `context` (the page that asked) still exists, shows "Saved to <path>" or the failure as a
// notice. Then opens the file when opensDirectly allows it, else shows its folder. Never
// throws; completes when all that is done.
QCoro::Task<> downloadFile(QWidget *context, Api &api, Record file);

} // namespace korvid
