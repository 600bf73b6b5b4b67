// Keeps the toolkit's own settings (the file dialog's history and sizes) out of the
// user's configuration: Kalvero keeps no settings between runs.
#pragma once

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace kalvero {

// While it lives, the user scope of QSettings points at a private temporary folder,
// which goes again with it. Made before anything reads settings (before the
// application object); settings objects that already exist keep their files.
class PrivateToolkitSettings {
public:
    PrivateToolkitSettings() : folder_(QDir::tempPath() + QStringLiteral("/kalvero-settings-XXXXXX")) {
        // Without a temporary folder, a folder that cannot exist: nothing is written.
        const QString path = folder_.isValid() ? folder_.path() : QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    }
    PrivateToolkitSettings(const PrivateToolkitSettings&) = delete;
    PrivateToolkitSettings& operator=(const PrivateToolkitSettings&) = delete;

private:
    QTemporaryDir folder_;
};

}  // namespace kalvero
