// Keeps the toolkit's own settings (the file dialog's history and sizes) out of the
// user's configuration: Kalvero keeps no settings between runs.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kalvero {

// The name every private settings folder begins with, in the temporary folder.
inline constexpr char kSettingsFolderPrefix[] = "kalvero-settings-";

// While it lives, the user scope of QSettings points at a private temporary folder,
// which goes again with it. Made before anything reads settings (before the
// application object); settings objects that already exist keep their files.
//
// A run holds a lock on the file "lock" in its folder for as long as it lives. At start
// the folders of runs that ended without removing theirs (killed) are removed: those of
// this user whose lock nobody holds.
class PrivateToolkitSettings {
public:
    PrivateToolkitSettings();
    ~PrivateToolkitSettings();
    PrivateToolkitSettings(const PrivateToolkitSettings&) = delete;
    PrivateToolkitSettings& operator=(const PrivateToolkitSettings&) = delete;

private:
    int lock_ = -1;  // closed after the folder is gone: declared before it
    QTemporaryDir folder_;
};

// Removes the settings folders in `tempFolder` that this user's runs left behind: real
// folders (never a link) owned by this user, holding a "lock" file that no run holds.
// A folder without that file (from an older version, or one being made) stays.
void RemoveStaleSettingsFolders(const QString& tempFolder);

}  // namespace kalvero
